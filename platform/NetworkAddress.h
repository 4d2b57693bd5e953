#pragma once
// Numeric network addresses as the system's resolver reads them.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Whether `text` is an IPv6 address in the system's own notation ("2001:db8::1", no brackets).
bool IsIpv6Address(const std::string& text);

// The IPv4 address `text` spells in dotted notation ("127.0.0.1"), its first byte the highest;
// nothing when it is not one.
std::optional<std::uint32_t> Ipv4Address(const std::string& text);

} // namespace platform
