/*
 * Takes a kernel lock on a named file and keeps it only if the path still names the file that was
 * locked, else starts over on the new one.
 */
#include "platform/FileLock.h"

#include <cerrno>

namespace platform {

LockResult FileLock::Acquire(const std::string& path, bool wait) {
    if (Held())
        return LockResult::Taken;
    // Bounded, so even a waiting Take reports Busy after losing the file 16 times.
    for (int round = 0; round < 16; ++round) {
        File file = File::OpenLockFile(path);
        if (!file.IsOpen())
            return errno == EBUSY ? LockResult::Busy : LockResult::Failed;
        if (wait) {
            if (!file.Lock())
                return LockResult::Failed;
        } else if (const LockResult result = file.TryLock(); result != LockResult::Taken) {
            return result;
        }
        if (file.IsNamedBy(path)) {
            m_file = std::move(file);
            m_path = path;
            return LockResult::Taken;
        }
    }
    return LockResult::Busy;
}

LockResult FileLock::TryTake(const std::string& path) {
    return Acquire(path, /*wait=*/false);
}

LockResult FileLock::Take(const std::string& path) {
    return Acquire(path, /*wait=*/true);
}

void FileLock::RemoveAndRelease() {
    if (!Held())
        return;
    // Removed while still locked: once let go, the name could already be another holder's lock
    // file.
    RemoveFile(m_path);
    Release();
}

void FileLock::Release() {
    if (!Held())
        return;
    (void)m_file.Close(); // nothing was written: a failed close loses nothing
    m_path.clear();
}

} // namespace platform
