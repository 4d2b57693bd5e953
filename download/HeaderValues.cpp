/*
 * Reads single HTTP header values and status lines into numbers and strings, without keeping
 * state. The parsers work on views, trimming blanks and taking pieces off the front, and whatever
 * is left over makes a number or range invalid. Malformed input throws nothing: it comes back as
 * -1, 0, an empty string or a default ContentRange, which callers have to check.
 */
#include "download/HeaderValues.h"

#include <algorithm>
#include <cctype>

namespace download {

namespace {

// A validator is one header value; a longer one is no validator.
constexpr std::size_t MaxValidator = 1024;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits at the front of `text`, taken off it; -1 when there are none or too many.
std::int64_t TakeNumber(std::string_view& text) {
    std::int64_t number = 0;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Tested before multiplying, so number * 10 + 9 still fits. The few largest 64-bit values
        // are refused too, and a refused number leaves the text untouched.
        if (number > (INT64_MAX - 9) / 10)
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    text.remove_prefix(i);
    return i > 0 ? number : -1;
}

} // namespace

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char above 0x7f can have.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The result views the caller's text and lives no longer than it.
std::string_view TrimmedHeaderValue(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

ContentRange ParseContentRange(std::string_view value) {
    ContentRange range;
    value = TrimmedHeaderValue(value);
    if (!StartsWithNoCase(value, "bytes "))
        return range;
    value.remove_prefix(6);
    value = TrimmedHeaderValue(value);
    const std::int64_t first = TakeNumber(value);
    if (first < 0 || value.empty() || value.front() != '-')
        return range;
    value.remove_prefix(1);
    const std::int64_t last = TakeNumber(value);
    // As first is at least 0 here, this also catches the -1 of a missing last number.
    if (last < first || value.empty() || value.front() != '/')
        return range;
    value.remove_prefix(1);
    std::int64_t total = -1;
    if (value != "*") {
        total = TakeNumber(value);
        // last is inclusive, so a total of 200 allows at most 199.
        if (total < 0 || !value.empty() || last >= total)
            return range;
    }
    return {first, last, total};
}

std::int64_t ParseContentLength(std::string_view value) {
    value = TrimmedHeaderValue(value);
    const std::int64_t length = TakeNumber(value);
    // Text after the digits, as in "12, 12", makes the length unknown rather than 12.
    return value.empty() ? length : -1;
}

std::string ValidatorValue(std::string_view value) {
    value = TrimmedHeaderValue(value);
    const bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    // An overlong value is dropped whole, since a shortened validator would match nothing.
    if (control || value.size() > MaxValidator)
        return {};
    return std::string(value);
}

std::string RangeValidator(const std::string& etag, const std::string& lastModified) {
    // A W/ tag marks a weak validator, which does not promise identical bytes and so cannot join
    // two parts of a body. The date is used then, and may itself be empty.
    const bool strong = !etag.empty() && etag.rfind("W/", 0) != 0;
    return strong ? etag : lastModified;
}

long ParseStatusLine(std::string_view line) {
    if (!StartsWithNoCase(line, "HTTP/"))
        return 0;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    std::string_view rest = line.substr(space + 1);
    // Exactly three digits are taken: "HTTP/1.1 206 Partial Content" gives 206, while "HTTP/1.1
    // 2060" gives 0.
    if (rest.size() < 3 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2]) ||
        (rest.size() > 3 && IsDigit(rest[3])))
        return 0;
    return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

} // namespace download
