#pragma once
// Numeric network addresses as the system's resolver reads them.

#include <string>

namespace platform {

// Whether `text` is an IPv6 address in the system's own notation ("2001:db8::1", no brackets).
bool IsIpv6Address(const std::string& text);

} // namespace platform
