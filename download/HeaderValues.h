#pragma once
// The values of the response headers a transfer acts on, read from whatever a server sends:
// every parser here takes any bytes, never throws and says "not there" for what it cannot read,
// so an odd header can neither crash a fetch nor make a wrong body look right.

#include <cstdint>
#include <string>
#include <string_view>

namespace download {

// "bytes 100-199/200": first 100, last 199, total 200. A value that is not a byte range of a
// known or unknown ("*") total, or whose last byte lies before its first or past the total,
// gives first = last = -1; total is -1 when not said.
struct ContentRange {
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t total = -1;
};
ContentRange ParseContentRange(std::string_view value);

// A Content-Length: its decimal digits, nothing else; -1 for anything else or too large.
std::int64_t ParseContentLength(std::string_view value);

// An ETag or Last-Modified as a validator to store and send back in If-Range: the value as
// sent, or empty (no validator) when it is too long or holds a control character, which no
// header line may carry back.
std::string ValidatorValue(std::string_view value);

// The validator an If-Range may carry, from a response's ETag and Last-Modified: a strong ETag,
// else the date; a weak ETag (W/"...") never matches a range request.
std::string RangeValidator(const std::string& etag, const std::string& lastModified);

// The status of a status line ("HTTP/1.1 206 Partial Content": 206); 0 when it has none.
long ParseStatusLine(std::string_view line);

// `text` without the blanks and line ends around it.
std::string_view TrimmedHeaderValue(std::string_view text);

// Case-blind comparisons of header names and prefixes.
bool StartsWithNoCase(std::string_view text, std::string_view start);
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace download
