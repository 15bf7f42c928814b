// Small helpers for the service client tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/base/TwError.h"
#include "service/ServiceClient.h"
#include "tests/support/Failures.h"

namespace servicetest {

using twtest::ChainHas;
using twtest::FailureOf;

// Records the waits between attempts instead of sleeping.
struct RecordedWaits {
    std::vector<std::chrono::milliseconds> waits;
    void AttachTo(tw::ServiceClient& client) {
        // The lambda holds a pointer to this object, so it must stay in place and outlive the
        // client's last retry.
        client.SetRetrySleeper([this](std::chrono::milliseconds d) { waits.push_back(d); });
    }
};

// Uses the steady clock, which setting the system time does not move; the cast drops fractions, so
// 1.9 ms gives 1.
inline long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

constexpr const char* Manifest = R"({"Version":"42","Options":{"Beasts":"00112233445566778899aabbccddeeff"}})";
// Leading slash: the path as the service receives it. ManifestEndpoint has none because it is
// joined to a base URL.
constexpr const char* ManifestPath = "/Options/TOfficial/Pro";
constexpr const char* ManifestEndpoint = "Options/TOfficial/Pro";

}  // namespace servicetest
