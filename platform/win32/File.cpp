#include "platform/File.h"

#include "platform/FileCopy.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"
#include "platform/win32/Win32Support.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <utility>

namespace platform {

using win32::SetErrnoFromLastError;
using win32::WidePath;

namespace {

// The handle is only borrowed: it still belongs to the descriptor and must not be closed on its
// own.
HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// One access in two forms: the rights CreateFileW asks for and the mode the C run-time gives the
// descriptor. They must agree, or the descriptor would offer what the handle refuses.
struct AccessFlags {
    DWORD desired;
    int crt;
};

AccessFlags FlagsFor(File::Access access) {
    // Writers may also set times and attributes, as the POSIX side may on a file it owns.
    switch (access) {
    case File::Access::Read:
        return {GENERIC_READ, _O_RDONLY};
    case File::Access::Write:
        return {GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, _O_WRONLY};
    case File::Access::ReadWrite:
        return {GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, _O_RDWR};
    }
    return {GENERIC_READ, _O_RDONLY};
}

// Others may read, write, rename and remove a file Kestrune holds open, as on Linux.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the name itself, never what a symbolic link or junction under it points to, unless
// links are followed; a link is refused as O_NOFOLLOW refuses one.
int OpenHandle(const std::string& path, File::Access access, DWORD disposition,
               File::Links links = File::Links::Refused) {
    const std::wstring wide = WidePath(path);
    // WidePath returns an empty string both for an empty path and for text that is not UTF-8; the
    // path itself tells which errno fits.
    if (wide.empty()) {
        errno = path.empty() ? ENOENT : EINVAL;
        return -1;
    }
    const AccessFlags flags = FlagsFor(access);
    const DWORD noFollow = links == File::Links::Refused ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    const HANDLE handle = ::CreateFileW(wide.c_str(), flags.desired, ShareAll, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL | noFollow, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // With FILE_FLAG_OPEN_REPARSE_POINT the open succeeds on the link itself, so the attributes
    // have to show that it is one. Asking the handle, not the path, leaves no moment in which the
    // name could come to mean another file.
    if (::GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(handle);
        errno = ELOOP;
        return -1;
    }
    // On success the descriptor owns the handle; on failure it must still be closed by hand.
    // _O_BINARY keeps the C run-time from translating line ends.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags.crt | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

bool SetReadOnlyMark(HANDLE file, bool readOnly) {
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info))
        return false;
    info.FileAttributes = readOnly ? info.FileAttributes | FILE_ATTRIBUTE_READONLY
                                   : info.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
}

FILETIME ToFileTime(FileTime time) {
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
    result.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return result;
}

} // namespace

// CREATE_NEW fails with EEXIST when the name is taken, so an existing file is never overwritten.
// The Readers argument has no effect here.
File File::CreateNew(const std::string& path, Access access, Readers) {
    return File(OpenHandle(path, access, CREATE_NEW));
}

File File::OpenExisting(const std::string& path, Access access, Links links) {
    return File(OpenHandle(path, access, OPEN_EXISTING, links));
}

File File::OpenLockFile(const std::string& path) {
    const int fd = OpenHandle(path, Access::ReadWrite, OPEN_ALWAYS);
    // A lock file that its holder has just removed cannot be opened until the holder closes
    // it: that holder is busy with the lock, whose name is free again a moment later.
    if (fd < 0 && errno == EACCES) {
        // A name that is being removed refuses even its attributes, and EACCES becomes EBUSY. A
        // file that denies the access but still shows its attributes keeps EACCES.
        const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES &&
            (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_DELETE_PENDING))
            errno = EBUSY;
    }
    return File(fd);
}

bool File::WriteAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile counts in a DWORD, so a large buffer goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        // A call that writes nothing counts as a failure, since the loop would otherwise not
        // advance. What earlier rounds wrote stays in the file.
        if (!::WriteFile(HandleOf(m_fd), bytes, chunk, &written, nullptr) || written == 0) {
            SetErrnoFromLastError();
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// One call reads at most 1 GiB and may return less than was asked for, so a caller that wants more
// calls again. 0 is the end of the input, -1 a failure with errno set.
std::int64_t File::Read(void* data, std::size_t size) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(HandleOf(m_fd), data, chunk, &got, nullptr)) {
        // A pipe whose writer has closed its end is reported as an error, but to the reader it is
        // the normal end of input.
        if (::GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        SetErrnoFromLastError();
        return -1;
    }
    return got;
}

bool File::SeekToEnd() {
    LARGE_INTEGER zero{};
    if (::SetFilePointerEx(HandleOf(m_fd), zero, nullptr, FILE_END))
        return true;
    SetErrnoFromLastError();
    return false;
}

std::optional<FileStatus> File::Status() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(HandleOf(m_fd), &info)) {
        SetErrnoFromLastError();
        return std::nullopt;
    }
    FileStatus status;
    status.regular = ::GetFileType(HandleOf(m_fd)) == FILE_TYPE_DISK &&
                     !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // The high half is widened to 64 bits before the shift, which would otherwise lose it: high 1
    // and low 5 give 4294967301.
    status.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return status;
}

// FlushFileBuffers needs a handle with write access, so a file opened with Access::Read fails
// here.
bool File::Sync() {
    if (::FlushFileBuffers(HandleOf(m_fd)))
        return true;
    SetErrnoFromLastError();
    return false;
}

bool File::SetTimes(FileTime access, FileTime modified, FileTime creation) {
    const FILETIME a = ToFileTime(access), m = ToFileTime(modified), c = ToFileTime(creation);
    // A time of 0 is passed as null, which leaves that time of the file unchanged. SetFileTime
    // takes the creation time first, unlike this method.
    if (::SetFileTime(HandleOf(m_fd), creation ? &c : nullptr, access ? &a : nullptr,
                      modified ? &m : nullptr))
        return true;
    SetErrnoFromLastError();
    return false;
}

