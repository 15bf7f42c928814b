// Decoding of service reply bodies; defined for each body type of
// ServiceBodies.h. Failures are Json failures naming the type and member.
#pragma once

#include <cstdint>
#include <span>

namespace tw {

template <class T>
T DeserializeBody(std::span<const std::uint8_t> utf8);

}  // namespace tw
