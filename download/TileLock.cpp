/*
 * Names a tile's lock file and passes the platform lock's answer on as the tile's own result.
 */
#include "download/TileLock.h"

namespace download {

std::string TileLock::LockName(const std::string& fileName) {
    // Only the last path part gets the dot: "out/a.zip" gives "out/.a.zip.lock", and "a.zip" gives
    // ".a.zip.lock".
    const std::size_t slash = fileName.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return fileName.substr(0, start) + "." + fileName.substr(start) + ".lock";
}

TileLock::Result TileLock::TryTake(const std::string& fileName) {
    switch (m_lock.TryTake(LockName(fileName))) {
    case platform::LockResult::Taken:
        return Result::Taken;
    case platform::LockResult::Busy:
        return Result::Busy;
    case platform::LockResult::Failed:
        break;
    }
    return Result::Failed;
}

} // namespace download
