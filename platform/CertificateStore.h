#pragma once
// Where the system keeps the certificate authorities it trusts. Linux: a folder of PEM files,
// which TLS reads itself. Windows: the system's own store, which TLS is asked to import (a
// company's inspecting proxy authority is trusted there as in the browser); no folder.

#include <filesystem>

namespace platform {

#ifdef _WIN32
inline constexpr bool kTrustSystemStore = true;
#else
inline constexpr bool kTrustSystemStore = false;
#endif

// The folder of PEM files; empty where the authorities are in a store instead.
std::filesystem::path SystemCertificateFolder();

} // namespace platform
