#include "platform/Registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Store = std::map<std::string, std::map<std::string, std::string>>;

enum class LoadResult { Loaded, Missing, Damaged };

std::string Escape(const std::string& text, bool isName) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F || (isName && (c == '=' || c == '[' || c == ']'))) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x': {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return false;
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// Splits a "name=value" line at its first unescaped '=' (names escape theirs).
bool ParseStore(const std::string& content, Store& store) {
    std::istringstream in(content);
    std::string line;
    std::map<std::string, std::string>* section = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.find('\0') != std::string::npos)
            return false;
        if (line.front() == '[') {
            if (line.back() != ']')
                return false;
            std::string key;
            if (!Unescape(line.substr(1, line.size() - 2), key))
                return false;
            section = &store[key];
            continue;
        }
        const auto equals = line.find('=');
        if (!section || equals == std::string::npos)
            return false;
        std::string name, value;
        if (!Unescape(line.substr(0, equals), name) || !Unescape(line.substr(equals + 1), value))
            return false;
        (*section)[name] = value;
    }
    return true;
}

std::string SerializeStore(const Store& store) {
    std::string out =
        "# Kestrune settings. Written by the program; edit only while it is closed.\n";
    for (const auto& [key, values] : store) {
        out += '[';
        out += Escape(key, true);
        out += "]\n";
        for (const auto& [name, value] : values)
            out += Escape(name, true) + "=" + Escape(value, false) + "\n";
    }
    return out;
}

LoadResult LoadStore(const fs::path& path, Store& store) {
    store.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        return fs::exists(path, ec) ? LoadResult::Damaged : LoadResult::Missing;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad() || !ParseStore(content.str(), store)) {
        store.clear();
        return LoadResult::Damaged;
    }
    return LoadResult::Loaded;
}

// Holds an exclusive lock on the store's lock file, so that two programs writing at once do
// not lose each other's values.
class StoreLock {
public:
    explicit StoreLock(const fs::path& dir) {
        m_fd = ::open((dir / "settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~StoreLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int m_fd = -1;
};

bool WriteFileAtomically(const fs::path& path, const std::string& content) {
    std::string temp = path.string() + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const char* data = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), path.c_str()) == 0) {
        const int dirFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return true;
    }
    ::unlink(name.data());
    return false;
}

// Loads, changes and writes back the whole store under the lock.
template <typename Change> RegStatus UpdateStore(Change change) {
    const fs::path path = RegistryFilePath();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return RegStatus::Failed;
    StoreLock lock(path.parent_path());
    Store store;
    if (LoadStore(path, store) == LoadResult::Damaged) {
        // Keep what we could not read: the user may want it back.
        fs::path kept = path;
        kept += ".damaged";
        fs::rename(path, kept, ec);
        if (ec)
            return RegStatus::Failed;
    }
    change(store);
    return WriteFileAtomically(path, SerializeStore(store)) ? RegStatus::Ok : RegStatus::Failed;
}

} // namespace

fs::path RegistryFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".config";
    }
    return base / "kestrune" / "settings.conf";
}

RegStatus RegOpenKey(const std::string& keyPath, RegAccess access, RegistryKey& key) {
    (void)access;
    key = RegistryKey();
    Store store;
    if (LoadStore(RegistryFilePath(), store) != LoadResult::Loaded)
        return RegStatus::NotFound;
    auto it = store.find(keyPath);
    if (it == store.end())
        return RegStatus::NotFound;
    key.m_open = true;
    key.m_path = keyPath;
    key.m_values = it->second;
    return RegStatus::Ok;
}

RegStatus RegCreateKey(const std::string& keyPath, RegistryKey& key) {
    key = RegistryKey();
    Store snapshot;
    const RegStatus status = UpdateStore([&](Store& store) {
        store[keyPath];
        snapshot = store;
    });
    if (status != RegStatus::Ok)
        return status;
    key.m_open = true;
    key.m_path = keyPath;
    key.m_values = snapshot[keyPath];
    return RegStatus::Ok;
}

RegStatus RegQueryValue(const RegistryKey& key, const std::string& name, std::string& data,
                        std::size_t bufferSize) {
    data.clear();
    if (!key.m_open)
        return RegStatus::Failed;
    auto it = key.m_values.find(name);
    if (it == key.m_values.end())
        return RegStatus::NotFound;
    if (it->second.size() > bufferSize)
        return RegStatus::Failed;
    data = it->second;
    return RegStatus::Ok;
}

RegStatus RegSetValue(RegistryKey& key, const std::string& name, const std::string& text) {
    if (!key.m_open)
        return RegStatus::Failed;
    const RegStatus status = UpdateStore([&](Store& store) { store[key.m_path][name] = text; });
    if (status == RegStatus::Ok)
        key.m_values[name] = text;
    return status;
}

void RegCloseKey(RegistryKey& key) {
    key = RegistryKey();
}

} // namespace platform
