// The third-party decoder ooz-wasm, run with node: an independent check that
// the streams our encoder writes are valid Oodle streams.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace twtest {

// Why ooz-wasm cannot be run here (node or the package missing), or empty.
std::string OozUnavailableReason();

struct OozJob {
    std::vector<std::uint8_t> stream;
    std::size_t rawSize = 0;
};

// Decodes every stream in one node run; nullopt for a stream it rejected.
std::vector<std::optional<std::vector<std::uint8_t>>> OozDecode(const std::vector<OozJob>& jobs);

}  // namespace twtest
