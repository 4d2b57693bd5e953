/*
 * Pulls the human-readable message out of an XML error answer by plain text search, without an XML
 * parser. FileHead reads a bounded start of a file, and ExceptionTextOf works on such text: it
 * finds the first ExceptionText element, cuts its content at the next tag, decodes entities, folds
 * blanks and limits the length. Nothing is kept between calls.
 */
#include "postprocess/ServiceException.h"

#include <cstdlib>
#include <fstream>

namespace postprocess {

namespace {

// Counted in bytes of UTF-8, not in characters.
constexpr std::size_t kMaxMessage = 300;

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Where the content of the first <ExceptionText ...> or <prefix:ExceptionText ...> starts, and
// whether the element is empty (<ExceptionText/>); npos when there is none.
std::size_t ContentStart(std::string_view xml, bool& empty) {
    constexpr std::string_view kName = "ExceptionText";
    for (std::size_t at = xml.find(kName); at != std::string_view::npos;
         at = xml.find(kName, at + 1)) {
        // Walks back from the name over an optional prefix to the character that must be '<'. In
        // "</ows:ExceptionText>" the walk stops at '/', so a closing tag is passed over.
        std::size_t open = at;
        while (open > 0 && IsNameChar(xml[open - 1]))
            --open;
        if (open > 0 && xml[open - 1] == ':') {
            --open;
            while (open > 0 && IsNameChar(xml[open - 1]))
                --open;
        }
        const std::size_t after = at + kName.size();
        if (open == 0 || xml[open - 1] != '<' || after >= xml.size() ||
            (xml[after] != '>' && xml[after] != '/' && xml[after] != ' ' && xml[after] != '\t' &&
             xml[after] != '\r' && xml[after] != '\n'))
            continue; // a closing tag, a longer name or text that mentions the name
        // Skips any attributes. A tag cut off before its '>' counts as no element.
        const std::size_t close = xml.find('>', after);
        if (close == std::string_view::npos)
            return std::string_view::npos;
        empty = xml[close - 1] == '/';
        return close + 1;
    }
    return std::string_view::npos;
}

// Appends the UTF-8 bytes of `code`.
void AppendUtf8(std::string& out, unsigned long code) {
    // For example 233 (0xE9) takes the two-byte branch and becomes 0xC3 0xA9. The caller keeps
    // codes within 1 to 0x10FFFF, so four bytes suffice.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// `text` with &lt; &gt; &amp; &quot; &apos; and &#N; / &#xH; decoded; anything else is kept
// as it stands.
std::string Decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        // The longest code point references, such as "&#1114111;", have their ';' 9 places after
        // the '&'. The limit keeps a bare '&' from pairing with a distant ';'.
        if (end == std::string_view::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string name(text.substr(i + 1, end - i - 1));
        const struct {
            const char* name;
            char c;
        } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool done = false;
        for (const auto& entity : kNamed)
            if (name == entity.name) {
                out += entity.c;
                done = true;
            }
        if (!done && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const char* digits = name.c_str() + (hex ? 2 : 1);
            char* stop = nullptr;
            const unsigned long code = std::strtoul(digits, &stop, hex ? 16 : 10);
            // The whole name must be used up as digits; otherwise the '&' is copied and the rest
            // follows as ordinary text.
            if (*digits && stop && *stop == '\0' && code > 0 && code <= 0x10FFFF) {
                AppendUtf8(out, code);
                done = true;
            }
        }
        // Jumping past the ';' means decoded output is not decoded again: "&amp;lt;" gives "&lt;",
        // not "<".
        if (done)
            i = end;
        else
            out += text[i];
    }
    return out;
}

} // namespace

// nullopt means no such element was found; an element without text gives an empty string instead.
std::optional<std::string> ExceptionTextOf(std::string_view xml) {
    bool empty = false;
    const std::size_t start = ContentStart(xml, empty);
    if (start == std::string_view::npos)
        return std::nullopt;
    std::string_view raw = empty ? std::string_view() : xml.substr(start);
    // Cut before decoding, so an encoded "&lt;" in the message does not end it. Without a further
    // '<', as in a truncated head, the rest of the text is taken.
    raw = raw.substr(0, raw.find('<'));
    std::string folded;
    for (char c : Decoded(raw)) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        // Drops leading blanks and all but the first of a run, so " a \n b " becomes "a b " here
        // and loses its last space below.
        if (blank && (folded.empty() || folded.back() == ' '))
            continue;
        folded += blank ? ' ' : c;
    }
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    if (folded.size() > kMaxMessage) {
        folded.resize(kMaxMessage);
        // Never end inside a UTF-8 sequence.
        while (!folded.empty() && (static_cast<unsigned char>(folded.back()) & 0xC0) == 0x80)
            folded.pop_back();
        // What remains at the end may be the lead byte of the sequence just stripped, so it goes
        // too, even if that character was complete.
        if (!folded.empty() && (static_cast<unsigned char>(folded.back()) & 0x80))
            folded.pop_back();
    }
    return folded;
}

std::string FileHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(kExceptionHeadBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(kExceptionHeadBytes));
    // Shrinks to the bytes really read; a file that cannot be opened gives an empty string.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace postprocess
