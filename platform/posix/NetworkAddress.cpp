#include "platform/NetworkAddress.h"

#include <arpa/inet.h>

namespace platform {

bool IsIpv6Address(const std::string& text) {
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, text.c_str(), &parsed) == 1;
}

} // namespace platform
