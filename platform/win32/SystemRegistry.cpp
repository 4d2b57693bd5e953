#include "platform/SystemRegistry.h"

#include "platform/win32/Win32Support.h"

#include <cwchar>
#include <filesystem>
#include <vector>

namespace platform::detail {

namespace {

RegStatus StatusOf(LSTATUS result) {
    if (result == ERROR_SUCCESS)
        return RegStatus::Ok;
    return result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND ? RegStatus::NotFound
                                                                            : RegStatus::Failed;
}

// Values are REG_SZ, as the dialog program stored them: UTF-16 text with its terminating zero.
class UserRegistry final : public SystemRegistry {
public:
    RegStatus Open(const std::string& keyPath, bool create,
                   std::shared_ptr<void>& handle) override {
        HKEY key = nullptr;
        const std::wstring path = win32::WideFromUtf8(keyPath);
        const LSTATUS result =
            create
                ? ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                    KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                : ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
        if (result != ERROR_SUCCESS)
            return StatusOf(result);
        handle =
            std::shared_ptr<void>(key, [](void* open) { ::RegCloseKey(static_cast<HKEY>(open)); });
        return RegStatus::Ok;
    }

    RegStatus Query(void* handle, const std::string& name, std::string& data,
                    std::size_t bufferSize) override {
        const std::wstring wideName = win32::WideFromUtf8(name);
        DWORD type = 0, bytes = 0;
        LSTATUS result = ::RegQueryValueExW(static_cast<HKEY>(handle), wideName.c_str(), nullptr,
                                            &type, nullptr, &bytes);
        if (result != ERROR_SUCCESS)
            return StatusOf(result);
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return RegStatus::Failed;
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
        result = ::RegQueryValueExW(static_cast<HKEY>(handle), wideName.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(text.data()), &bytes);
        if (result != ERROR_SUCCESS)
            return StatusOf(result);
        std::wstring value(text.data(), bytes / sizeof(wchar_t));
        if (!value.empty() && value.back() == L'\0')
            value.pop_back();
        std::string utf8 = win32::Utf8FromWide(value);
        if (utf8.size() > bufferSize)
            return RegStatus::Failed;
        data = std::move(utf8);
        return RegStatus::Ok;
    }

    RegStatus Set(void* handle, const std::string& name, const std::string& text) override {
        const std::wstring wide = win32::WideFromUtf8(text);
        return StatusOf(::RegSetValueExW(static_cast<HKEY>(handle),
                                         win32::WideFromUtf8(name).c_str(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(wide.c_str()),
                                         static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))));
    }
};

} // namespace

SystemRegistry* InUseSystemRegistry() {
    static UserRegistry registry;
    // The same test as the one that puts the settings file there.
    if (const wchar_t* config = ::_wgetenv(L"XDG_CONFIG_HOME");
        config && *config && std::filesystem::path(config).is_absolute())
        return nullptr;
    return &registry;
}

} // namespace platform::detail
