#pragma once
// Files as Kestrune makes and opens them: a name planted in advance (a symbolic link, a FIFO)
// never makes it write elsewhere or hang, and a lock held on a file is the kernel's, so it ends
// when its process does, however that process ends. Paths are UTF-8 on every system. A failure
// leaves errno saying why (on Windows the system's error mapped onto the nearest errno).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

enum class LockResult { Taken, Busy, Failed };

// An exclusive lock has no other holder; shared ones exclude only an exclusive one.
enum class LockKind { Exclusive, Shared };

// Windows file times, as ZIP archives carry them: 100-ns units since 1601-01-01 UTC.
using FileTime = std::uint64_t;

struct FileStatus {
    bool regular = false;
    std::int64_t size = 0;
};

// An open file, closed when it goes out of scope.
class File {
public:
    enum class Access { Read, Write, ReadWrite };
    // Who may read a new file: everyone the umask lets, or its owner alone (what holds a
    // password). Windows leaves it to the folder's access list.
    enum class Readers { Everyone, OwnerOnly };
    // Whether a symbolic link as the last step of an existing file's path is refused or
    // followed (a user's own link to a file of theirs).
    enum class Links { Refused, Followed };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Creates `path`, which must not exist, not even as a dangling symbolic link (EEXIST then):
    // nothing planted under the name is ever followed.
    static File CreateNew(const std::string& path, Access access = Access::Write,
                          Readers readers = Readers::Everyone);
    // Opens an existing file without waiting for a writer of a FIFO: what is opened may still
    // be no regular file (Status()).
    static File OpenExisting(const std::string& path, Access access, Links links = Links::Refused);
    // Opens `path` for a lock, creating it when missing, never through a symbolic link. EBUSY
    // on Windows while another process that removed it still holds it open.
    static File OpenLockFile(const std::string& path);

    bool IsOpen() const { return m_fd >= 0; }
    // The C run-time's descriptor of the file, for the few that want one.
    int Descriptor() const { return m_fd; }

    // Writes all `size` bytes; false at the first failure.
    [[nodiscard]] bool WriteAll(const void* data, std::size_t size);
    // Reads at most `size` bytes: how many came (0 at the end), -1 on failure.
    [[nodiscard]] std::int64_t Read(void* data, std::size_t size);
    [[nodiscard]] bool SeekToEnd();
    [[nodiscard]] std::optional<FileStatus> Status() const;
    // Writes what the system holds of the file to the disk.
    [[nodiscard]] bool Sync();
    // Sets the times that are not 0; Linux keeps no creation time and ignores it.
    bool SetTimes(FileTime access, FileTime modified, FileTime creation);
    // Takes the write permission away from everyone.
    bool MakeReadOnly();
    // Whether `path` names this very file (and not another put in its place since it was opened).
    bool IsNamedBy(const std::string& path) const;

    // A lock on the whole file, held until it is let go, the file is closed or the process
    // ends, against every other opening of it, in this process or another. Asking for the
    // other kind while holding one converts it, not in one step: the lock held is let go first.
    [[nodiscard]] LockResult TryLock(LockKind kind = LockKind::Exclusive);
    [[nodiscard]] bool Lock(LockKind kind = LockKind::Exclusive);
    bool Unlock();

    // Closes now and reports whether the close succeeded (buffered write errors show here).
    [[nodiscard]] bool Close();
    // Hands the file to a C stream opened with `mode` ("wb", "ab"), which then owns it. Null,
    // with the file still open here, when no stream could be made.
    std::FILE* ReleaseToStream(const char* mode);

private:
    explicit File(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// Copies what is left of `from` to `to` at its position: 0, or the errno of the failure.
[[nodiscard]] int CopyRest(File& from, File& to);

// Makes the empty file `to` share all of `from`'s blocks, copy on write (a reflink), where the
// file system offers it: 0, the errno of a failure, or nullopt when it cannot (another file
// system, or one without shared blocks; then copy).
[[nodiscard]] std::optional<int> CloneFile(File& from, File& to);

// Opens a C stream on `path` as std::fopen does with `mode`, whatever letters the path holds
// (std::fopen takes the system's code page on Windows, which cannot name every file).
std::FILE* OpenStream(const std::filesystem::path& path, const char* mode);

// Cuts the file under a C stream to nothing, after flushing what the stream holds.
[[nodiscard]] bool TruncateStream(std::FILE* stream);

// Removes a file (never a folder); a missing one is no failure.
bool RemoveFile(const std::string& path);

// Whether this user may create and remove files in `directory`.
bool MayCreateFilesIn(const std::string& directory);

} // namespace platform
