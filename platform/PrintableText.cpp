/*
 * Escapes outside text for display and masks the password of a proxy. PrintableText walks the
 * bytes and copies well-formed UTF-8, writing control characters and stray bytes as escapes.
 * MaskedProxy and WithoutProxyPassword share one reading of where the user part lies, the first to
 * mask the proxy text itself, the second to mask that part inside another text.
 */
#include "platform/PrintableText.h"

#include <cstdio>

namespace platform {

namespace {

// The length of the well-formed UTF-8 sequence at `i` (no overlong form, no surrogate, nothing
// past U+10FFFF), 0 when the byte there starts none.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would spell a character that fits in two bytes; after ED
        // one above 9F would spell a surrogate. The four-byte case narrows its range likewise.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The length test comes first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read.
    if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string PrintableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escaped[8];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else if (c < 0x80) {
            shown += static_cast<char>(c);
        } else if (const std::size_t length = Utf8SequenceAt(text, i); length == 0) {
            // Not UTF-8: a terminal would take the byte as part of a sequence of its own.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X",
                          static_cast<unsigned char>(text[i + 1]));
            shown += escaped;
            ++i;
        } else {
            shown.append(text.substr(i, length));
            i += length - 1;
        }
    }
    return shown;
}

namespace {

// Where the user part of a proxy text lies: after "scheme://" and before the last "@".
struct UserPart {
    std::size_t start = 0;
    std::size_t at = std::string_view::npos;
};

UserPart FindUserPart(std::string_view proxy) {
    UserPart part;
    const std::size_t scheme = proxy.find("://");
    part.start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The last "@" counts, so a password may hold one itself: in "user:p@ss@host" the host follows
    // the second.
    part.at = proxy.rfind('@');
    if (part.at != std::string_view::npos && part.at < part.start)
        part.at = std::string_view::npos;
    return part;
}

} // namespace

std::string MaskedProxy(std::string_view proxy) {
    const UserPart part = FindUserPart(proxy);
    if (part.at == std::string_view::npos)
        return std::string(proxy);
    const std::size_t colon = proxy.find(':', part.start);
    // A colon behind the "@" belongs to the port: "user@host:8080" has no password and stays
    // whole.
    if (colon == std::string_view::npos || colon > part.at)
        return std::string(proxy);
    return std::string(proxy.substr(0, colon + 1)) + "***" + std::string(proxy.substr(part.at));
}

std::string WithoutProxyPassword(std::string text, std::string_view proxy) {
    const UserPart part = FindUserPart(proxy);
    if (part.at == std::string_view::npos)
        return text;
    const std::string secret(proxy.substr(part.start, part.at + 1 - part.start));
    const std::size_t colon = secret.find(':');
    if (colon == std::string::npos)
        return text;
    const std::string hidden = secret.substr(0, colon + 1) + "***@";
    // The search goes on behind the replacement; starting again at the same place would never end
    // for a password that is itself "***".
    for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos; at += hidden.size())
        text.replace(at, secret.size(), hidden);
    return text;
}

} // namespace platform
