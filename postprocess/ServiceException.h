#pragma once
// What a coverage service says when it refuses a request: an OGC ExceptionReport, whose
// ExceptionText is the one line worth showing a user. Read by the worker (a refusal sent with
// status 200) and by the transfer's verdict (one sent with an error status).

#include <optional>
#include <string>
#include <string_view>

namespace postprocess {

// How much of a body is read to find the message: a report is far smaller, and a large body
// is no report.
inline constexpr std::size_t kExceptionHeadBytes = 16384;

// The text of the first ExceptionText element of `xml` (any namespace, any attributes), read by
// an XML parser in the encoding the document declares (ISO-8859-1 as much as UTF-8), in UTF-8,
// references decoded, blanks folded to single spaces and cut to 300 characters; nullopt when
// `xml` holds none.
std::optional<std::string> ExceptionTextOf(std::string_view xml);

// The first kExceptionHeadBytes of the file at `path` ("" when it cannot be read).
std::string FileHead(const std::string& path);

} // namespace postprocess
