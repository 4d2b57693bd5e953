/*
 * Reads, replaces and sets aside one settings file, each through a path the caller passes in; no
 * state is kept between calls. A read turns every failure into a FileContent whose state separates
 * an absent file from one that was refused, with the reason in words. A write first clears
 * leftovers of dead processes, then fills and syncs a new file beside the target before renaming
 * it into place. Setting a damaged file aside is a rename too, so the original path is free
 * afterwards.
 */
#include "platform/RegistryFile.h"

#include "platform/AtomicReplace.h"
#include "platform/File.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::detail {
namespace {

namespace fs = std::filesystem;

// The path is put in front, so `why` must read as the rest of a sentence about the file; `text`
// stays empty.
FileContent Refused(const fs::path& path, const std::string& why) {
    FileContent content;
    content.state = FileState::Refused;
    content.problem = Utf8FromPath(path) + " " + why;
    return content;
}

std::string TooLarge(std::size_t maxBytes) {
    return "is larger than " + std::to_string(maxBytes) + " bytes, more than any settings file";
}

// "<path>.damaged-20260305T142233Z"; the time tells the user which copy is which.
std::string DamagedName(const fs::path& path) {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    // What is left after midnight, split up: 51753 seconds give 14:22:33.
    const hh_mm_ss time{now - day};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return Utf8FromPath(path) + ".damaged-" + stamp;
}

// What a write killed before its rename left beside `path` ("<name>.<UniqueSuffix>"): removed
// once its process is gone. Another program's write in progress stays.
void RemoveAbandonedWrites(const fs::path& path) {
    const std::string prefix = Utf8FromPath(path.filename()) + ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = Utf8FromPath(entry.path().filename());
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Copies kept as "damaged-20260305T142233Z" also match the prefix, and even the length
        // fits, but "damaged" is not a number: the result is 0 and they stay.
        const long pid = OwnerOfUniqueSuffix(std::string_view(name).substr(prefix.size()));
        std::error_code ignored;
        if (pid > 0 && ProcessGone(pid))
            fs::remove(entry.path(), ignored);
    }
}

} // namespace

FileContent ReadStoreFile(const fs::path& path, std::size_t maxBytes) {
    // Without blocking: a FIFO in the file's place must not hang the program. A user's own link
    // to a settings file of theirs is followed.
    File file = File::OpenExisting(Utf8FromPath(path), File::Access::Read, File::Links::Followed);
    if (!file.IsOpen()) {
        // ENOTDIR means that a part of the path above the file is not a folder, so the file cannot
        // exist either; both give the default state, Missing.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    const std::optional<FileStatus> status = file.Status();
    if (!status)
        return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
    if (!status->regular)
        return Refused(path, "is not a regular file");
    if (status->size < 0 || static_cast<std::uintmax_t>(status->size) > maxBytes)
        return Refused(path, TooLarge(maxBytes));

    // The size may change while we read: read one byte past the limit to know.
    FileContent content;
    content.state = FileState::Read;
    std::vector<char> buffer(maxBytes + 1);
    std::size_t total = 0;
    // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
    // full buffer.
    while (total < buffer.size()) {
        const std::int64_t got = file.Read(buffer.data() + total, buffer.size() - total);
        if (got < 0)
            return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    // Reached when the file yields more than the size checked above: with a limit of 1048576, a
    // total of 1048576 passes and 1048577 is refused.
    if (total > maxBytes)
        return Refused(path, TooLarge(maxBytes));
    content.text.assign(buffer.data(), total);
    return content;
}

bool WriteFileAtomically(const fs::path& path, const std::string& content) {
    RemoveAbandonedWrites(path);
    const std::string target = Utf8FromPath(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = target + "." + UniqueSuffix();
        // Only its owner reads the store: it may hold a proxy password.
        File file = File::CreateNew(temporary, File::Access::Write, File::Readers::OwnerOnly);
        if (!file.IsOpen()) {
            // Only a name already taken is worth another random suffix; other errors would recur.
            if (errno == EEXIST)
                continue;
            return false;
        }
        bool ok = file.WriteAll(content.data(), content.size()) && file.Sync();
        // Close comes first in the expression so that it runs even after a failed write, and its
        // own failure also prevents the rename.
        ok = file.Close() && ok;
        if (ok && ReplaceByRename(temporary, target) == 0) {
            SyncDirectory(Utf8FromPath(path.parent_path()));
            return true;
        }
        // This process still runs, so RemoveAbandonedWrites would not clear its temporary yet.
        RemoveFile(temporary);
        return false;
    }
    return false;
}

bool KeepDamagedCopy(const fs::path& path, fs::path& kept) {
    const std::string base = DamagedName(path);
    // Copies made within the same second share the stamp: the second becomes "-2", the last one
    // tried "-1000".
    for (int n = 1; n <= 1000; ++n) {
        kept = n == 1 ? base : base + "-" + std::to_string(n);
        const int error = RenameWithoutReplacing(Utf8FromPath(path), Utf8FromPath(kept));
        if (error == 0)
            return true;
        if (error != EEXIST)
            break;
    }
    kept.clear();
    return false;
}

} // namespace platform::detail
