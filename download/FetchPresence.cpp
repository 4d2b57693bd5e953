#include "download/FetchPresence.h"

namespace download {

FetchPresence::FetchPresence(const std::string& directory) : m_path(directory + "/" + kLockName) {
    for (int round = 0; round < 16; ++round) {
        platform::File file = platform::File::OpenLockFile(m_path);
        if (!file.IsOpen())
            return;
        // Alone when nobody holds it at all; then shared like everybody else's. Another fetch
        // that holds it exclusively is only looking, for a moment: wait for it.
        const bool alone =
            file.TryLock(platform::LockKind::Exclusive) == platform::LockResult::Taken;
        if (!file.Lock(platform::LockKind::Shared))
            return;
        // A leaving fetch removes the name before it lets go, so a lock taken on a file no
        // longer named is worth nothing.
        if (file.IsNamedBy(m_path)) {
            m_file = std::move(file);
            m_alone = alone;
            return;
        }
    }
}

FetchPresence::~FetchPresence() {
    if (!m_file.IsOpen())
        return;
    if (m_file.TryLock(platform::LockKind::Exclusive) == platform::LockResult::Taken)
        platform::RemoveFile(m_path);
    (void)m_file.Close(); // nothing was written: a failed close loses nothing
}

} // namespace download
