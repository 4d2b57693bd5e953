/*
 * Names a tile's lock file and translates the platform lock's answer into TileLock's own.
 */
#include "download/TileLock.h"

#include "platform/Utf8Path.h"

namespace download {

std::string TileLock::LockName(const std::string& fileName) {
    return platform::HiddenNameBeside(fileName, ".lock");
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
    // Failed leaves the switch to end here, so every path returns a result.
    return Result::Failed;
}

} // namespace download
