/*
 * Builds files and folders under hidden names beside their target and moves finished ones into
 * place by renaming. BuildingDirectory ties the folder steps together: Create makes the parent
 * folders and the temporary, the caller fills Path(), and Publish passes it to PublishDirectory,
 * which renames or merges it and then deletes what remains. The process id in each name lets
 * RemoveAbandonedTemporaries recognise later what a dead process left. The last two functions
 * judge destinations: one looks at the disk, the other compares path text alone.
 */
#include "postprocess/TemporaryPaths.h"

#include "platform/AtomicReplace.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace postprocess_detail {

namespace fs = std::filesystem;

namespace {

constexpr const char* Marker = ".kestrune-";

// The process that made a temporary of this name, or 0 when the name is not one of ours.
long OwnerOf(const std::string& name) {
    // In ".n39.kestrune-4711-2.part" the marker starts at 4, the digits at 14, and strtol stops at
    // the second "-", giving 4711. Without that "-" or with no digits the name counts as foreign,
    // so it is never deleted.
    const std::size_t marker = name.find(Marker);
    if (marker == std::string::npos || name.size() < 5 ||
        name.compare(name.size() - 5, 5, ".part") != 0 || name[0] != '.')
        return 0;
    const char* digits = name.c_str() + marker + std::char_traits<char>::length(Marker);
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    return end != digits && *end == '-' && pid > 0 ? pid : 0;
}

constexpr int Attempts = 64;

} // namespace

platform::File CreateTemporaryFile(const std::string& directory, std::string& path) {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        path = directory + Marker + platform::UniqueSuffix() + ".part";
        platform::File file = platform::File::CreateNew(path);
        // Only a name already taken is worth another try; any other error would come back with
        // every new suffix.
        if (file.IsOpen() || errno != EEXIST)
            return file;
    }
    return {};
}

bool CreateTemporaryDirectory(const fs::path& finalPath, fs::path& path) {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::string name = ".";
        name += finalPath.filename().string();
        name += Marker;
        name += platform::UniqueSuffix();
        name += ".part";
        path = finalPath.parent_path() / platform::PathFromUtf8(name);
        std::error_code ec;
        // A folder that already has this name gives false with no error set, and only that case
        // goes round again with a new suffix.
        if (fs::create_directory(path, ec))
            return true;
        if (ec) // not a name that is taken: it could not be made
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
        // A rename cannot replace a folder that has entries, so two folders of one name are merged
        // entry by entry. The emptied source folder stays behind for PublishDirectory to delete.
        if (entry.is_directory(typeError) && fs::is_directory(target, typeError)) {
            // The call stands before "&& complete" so that it still runs after an earlier failure;
            // one entry that cannot move does not hold back the others.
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
    int error = platform::ReplaceByRename(platform::Utf8FromPath(temporary),
                                          platform::Utf8FromPath(finalPath));
    bool published = error == 0;
    // These two errors mean the final folder exists and is not empty. If it holds a.tif and b.txt
    // and the new one only a.tif, a.tif is replaced and b.txt stays.
    if (!published && (error == EEXIST || error == ENOTEMPTY) && fs::is_directory(finalPath)) {
        published = MergeInto(temporary, finalPath);
        error = published ? 0 : (errno != 0 ? errno : EIO);
    }
    // The clean-up must not hide why the folder could not be put in place.
    std::error_code ec;
    fs::remove_all(temporary, ec);
    errno = error;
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
    if (ec) {
        // The caller names errno's reason: the library's error is the one that happened.
        errno = ec.value();
        m_path.clear();
        return false;
    }
    if (!CreateTemporaryDirectory(finalPath, m_path)) {
        // The path still holds the last name tried, which may be another process's folder; left
        // set, the destructor would delete it.
        m_path.clear();
        return false;
    }
    return true;
}

bool BuildingDirectory::Publish() {
    if (m_path.empty())
        return false;
    const bool published = PublishDirectory(m_path, m_finalPath);
    // Cleared after a failure too, because the temporary is gone either way: the destructor then
    // has nothing to do and a second Publish returns false.
    m_path.clear();
    return published;
}

int RemoveAbandonedTemporaries(const fs::path& directory, int depth) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        // is_directory follows links, so the link test is what keeps the descent inside the real
        // tree.
        const bool isFolder = entry.is_directory(typeError) && !entry.is_symlink(typeError);
        if (const long pid = OwnerOf(name); pid != 0) {
            std::error_code removeError;
            // A folder counts as one however much it held. The test for more than 0 leaves out an
            // entry that had already vanished.
            if (platform::ProcessGone(pid) && fs::remove_all(entry.path(), removeError) > 0 &&
                !removeError)
                ++removed;
            // A live process's temporary is skipped whole, without looking inside it.
            continue;
        }
        if (isFolder && depth > 1)
            removed += RemoveAbandonedTemporaries(entry.path(), depth - 1);
    }
    return removed;
}

std::optional<std::string> LinkedFolderProblem(const fs::path& path, const fs::path& base) {
    fs::path folder;
    for (auto part = path.begin(); part != path.end(); ++part) {
        folder /= *part;
        if (*part == "." || part->empty())
            continue;
        std::error_code ec;
        // Examines the entry itself and not what a link points to. For "a/b/c" the parts checked
        // are "a", "a/b" and "a/b/c", each under the base.
        const fs::file_status status = fs::symlink_status(base / folder, ec);
        if (ec || !fs::exists(status))
            return std::nullopt; // made by the worker, as a real folder
        if (fs::is_symlink(status))
            return folder.string() + " is a symbolic link, which is not followed";
        // The last part may be a file, since it can be the tile itself; those before it must be
        // folders.
        if (std::next(part) != path.end() && !fs::is_directory(status))
            return folder.string() + " is not a folder";
    }
    return std::nullopt;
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
        // Whole parts are compared, so "out/xy" is not below "out/x", and "out/x/../y" has already
        // become "out/y".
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
