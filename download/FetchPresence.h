#pragma once
// Fetches into one output directory know of each other through a lock the kernel keeps, not
// through process ids, which another PID namespace (a container sharing the folder) or another
// host cannot see: each fetch holds a shared flock on ".kestrune-fetches.lock" while it runs.
// A fetch that finds no other there may take every temporary of a process that looks gone for
// abandoned; one that finds another leaves them, since they may be that fetch's own.

#include "platform/File.h"

#include <string>

namespace download {

class FetchPresence {
public:
    // Joins the fetches working in `directory` ("." for the working directory).
    explicit FetchPresence(const std::string& directory);
    // Leaves them; the last one removes the lock file.
    ~FetchPresence();
    FetchPresence(const FetchPresence&) = delete;
    FetchPresence& operator=(const FetchPresence&) = delete;

    // No other fetch was working in the directory when this one joined. False as well when the
    // lock file could not be made: then nobody can tell, and nothing is taken for abandoned.
    bool Alone() const { return m_alone; }

    static constexpr const char* kLockName = ".kestrune-fetches.lock";

private:
    platform::File m_file;
    bool m_alone = false;
    std::string m_path;
};

} // namespace download
