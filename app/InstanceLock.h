// One running tool per user: an exclusive flock on
// "Tarnwick1{7f6165ef-d79d-49c6-aa64-8f46dc5b6eb6}.lock" in XDG_RUNTIME_DIR
// when that is an absolute path, else in the application-data root. The
// kernel drops the lock when the process ends, however it ends.
#pragma once

#include <filesystem>
#include <optional>

namespace tw {

class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Unavailable };

    static constexpr const char* kFileName = "Tarnwick1{7f6165ef-d79d-49c6-aa64-8f46dc5b6eb6}.lock";
    static std::filesystem::path LockPath();

    // Takes the process's lock. Unavailable: the lock file could not be
    // opened (the tool then runs without one rather than not at all).
    static Result Acquire();
    // Lets a restarted process take the lock (the self-update); also run at exit.
    static void Release();
    static bool Held();
};

// The self-update's name for Release.
inline void ReleaseInstanceLock() { InstanceLock::Release(); }

}  // namespace tw
