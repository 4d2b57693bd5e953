/*
 * Has no system registry to offer, so callers get a null pointer.
 */
#include "platform/SystemRegistry.h"

namespace platform::detail {

SystemRegistry* InUseSystemRegistry() {
    return nullptr;
}

} // namespace platform::detail
