// The names of the temporary files not yet put in their targets' places,
// for the handler that removes them when a run is ended from outside (a
// signal, or one of Windows' console events, which run on a thread of
// their own). An empty name is a free slot. Only the first PendingSlots
// slots have ever been used, so a run touches no more of the 64 KiB than it
// needs (reading every slot cost a small run 15 of its page faults).
#pragma once

#include <atomic>
#include <cstring>
#include <string>

namespace SafeFiles {

constexpr int MaxPending = 16;          // temporary files open at one time
constexpr size_t MaxPendingName = 4096;

inline char PendingNames[MaxPending][MaxPendingName];
inline std::atomic<int> PendingSlots{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the count of slots");

// Keeps a temporary file's name for the handler; false when it cannot.
inline bool RememberPending(const std::string& name) {
    if (name.size() >= MaxPendingName) return false;
    for (int i = 0; i < MaxPending; ++i) {
        if (i < PendingSlots && PendingNames[i][0] != '\0') continue;
        std::memcpy(PendingNames[i], name.c_str(), name.size() + 1);
        if (i >= PendingSlots) PendingSlots.store(i + 1);   // the name is whole before the handler may see it
        return true;
    }
    return false;
}

inline void ForgetPending(const std::string& name) {
    for (int i = 0; i < PendingSlots; ++i)
        if (PendingNames[i][0] != '\0' && name == PendingNames[i]) PendingNames[i][0] = '\0';
}

}  // namespace SafeFiles
