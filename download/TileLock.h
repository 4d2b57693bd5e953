#pragma once
// One tile's lock, so that two fetches into one output directory never work on the same tile at
// once: the fetch that holds it downloads, resumes and processes the tile; the other waits for
// it and then finds the tile present. A lock per tile (not one per directory) keeps both fetches
// useful: each goes on with the tiles the other is not on. It is a lock the kernel holds on a
// hidden file beside the download, ".<file name>.lock", so it goes when its process dies.

#include "platform/FileLock.h"

#include <string>

namespace download {

class TileLock {
public:
    enum class Result { Taken, Busy, Failed };

    TileLock() = default;
    ~TileLock() { Release(); }
    TileLock(const TileLock&) = delete;
    TileLock& operator=(const TileLock&) = delete;

    // Takes the lock of the download `fileName` without waiting. Failed (errno tells why) when
    // the lock file cannot be made.
    Result TryTake(const std::string& fileName);
    bool Held() const { return m_lock.Held(); }
    // Removes the lock file and lets the lock go.
    void Release() { m_lock.RemoveAndRelease(); }

    static std::string LockName(const std::string& fileName);

private:
    platform::FileLock m_lock;
};

} // namespace download
