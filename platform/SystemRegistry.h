#pragma once
// The system's own per-user registry, where Kestrune's store is kept in it: Windows'
// HKEY_CURRENT_USER, unless XDG_CONFIG_HOME names a folder for the settings file (a test's
// sandbox, or a user who carries the settings with them). Elsewhere there is none and the
// store is the file. Private to platform/.

#include "platform/Registry.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform::detail {

class SystemRegistry {
public:
    virtual ~SystemRegistry() = default;
    // Opens `keyPath` (created when `create`); the handle closes the key when its last copy
    // goes.
    virtual RegStatus Open(const std::string& keyPath, bool create,
                           std::shared_ptr<void>& handle) = 0;
    virtual RegStatus Query(void* handle, const std::string& name, std::string& data,
                            std::size_t bufferSize) = 0;
    virtual RegStatus Set(void* handle, const std::string& name, const std::string& text) = 0;
};

// The registry in use, or null when the store is the file.
SystemRegistry* InUseSystemRegistry();

} // namespace platform::detail
