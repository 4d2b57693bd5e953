// The message a user sees when a coverage service refuses: taken from the report's
// ExceptionText however the service spells the element, in the encoding it declares, with its
// character references decoded.

#include "postprocess/ServiceException.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ServiceExceptionTest, ExceptionTextOfAReport) {
    const struct {
        const char* what;
        std::string xml;
        std::optional<std::string> text;
    } cases[] = {
        {"OWS 2.0 with a prefix",
         "<ows:ExceptionReport><ows:Exception exceptionCode=\"NoSuchCoverage\">\n"
         "  <ows:ExceptionText>Could not find coverage 'X'</ows:ExceptionText>\n"
         "</ows:Exception></ows:ExceptionReport>",
         "Could not find coverage 'X'"},
        {"no prefix, attributes, blanks folded",
         "<ExceptionReport><Exception><ExceptionText xml:lang=\"en\">\n  Bad\n\t subset  \n"
         "</ExceptionText></Exception></ExceptionReport>",
         "Bad subset"},
        {"references decoded",
         "<ows:ExceptionText>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#233;&#x20AC;"
         "</ows:ExceptionText>",
         "a <b> & \"c\" 'd' \xC3\xA9\xE2\x82\xAC"},
        {"a reference XML does not know left out", "<ExceptionText>x &nbsp; y</ExceptionText>",
         "x y"},
        {"the first of two",
         "<ExceptionText>first</ExceptionText><ExceptionText>second</ExceptionText>", "first"},
        {"an empty element", "<ows:ExceptionText/>", ""},
        {"the name inside other text is no element",
         "<p>see ExceptionText</p><ows:ExceptionTextual>no</ows:ExceptionTextual>", std::nullopt},
        {"an HTML error page", "<!DOCTYPE html><html><body>Not Found</body></html>", std::nullopt},
        // Taken as far as it goes: an element without text.
        {"cut off before the tag ends", "<ows:ExceptionText", ""},
        // The encoding the document declares, not the bytes' guess.
        {"declared ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<ows:ExceptionReport "
         "xmlns:ows=\"http://www.opengis.net/ows/2.0\"><ows:Exception><ows:ExceptionText>"
         "Coordonn\xE9"
         "es hors de l'emprise</ows:ExceptionText></ows:Exception>"
         "</ows:ExceptionReport>",
         "Coordonn\xC3\xA9"
         "es hors de l'emprise"},
        {"CDATA", "<ExceptionText><![CDATA[a <b> c]]></ExceptionText>", "a <b> c"},
        // Entities a document declares for itself are never expanded: it cannot grow.
        {"entities of its own",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<r><ExceptionText>x&b;y</ExceptionText></r>",
         "xy"},
        {"cut off in its text", "<r><ExceptionText>Bad sub", "Bad sub"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postprocess::ExceptionTextOf(c.xml), c.text) << c.what;
}

// A two-byte character follows 299 single-byte ones, so it fills bytes 300 and 301. A plain cut at
// 300 bytes would keep C3 without A9 and leave invalid UTF-8; the whole character has to go, which
// leaves 299 bytes.
TEST(ServiceExceptionTest, ALongMessageIsCutWithinItsCharacters) {
    const std::string xml =
        "<ExceptionText>" + std::string(299, 'x') + "\xC3\xA9 and more</ExceptionText>";
    const std::optional<std::string> text = postprocess::ExceptionTextOf(xml);
    // Stops here when there is no text, because dereferencing an empty optional is undefined.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::string(299, 'x'));
}

} // namespace
