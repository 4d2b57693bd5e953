#pragma once
// The proxy the user set for the whole system, as browsers there take it: on Windows the
// user's Internet settings (a proxy, its exceptions, or an automatic configuration script,
// through WinHTTP). Linux has no such setting beyond the environment, which download/ reads.

#include <string>

namespace platform {

// "host:port" (or a URL) of the proxy for `url`; empty for none, or where the system has no
// setting.
std::string SystemProxyFor(const std::string& url);

} // namespace platform
