#pragma once
// A download on its way: written as "<file name>.part", with the server's validator (its ETag,
// else its Last-Modified) in "<file name>.part.validator" beside it, so that a retry, or the
// next fetch after a crash, asks only for the rest (Range with If-Range) and a changed file on
// the server starts it again from zero. Beside the validator the file keeps what the first answer
// said of the whole file (its size, a digest of it), so a rest that claims another size is
// refused and the kept file can be checked. The download takes its real name only when
// complete, so a worker, and the existence test of a later fetch, never see half a tile.

#include <cstdint>
#include <cstdio>
#include <string>

namespace download {

std::string PartName(const std::string& fileName);
std::string ValidatorName(const std::string& fileName);

// What the answer that began the .part said of the whole file.
struct FileFacts {
    std::string validator;
    std::int64_t totalSize = -1; // -1: not said
    std::string digest;          // "md5:<hex>" and the like (ServerDigest.h); empty: none
};

// What a new transfer of `fileName` may resume: the bytes already in its .part and what the
// answer they came from said. Nothing (offset 0) when the .part or its validator is missing or
// unreadable.
struct ResumePoint {
    std::int64_t offset = 0;
    FileFacts facts;
};
ResumePoint FindResumePoint(const std::string& fileName);

// Opens the .part of `fileName` for writing: at its end to resume it (`append`; it must be a
// regular file), else made anew with O_CREAT | O_EXCL after whatever was under the name is
// removed. Never through a symbolic link. Null, with errno, when it cannot be opened.
std::FILE* OpenPart(const std::string& fileName, bool append);

// Keeps the validator (and what else is known of the file) of the body now being written to
// the .part; an empty validator removes it (nothing to resume against). False when it could not
// be written.
bool KeepValidator(const std::string& fileName, const FileFacts& facts);

// Leaves the .part and its validator for a later fetch to resume when they can be resumed (bytes
// and a validator), and removes what cannot. True when something was kept.
bool KeepPartialForResume(const std::string& fileName);

// Removes the .part and its validator; missing ones are fine.
void RemovePartial(const std::string& fileName);

// Gives the complete .part its real name and drops the validator. Returns 0, or the errno of
// the rename that failed.
int CompletePartial(const std::string& fileName);

} // namespace download