bool File::MakeReadOnly() {
    // A file opened to be read may still be marked, as fchmod marks it: through a handle of its
    // own that may write the attributes.
    const HANDLE attributes =
        ::ReOpenFile(HandleOf(m_fd), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll, 0);
    if (attributes == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return false;
    }
    const bool marked = SetReadOnlyMark(attributes, true);
    if (!marked)
        SetErrnoFromLastError();
    ::CloseHandle(attributes);
    return marked;
}

bool File::IsNamedBy(const std::string& path) const {
    // Access 0 is enough to ask for a file's identity, and FILE_FLAG_BACKUP_SEMANTICS lets a
    // directory be opened too. A link at the path is compared as itself, not as its target.
    const HANDLE named =
        ::CreateFileW(WidePath(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION held{}, other{};
    // Two names mean one file when the volume and both halves of the file index agree. Both
    // handles stay open while they are compared.
    const bool same = ::GetFileInformationByHandle(HandleOf(m_fd), &held) &&
                      ::GetFileInformationByHandle(named, &other) &&
                      held.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                      held.nFileIndexHigh == other.nFileIndexHigh &&
                      held.nFileIndexLow == other.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

// LockFileEx over every byte there may ever be: a lock of the handle, so two openings in one
// process exclude each other as two processes do. Windows stacks a handle's locks instead of
// converting them, so the one held goes first, as flock does it.
LockResult File::TryLock(LockKind kind) {
    // The result is ignored, since there may be no lock to release. If the new lock then turns out
    // to be busy, the old one is already gone.
    Unlock();
    OVERLAPPED at{};
    const DWORD exclusive = kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (::LockFileEx(HandleOf(m_fd), exclusive | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                     &at))
        return LockResult::Taken;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return LockResult::Busy;
    errno = win32::ErrnoFromWin32(error);
    return LockResult::Failed;
}

bool File::Lock(LockKind kind) {
    Unlock();
    OVERLAPPED at{};
    const DWORD exclusive = kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the lock is free.
    if (::LockFileEx(HandleOf(m_fd), exclusive, 0, MAXDWORD, MAXDWORD, &at))
        return true;
    SetErrnoFromLastError();
    return false;
}

bool File::Unlock() {
    OVERLAPPED at{};
    // The range must be the one that was locked: offset 0, from the zeroed OVERLAPPED, and the
    // full length.
    return ::UnlockFileEx(HandleOf(m_fd), 0, MAXDWORD, MAXDWORD, &at);
}

bool File::Close() {
    if (m_fd < 0)
        return true;
    // m_fd is cleared before the result is known, so a second Close does nothing, even after a
    // failure.
    return ::_close(std::exchange(m_fd, -1)) == 0;
}

std::FILE* File::ReleaseToStream(const char* mode) {
    // The C run-time appends only to a descriptor it opened for appending itself: a stream made
    // here with "a" would write over the file from its start.
    if (mode[0] == 'a' && ::_lseeki64(m_fd, 0, SEEK_END) < 0)
        return nullptr;
    std::FILE* stream = ::_fdopen(m_fd, mode);
    if (stream)
        m_fd = -1;
    return stream;
}

// Windows has no copy in the kernel between two open files.
std::optional<int> detail::CopyInKernel(File&, File&) {
    return std::nullopt;
}

// ReFS block cloning would do; NTFS, the common case, has none: the caller copies.
std::optional<int> CloneFile(File&, File&) {
    return std::nullopt;
}

std::FILE* OpenStream(const std::filesystem::path& path, const char* mode) {
    const std::wstring wide = WidePath(Utf8FromPath(path));
    if (wide.empty()) {
        errno = path.empty() ? ENOENT : EINVAL;
        return nullptr;
    }
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(wide.c_str(), wideMode.c_str());
}

// The stream's next write goes to the start again: the C run-time keeps its own position,
// where an appending stream on Linux writes at the end whatever it is.
bool TruncateStream(std::FILE* stream) {
    return std::fflush(stream) == 0 && ::_chsize_s(::_fileno(stream), 0) == 0 &&
           std::fseek(stream, 0, SEEK_SET) == 0;
}

namespace {

// Windows keeps a read-only file from being removed, which unlink never looks at. The mark
// goes for the removal alone, through a handle: a file with other names (a tile the cache
// shares by a hard link) keeps it under them.
DWORD RemoveReadOnly(const std::wstring& wide) {
    const HANDLE file =
        ::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    FILE_DISPOSITION_INFO remove{TRUE};
    DWORD error = ERROR_SUCCESS;
    if (!SetReadOnlyMark(file, false))
        error = ::GetLastError();
    else if (!::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove))
        error = ::GetLastError();
    (void)SetReadOnlyMark(file, true);
    ::CloseHandle(file);
    return error;
}

} // namespace

bool RemoveFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (::DeleteFileW(wide.c_str()))
        return true;
    DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        error = RemoveReadOnly(wide);
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return true;
    errno = win32::ErrnoFromWin32(error);
    return false;
}

// Windows has no access() that knows the folder's access list: try it.
bool MayCreateFilesIn(const std::string& directory) {
    std::string probe = directory;
    if (!probe.empty() && probe.back() != '/' && probe.back() != '\\')
        probe += '/';
    // The unique suffix and CREATE_NEW keep the probe off existing files, and
    // FILE_FLAG_DELETE_ON_CLOSE removes it with its handle. An empty directory leaves a relative
    // name, so the current directory is tried.
    probe += ".kestrune-" + UniqueSuffix() + ".part";
    const HANDLE handle = ::CreateFileW(
        WidePath(probe).c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

} // namespace platform
