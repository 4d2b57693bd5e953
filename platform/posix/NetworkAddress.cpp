/*
 * Parses IP addresses with inet_pton, which refuses host names and shortened IPv4 forms such as
 * "10.1".
 */
#include "platform/NetworkAddress.h"

#include <arpa/inet.h>

namespace platform {

bool IsIpv6Address(const std::string& text) {
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, text.c_str(), &parsed) == 1;
}

std::optional<std::uint32_t> Ipv4Address(const std::string& text) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return std::nullopt;
    return ntohl(parsed.s_addr);
}

} // namespace platform
