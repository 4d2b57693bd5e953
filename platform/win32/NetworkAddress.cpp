#include "platform/NetworkAddress.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {

// inet_pton needs no WSAStartup: it parses text and touches no socket.
bool IsIpv6Address(const std::string& text) {
    IN6_ADDR parsed{};
    return ::inet_pton(AF_INET6, text.c_str(), &parsed) == 1;
}

std::optional<std::uint32_t> Ipv4Address(const std::string& text) {
    IN_ADDR parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return std::nullopt;
    return ntohl(parsed.s_addr);
}

} // namespace platform
