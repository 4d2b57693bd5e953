#pragma once
// Checks a downloaded file against the digest its server stated of it ("md5:<hex>",
// "sha256:<hex>", "sha1:<hex>", "crc32:<hex>"), on the worker's thread.

#include <optional>
#include <string>

namespace postprocess_detail {

// Why the file at `path` is not the one `digest` describes; none when it is, or when the digest
// names an algorithm not known here.
std::optional<std::string> FileDigestProblem(const std::string& path, const std::string& digest);

} // namespace postprocess_detail
