#include "postprocess/TemporaryPaths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace postprocess_detail {

namespace fs = std::filesystem;

namespace {

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

constexpr int Attempts = 64;

} // namespace

UniqueFd::~UniqueFd() {
    Close();
}

bool UniqueFd::Close() {
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

int CreateTemporaryFile(const std::string& directory, std::string& path) {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        path = directory + ".kestrune-" + RandomSuffix() + ".part";
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool CreateTemporaryDirectory(const fs::path& finalPath, fs::path& path) {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::string name = ".";
        name += finalPath.filename().string();
        name += ".kestrune-";
        name += RandomSuffix();
        name += ".part";
        path = finalPath.parent_path() / name;
        if (::mkdir(path.c_str(), 0777) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

namespace {

// Moves every entry of `from` into `to`, descending where both hold a folder of that name.
bool MergeInto(const fs::path& from, const fs::path& to) {
    bool complete = true;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const fs::path target = to / entry.path().filename();
        std::error_code typeError;
        if (entry.is_directory(typeError) && fs::is_directory(target, typeError)) {
            complete = MergeInto(entry.path(), target) && complete;
            continue;
        }
        std::error_code renameError;
        fs::rename(entry.path(), target, renameError);
        complete = complete && !renameError;
    }
    return complete && !ec;
}

} // namespace

bool PublishDirectory(const fs::path& temporary, const fs::path& finalPath) {
    bool published = ::rename(temporary.c_str(), finalPath.c_str()) == 0;
    if (!published && (errno == EEXIST || errno == ENOTEMPTY) && fs::is_directory(finalPath))
        published = MergeInto(temporary, finalPath);
    std::error_code ec;
    fs::remove_all(temporary, ec);
    return published;
}

BuildingDirectory::~BuildingDirectory() {
    std::error_code ec;
    if (!m_path.empty())
        fs::remove_all(m_path, ec);
}

bool BuildingDirectory::Create(const fs::path& finalPath) {
    m_finalPath = finalPath;
    std::error_code ec;
    fs::create_directories(finalPath.parent_path(), ec);
    if (ec || !CreateTemporaryDirectory(finalPath, m_path)) {
        m_path.clear();
        return false;
    }
    return true;
}

bool BuildingDirectory::Publish() {
    if (m_path.empty())
        return false;
    const bool published = PublishDirectory(m_path, m_finalPath);
    m_path.clear();
    return published;
}

bool LiesBelow(const fs::path& folder, const fs::path& candidate) {
    const fs::path base = folder.lexically_normal();
    const fs::path inner = candidate.lexically_normal();
    auto b = base.begin();
    auto i = inner.begin();
    for (; b != base.end(); ++b, ++i) {
        // A trailing separator of the folder shows up as an empty last element.
        if (b->empty() && std::next(b) == base.end())
            break;
        if (i == inner.end() || *i != *b)
            return false;
    }
    // Something must remain below the folder, and it must not be only a trailing separator.
    for (; i != inner.end(); ++i)
        if (!i->empty())
            return true;
    return false;
}

} // namespace postprocess_detail
