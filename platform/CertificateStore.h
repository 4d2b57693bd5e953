#pragma once
// Where the system keeps the certificate authorities it trusts. Linux: files that TLS reads
// itself. Windows: the system's own store, which TLS is asked to import (a company's inspecting
// proxy authority is trusted there as in the browser).

namespace platform {

#ifdef _WIN32
inline constexpr bool kTrustSystemStore = true;
#else
inline constexpr bool kTrustSystemStore = false;
#endif

} // namespace platform
