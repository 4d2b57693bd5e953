/*
 * Settles which source text a product uses and checks that text as an https URL. The checks end in
 * UrlProblem, which stops at the first fault and returns the end of a sentence; CheckSourcePrefix
 * and CheckSourceSetting put the setting's name before it and the advice after it. A query is
 * accepted only when the product allows a coverage service and the source's path ends in "/wcs";
 * other sources are held to the stricter prefix form.
 */
#include "planning/TileSources.h"

#include "planning/Products.h"

#include <cctype>
#include <string_view>

namespace planning {

namespace {

bool IsAlnum(char c) {
    // isalnum is undefined for negative values other than EOF, which a plain char above 0x7F may
    // have, hence the cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A DNS name (letters, digits and hyphens in dot-separated labels, no label starting or ending
// with a hyphen) or a dotted IPv4 address, which has the same shape.
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t labelStart = 0;
    // The <= gives a trailing dot one more round: for "a." labelStart reaches 2, the size, the
    // label is empty and the host is refused.
    while (labelStart <= host.size()) {
        std::size_t dot = host.find('.', labelStart);
        if (dot == std::string_view::npos)
            dot = host.size();
        const std::string_view label = host.substr(labelStart, dot - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsAlnum(c) && c != '-')
                return false;
        labelStart = dot + 1;
    }
    return true;
}

bool IsBracketedIpv6(std::string_view host) {
    // Four characters is the length of "[::]", the shortest bracketed address. Past that only the
    // character set is looked at, not the grouping.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']')
        return false;
    for (char c : host.substr(1, host.size() - 2))
        if (!IsHex(c) && c != ':' && c != '.')
            return false;
    return true;
}

bool IsPort(std::string_view port) {
    // Five digits keep value at 99999 or less, so it cannot overflow before the range test.
    // Leading zeros count as digits: "00080" is port 80.
    if (port.empty() || port.size() > 5)
        return false;
    long value = 0;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Characters a path may hold as they are: RFC 3986's unreserved and sub-delimiters, ':' and
// '@', and "%" when two hex digits follow. '?' and '#' are not among them.
bool IsPath(std::string_view path) {
    static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@/";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "%4" i + 2 equals the size, so it is
            // refused before path[i + 2] is read.
            if (i + 2 >= path.size() || !IsHex(path[i + 1]) || !IsHex(path[i + 2]))
                return false;
            i += 2;
        } else if (!IsAlnum(c) && kAllowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool StartsWithHttps(std::string_view text) {
    static constexpr std::string_view kScheme = "https://";
    if (text.size() < kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i])
            return false;
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A query may hold what a path holds, and "?" and "/" besides; never a fragment.
bool IsQuery(std::string_view query) {
    // A '%' goes to IsPath with the two characters after it, so that the escape is judged whole:
    // "a%20b" tests "a", "%20", "2", "0", "b". Near the end substr yields a shorter piece, which
    // IsPath refuses. An empty query passes.
    for (std::size_t i = 0; i < query.size(); ++i)
        if (query[i] != '?' && !IsPath(query.substr(i, query[i] == '%' ? 3 : 1)))
            return false;
    return true;
}

// The scheme, authority and path checks shared by both forms of a source; `path` is what
// follows the authority, query excluded.
std::optional<std::string> UrlProblem(std::string_view text, bool coverageService) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return "holds a blank, a control character or a character outside ASCII";
    }
    if (!StartsWithHttps(text))
        return "must begin with https://";
    std::string_view rest = text.substr(8);
    std::string_view query;
    if (coverageService) {
        if (rest.find('#') != std::string_view::npos)
            return "must not hold a fragment (#)";
        // The query is cut off before the authority is looked for, so a '/' or '@' inside it is
        // not taken for part of the host or path.
        const std::size_t mark = rest.find('?');
        if (mark != std::string_view::npos) {
            query = rest.substr(mark + 1);
            rest = rest.substr(0, mark);
        }
    } else if (rest.find_first_of("?#") != std::string_view::npos) {
        return "must not hold a query (?) or a fragment (#)";
    }
    // Without a slash, npos makes the whole rest the authority; the missing path is refused
    // further down.
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (authority.find('@') != std::string_view::npos)
        return "must not hold a user name or password";
    if (authority.empty())
        return "names no host";

    std::string_view host = authority;
    // Only a colon after the closing bracket starts a port. In "[::1]:8443" the bracket is at 4
    // and the last colon at 5, so the port is "8443"; in "[::1]" the last colon is at 2 and
    // belongs to the address. A colon with nothing after it is refused, as IsPort takes no empty
    // text.
    const std::size_t closing = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
        host = authority.substr(0, colon);
        if (!IsPort(authority.substr(colon + 1)))
            return "has a port that is not a number from 1 to 65535";
    }
    if (!IsHostName(host) && !IsBracketedIpv6(host))
        return "names no valid host name or address";

