#pragma once
// A lock on a named file that the kernel holds: it ends when its holder lets go, closes it or
// dies (kill -9, a crash), and holds against any other process sharing the folder, whatever its
// PID namespace. The file is made when missing, never through a symbolic link.

#include "platform/File.h"

#include <string>

namespace platform {

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock of `path` without waiting. A holder that removes the file before it lets
    // go (RemoveAndRelease) leaves whoever was waiting on the old file a lock worth nothing: the
    // lock is taken again on the file the name now holds. Failed (errno tells why) when the
    // file cannot be opened or made.
    [[nodiscard]] LockResult TryTake(const std::string& path);
    // The same, waiting as long as another holds it.
    [[nodiscard]] LockResult Take(const std::string& path);
    bool Held() const { return m_file.IsOpen(); }
    // Removes the file, then lets the lock go, so that no lock file is left behind.
    void RemoveAndRelease();
    // Lets the lock go and leaves the file.
    void Release();

private:
    LockResult Acquire(const std::string& path, bool wait);
    File m_file;
    std::string m_path;
};

} // namespace platform
