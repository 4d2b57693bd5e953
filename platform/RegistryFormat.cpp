/*
 * Translates between the store in memory and its text: "[key]" lines, each followed by
 * "name=value" lines. Escape and Unescape are the two halves of one notation, so a new escape has
 * to be added to both. Parsing does not stop at a damaged line; it records the line's number and
 * goes on. Comment lines are not kept in the store, so they are lost when it is written back.
 */
#include "platform/RegistryFormat.h"

#include <cctype>
#include <cstdio>

namespace platform::detail {
namespace {

std::string Escape(const std::string& text, bool isName) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            // In names "=" and the brackets are escaped as well, "=" becoming \x3D, since they
            // would otherwise end the name or look like a key line. Bytes from 0x80 up pass
            // through, which leaves UTF-8 readable.
            if (c < 0x20 || c == 0x7F || (isName && (c == '=' || c == '[' || c == ']'))) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// The caller has checked that `c` is a hex digit; "d" gives 'D' - 'A' + 10 = 13.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// On failure `out` holds the part decoded so far, so callers must not use it.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end has nothing to escape.
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x': {
            // Two digits must follow the "x": \x3D gives 3 * 16 + 13 = 61, which is "=".
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return false;
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace

ParsedStore ParseStore(std::string_view content) {
    ParsedStore parsed;
    std::map<std::string, std::string>* section = nullptr;
    std::size_t lineNumber = 0;
    while (!content.empty()) {
        const auto end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        // Blank and comment lines count too, so the numbers match what an editor shows.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        const auto bad = [&] { parsed.badLines.push_back(lineNumber); };
        // The writer spells a zero byte as \0, so a raw one means damage.
        if (line.find('\0') != std::string_view::npos) {
            bad();
            continue;
        }
        if (line.front() == '[') {
            std::string key;
            // A lone "[" fails the first test, before size() - 2 could wrap around.
            if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), key)) {
                bad();
                // Without this, the values under a damaged key line would land in the key before
                // it; now each is reported as bad.
                section = nullptr;
                continue;
            }
            // A key that appears twice is merged, and a repeated name keeps its last value.
            section = &parsed.store[key];
            continue;
        }
        // A name escapes its '=', so the first one ends it.
        const auto equals = line.find('=');
        std::string name, value;
        if (!section || equals == std::string_view::npos ||
            !Unescape(line.substr(0, equals), name) || !Unescape(line.substr(equals + 1), value)) {
            bad();
            continue;
        }
        (*section)[name] = value;
    }
    return parsed;
}

std::string SerializeStore(const Store& store) {
    std::string out =
        "# Kestrune settings. Written by the program; edit only while it is closed.\n";
    for (const auto& [key, values] : store) {
        // A key without values still gets its line, so a key that was only created survives a
        // reload.
        out += '[';
        out += Escape(key, true);
        out += "]\n";
        for (const auto& [name, value] : values)
            out += Escape(name, true) + "=" + Escape(value, false) + "\n";
    }
    return out;
}

} // namespace platform::detail
