/*
 * Gives an empty path: on Windows no certificate folder is named.
 */
#include "platform/CertificateStore.h"

namespace platform {

std::filesystem::path SystemCertificateFolder() {
    return {};
}

} // namespace platform
