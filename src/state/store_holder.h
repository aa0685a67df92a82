#pragma once
// Who has a store open, written into the store itself: a lock file or socket in a runtime
// folder is seen only by processes that share that folder, while the store is reached from
// every login and every machine that can open the file.

#include <optional>
#include <string>

namespace voltaro {

struct StoreHolder {
    // The machine and its process namespace: a process id means something only there.
    std::string machine;
    // This boot of that machine: every process of an earlier boot is gone.
    std::string boot;
    // The machine's name, for people.
    std::string hostName;
    long long pid = 0;
    // When the process started, as the kernel counts it: a process id used again by a later
    // process has another start.
    std::string started;
    // Where the holder answers a later start (its single-instance socket).
    std::string socket;
    // Wall-clock milliseconds of its last sign of life.
    long long seenMs = 0;
};

// A holder on another machine refreshes seenMs this often; one silent for HOLDER_SILENT_MS
// is taken to be gone, as nothing else can prove it from here.
constexpr long long HOLDER_REFRESH_MS = 30000;
constexpr long long HOLDER_SILENT_MS = 4 * HOLDER_REFRESH_MS;

// This process as a holder answering on socket, seen at nowMs.
StoreHolder thisProcess(std::string socket, long long nowMs);

// The start of process pid on this machine, or none when no such process runs.
std::optional<std::string> processStart(long long pid);

// Whether other is provably gone as seen from me at nowMs: on this machine, a process that
// no longer runs (or an earlier boot's); elsewhere, one silent for HOLDER_SILENT_MS.
bool holderIsGone(const StoreHolder& other, const StoreHolder& me, long long nowMs);

// "process <pid> on <host name>", for messages.
std::string describeHolder(const StoreHolder& holder);

// Whether both name the same process.
bool sameProcess(const StoreHolder& a, const StoreHolder& b);

}  // namespace voltaro
