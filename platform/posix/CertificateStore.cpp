/*
 * Names one fixed certificate folder, without checking that it exists.
 */
#include "platform/CertificateStore.h"

namespace platform {

std::filesystem::path SystemCertificateFolder() {
    return "/etc/ssl/certs";
}

} // namespace platform
