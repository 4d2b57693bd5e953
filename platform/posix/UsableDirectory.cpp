#include "platform/UsableDirectory.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsUsableDirectory(const std::string& directory) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    // Entering needs the search right, which is what every path under the folder needs too.
    return ::access(directory.c_str(), X_OK) == 0;
}

} // namespace platform
