// The message a user sees when a coverage service refuses: taken from the report's
// ExceptionText however the service spells the element, with its character references decoded.

#include "postprocess/ServiceException.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Absent and empty are different answers: an element without content gives an empty string, while
// text with no complete ExceptionText tag gives nullopt. Numeric references come out as UTF-8, so
// &#233; becomes the bytes C3 A9 and &#x20AC; becomes E2 82 AC. A name that is not one of XML's
// own five entities, such as &nbsp;, stays as written.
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
        {"an unknown reference kept", "<ExceptionText>x &nbsp; y</ExceptionText>", "x &nbsp; y"},
        {"the first of two",
         "<ExceptionText>first</ExceptionText><ExceptionText>second</ExceptionText>", "first"},
        {"an empty element", "<ows:ExceptionText/>", ""},
        {"the name inside other text is no element",
         "<p>see ExceptionText</p><ows:ExceptionTextual>no</ows:ExceptionTextual>", std::nullopt},
        {"an HTML error page", "<!DOCTYPE html><html><body>Not Found</body></html>", std::nullopt},
        {"cut off before the tag ends", "<ows:ExceptionText", std::nullopt},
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
