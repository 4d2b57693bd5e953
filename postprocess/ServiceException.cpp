#include "postprocess/ServiceException.h"

#include "platform/Utf8Path.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <memory>

namespace postprocess {

namespace {

// Counted in bytes of UTF-8, not in characters.
constexpr std::size_t kMaxMessage = 300;

struct DocumentFree {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};

// Whether the element is an ExceptionText of any namespace; a prefix the report never bound
// stays in the name the parser gives.
bool IsExceptionText(xmlNodePtr node) {
    const char* name = reinterpret_cast<const char*>(node->name);
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, "ExceptionText") == 0;
}

// The first element named ExceptionText, in document order.
xmlNodePtr FindExceptionText(xmlNodePtr node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (IsExceptionText(node))
            return node;
        if (xmlNodePtr found = FindExceptionText(node->children))
            return found;
    }
    return nullptr;
}

// The element's own text (its character data and CDATA, in UTF-8); an entity a document
// declares for itself is never expanded, so no report can grow in the reading.
void AppendText(xmlNodePtr node, std::string& text) {
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                text += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ELEMENT_NODE) {
            AppendText(node->children, text);
        }
    }
}

} // namespace

std::optional<std::string> ExceptionTextOf(std::string_view xml) {
    // Once, before any thread parses: the parser's global tables.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    if (xml.empty() || xml.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    // The declared encoding is honoured and the text comes out in UTF-8. A body cut at the head
    // read is taken as far as it goes; nothing is fetched from the network (NONET) and nothing
    // is printed.
    const std::unique_ptr<xmlDoc, DocumentFree> document(xmlReadMemory(
        xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
        XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document)
        return std::nullopt;
    const xmlNodePtr element = FindExceptionText(xmlDocGetRootElement(document.get()));
    if (!element)
        return std::nullopt;
    std::string raw;
    AppendText(element->children, raw);
    std::string folded;
    for (char c : raw) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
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
        if (!folded.empty() && (static_cast<unsigned char>(folded.back()) & 0x80))
            folded.pop_back();
    }
    return folded;
}

std::string FileHead(const std::string& path) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    std::string text(kExceptionHeadBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(kExceptionHeadBytes));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace postprocess
