/*
 * Answers with an empty string whatever it is asked, naming no proxy.
 */
#include "platform/SystemProxy.h"

namespace platform {

std::string SystemProxyFor(const std::string&) {
    return {};
}

} // namespace platform
