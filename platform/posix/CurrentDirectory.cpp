/*
 * Changes the working directory of the whole process, for all threads.
 */
#include "platform/CurrentDirectory.h"

#include <unistd.h>

namespace platform {

bool ChangeCurrentDirectory(const std::string& directory) {
    return ::chdir(directory.c_str()) == 0;
}

} // namespace platform
