/*
 * Gives a test its own folder and environment, and offers small helpers that ask what the system
 * can do. The Sandbox constructor saves the working directory and the two XDG variables before it
 * changes them, and the destructor puts them back and deletes the folder. These belong to the
 * whole process, so sandboxes on two threads would disturb each other.
 */
#include "tests/support/TestEnvironment.h"

#include "platform/MessageQueue.h"
#include "platform/Utf8Path.h"

#include <chrono>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace testing_support {

void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    // Set as UTF-16, so that a value outside the code page arrives whole.
    const auto wide = [](const std::string& text) {
        // The u8string marks the bytes as UTF-8; from a plain string, path would read them in the
        // code page.
        return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
    };
    ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void UnsetEnvironment(const std::string& name) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

namespace {

std::filesystem::path MakeUniqueDirectory() {
    std::random_device random;
    // create_directory returns false for a folder that already exists, so another test's folder is
    // never taken over and a new name is tried. Other errors throw at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path =
            std::filesystem::temp_directory_path() / ("kestrune-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path))
            return path;
    }
    throw std::runtime_error("cannot make a temporary directory");
}

} // namespace

Sandbox::Sandbox() {
    // Symbolic links in the temporary path are resolved, so that m_root agrees with what
    // current_path reports once the test runs there.
    m_root = std::filesystem::canonical(MakeUniqueDirectory());
    m_previousDirectory = std::filesystem::current_path();
    // The flag records whether the variable was set at all, since the destructor must unset it
    // otherwise. The text is copied, because getenv's pointer may not survive the change below.
    if (const char* home = std::getenv("XDG_CONFIG_HOME")) {
        m_hadConfigHome = true;
        m_previousConfigHome = home;
    }
    if (const char* home = std::getenv("XDG_CACHE_HOME")) {
        m_hadCacheHome = true;
        m_previousCacheHome = home;
    }
    std::filesystem::create_directories(ConfigHome());
    SetEnvironment("XDG_CACHE_HOME", platform::Utf8FromPath(CacheHome()));
    SetEnvironment("XDG_CONFIG_HOME", platform::Utf8FromPath(ConfigHome()));
    // Retries of failing test servers come after milliseconds, in the window and the CLI alike.
    SetEnvironment("KESTRUNE_RETRY_DELAY_MS", "10");
    std::filesystem::current_path(m_root);
    platform::ResetMessageQueue();
}

Sandbox::~Sandbox() {
    platform::ResetMessageQueue();
    // The calls that take ec report errors there, so that a failed clean-up does not throw out of
    // the destructor.
    std::error_code ec;
    // The process leaves the sandbox before it is deleted: Windows does not remove a folder that
    // is a working directory.
    std::filesystem::current_path(m_previousDirectory, ec);
    if (m_hadConfigHome)
        SetEnvironment("XDG_CONFIG_HOME", m_previousConfigHome);
    else
        UnsetEnvironment("XDG_CONFIG_HOME");
    if (m_hadCacheHome)
        SetEnvironment("XDG_CACHE_HOME", m_previousCacheHome);
    else
        UnsetEnvironment("XDG_CACHE_HOME");
    UnsetEnvironment("KESTRUNE_RETRY_DELAY_MS");
    // Read-only files and folders a test left behind must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_root, ec);
}

std::filesystem::path Sandbox::MakeDirectory(const std::string& name) const {
    const auto path = m_root / name;
    std::filesystem::create_directories(path);
    return path;
}

void Sandbox::MakeTileOnDisk(const std::string& resultPath) const {
    namespace fs = std::filesystem;
    const fs::path path = m_root / resultPath;
    fs::create_directories(path.parent_path());
    const auto write = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    // The length is given because the text holds null bytes; without it the string would end after
    // three characters.
    const std::string tiff("II*\0\x08\0\0\0", 8);
    const std::string ext = path.extension().string();
    if (ext == ".hgt") {
        // Four samples of two bytes each.
        write(path, std::string(8, '\0'));
    } else if (ext == ".tif") {
        write(path, tiff);
    } else {
        fs::create_directories(path);
        const std::string name = path.filename().string();
        // The prefix is looked for at the start of the whole relative path: NED_a gives
        // NED_a/NED_a.hdr and NED_a/NED_a.flt, but sub/NED_a gets sub/NED_a/NED_a.tif.
        if (resultPath.rfind("NED_", 0) == 0) {
            write(path / (name + ".hdr"), "ncols 1\nnrows 1\n");
            write(path / (name + ".flt"), std::string(4, '\0'));
        } else {
            write(path / (name + ".tif"), tiff);
        }
    }
}

bool WaitForFile(const std::filesystem::path& path) {
    // 3000 rounds of 10 ms make the 30 s.
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this name and that of Windows does not.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

bool CanMakeSymbolicLinks() {
    // Tried once by making a link, then remembered. The target need not exist, and remove takes
    // away the link itself, or returns false when none was made.
    static const bool can = [] {
        const auto link = std::filesystem::temp_directory_path() /
                          ("kestrune-link-" + std::to_string(std::random_device()()));
        std::error_code ec;
        std::filesystem::create_symlink("nowhere", link, ec);
        std::filesystem::remove(link);
        return !ec;
    }();
    return can;
}

std::uintmax_t HardLinkCount(const std::filesystem::path& path) {
#ifdef _WIN32
    // The backup flag lets a folder be opened too, and the full sharing lets the call succeed
    // while others read, write or delete the file.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    return known ? info.nNumberOfLinks : 0;
#else
    std::error_code ec;
    const std::uintmax_t count = std::filesystem::hard_link_count(path, ec);
    // On an error hard_link_count returns the largest value, not 0, so ec has to decide.
    return ec ? 0 : count;
#endif
}

bool PumpUntilIdle() {
    platform::Message msg;
    // The queue is asked again after each dispatch, so messages that a handler posts are served in
    // the same call. A quit ends the loop at once, and whatever stands behind it waits for the
    // next call.
    while (platform::PeekMessage(msg)) {
        if (msg.message == platform::WM_QUIT)
            return true;
        platform::DispatchMessage(msg);
    }
    return false;
}

} // namespace testing_support