    // A prefix has the rest of the tile's URL appended directly, so it needs the closing slash; a
    // coverage service is exempt.
    if (!coverageService && (slash == std::string_view::npos || rest.back() != '/'))
        return "must end with /";
    // The npos test must come first, because substr throws when it starts past the end.
    if (slash == std::string_view::npos || !IsPath(rest.substr(slash)))
        return "holds characters that cannot stand in a URL path";
    if (!IsQuery(query))
        return "holds characters that cannot stand in a URL query";
    return std::nullopt;
}

} // namespace

const char* SourceSettingName(DataType type) {
    return ProductOf(type).sourceSetting;
}

const char* SourceDefault(DataType type) {
    return ProductOf(type).sourceDefault;
}

std::string EffectiveSource(DataType type, const std::string& stored) {
    std::string source = stored.empty() ? SourceDefault(type) : stored;
    // One setting serves both resolutions; the 90 m tiles lie in a bucket of their own name.
    static constexpr std::string_view kGlo30Bucket = "copernicus-dem-30m";
    // Only the first occurrence is replaced, and a source without the GLO-30 bucket's name is used
    // unchanged for GLO-90 too.
    if (type == Cop90)
        if (const std::size_t at = source.find(kGlo30Bucket); at != std::string::npos)
            source.replace(at, kGlo30Bucket.size(), "copernicus-dem-90m");
    return source;
}

std::optional<std::string> CheckSourcePrefix(const std::string& settingName,
                                             const std::string& prefix) {
    if (prefix.empty())
        return "The \"" + settingName + "\" setting is empty. Enter a source in Settings.";
    if (auto problem = SourcePrefixProblem(prefix))
        return "The \"" + settingName + "\" setting " + *problem + ". Correct it in Settings.";
    return std::nullopt;
}

std::optional<std::string> SourcePrefixProblem(const std::string& text) {
    return UrlProblem(text, false);
}

bool IsCoverageService(const std::string& source) {
    // With neither '?' nor '#' the find gives npos and the whole source is the path. "/WCS" counts
    // as well, but "/wcs/" does not.
    const std::string_view path = std::string_view(source).substr(0, source.find_first_of("?#"));
    return path.size() >= 4 && EqualsIgnoringCase(path.substr(path.size() - 4), "/wcs");
}

std::optional<std::string> SourceProblem(DataType type, const std::string& source) {
    // For a product without coverage services a "/wcs" source goes on to the prefix check, which
    // refuses it.
    if (ProductOf(type).coverageService && IsCoverageService(source))
        return UrlProblem(source, true);
    return SourcePrefixProblem(source);
}

std::optional<std::string> CheckSourceSetting(const std::string& settingName,
                                              const std::string& source) {
    // SourceProblem expects text, so an empty source is reported here, before the products are
    // searched.
    if (source.empty())
        return CheckSourcePrefix(settingName, source);
    // The caller gives only a setting name, so the product that brings the coverage service rule
    // is found by that name. Other names get the plain prefix check.
    for (const Product& product : Products()) {
        if (product.coverageService && settingName == product.sourceSetting) {
            if (auto problem = SourceProblem(product.type, source))
                return "The \"" + settingName + "\" setting " + *problem +
                       ". Correct it in Settings.";
            return std::nullopt;
        }
    }
    return CheckSourcePrefix(settingName, source);
}

std::optional<std::string> CheckSource(DataType type, const std::string& prefix) {
    // Names the product; CheckSourceSetting would name the setting instead.
    if (prefix.empty())
        return "No source is set for " + std::string(ProductOf(type).label) +
               " tiles. Enter one in Settings.";
    return CheckSourceSetting(SourceSettingName(type), prefix);
}

} // namespace planning
