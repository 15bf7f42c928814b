// Small helpers for the service client tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/base/TwError.h"
#include "service/ServiceClient.h"

namespace servicetest {

// The failure `action` throws; a test failure when it throws none.
inline VuVereZaz::TwError FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const VuVereZaz::TwError& e) {
        return e;
    }
    ADD_FAILURE() << "no failure";
    return VuVereZaz::TwError(VuVereZaz::ErrorKind::Generic, "none");
}

inline bool ChainHas(const VuVereZaz::TwError& error, VuVereZaz::ErrorKind kind) {
    for (const auto* e = &error; e != nullptr; e = e->Inner())
        if (e->Kind() == kind) return true;
    return false;
}

// Records the waits between attempts instead of sleeping.
struct RecordedWaits {
    std::vector<std::chrono::milliseconds> waits;
    void AttachTo(tw::ServiceClient& client) {
        client.SetRetrySleeper([this](std::chrono::milliseconds d) { waits.push_back(d); });
    }
};

inline long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

constexpr const char* Manifest = R"({"Version":"42","Options":{"Beasts":"00112233445566778899aabbccddeeff"}})";
constexpr const char* ManifestPath = "/Options/TOfficial/Pro";
constexpr const char* ManifestEndpoint = "Options/TOfficial/Pro";

}  // namespace servicetest
