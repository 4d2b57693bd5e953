// Texts from servers shown to a person: control characters escaped, other UTF-8 kept; a proxy's
// password never shown.

#include "platform/PrintableText.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableText, EscapesControlCharactersAndKeepsOtherText) {
    const struct {
        std::string_view text;
        const char* shown;
    } cases[] = {
        {"text/html", "text/html"},
        {"text/html\x1b[2J\x1b]0;owned\x07", "text/html\\x1B[2J\\x1B]0;owned\\x07"},
        {"a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
        {std::string_view("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7F"},
        {"\xc2\x9b"
         "31m",
         "\\u009B31m"}, // the one-character CSI of UTF-8
        {"\xc2\xa9 DLR, Z\xc3\xbcrich", "\xc2\xa9 DLR, Z\xc3\xbcrich"},
        // Bytes that are no UTF-8: a byte-order mark of UTF-16, a lone continuation byte, a
        // sequence cut off, an overlong slash, a surrogate.
        {"\xff\xfe"
         "ok",
         "\\xFF\\xFEok"},
        {"a\x80z", "a\\x80z"},
        {"Z\xc3", "Z\\xC3"},
        {"\xc0\xaf", "\\xC0\\xAF"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"\xf0\x9f\x97\xba map", "\xf0\x9f\x97\xba map"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PrintableText(c.text), c.shown);
}

TEST(PrintableText, AProxyPasswordIsNeverShown) {
    EXPECT_EQ(platform::MaskedProxy("user:secret@10.0.0.1:3128"), "user:***@10.0.0.1:3128");
    EXPECT_EQ(platform::MaskedProxy("http://user:p@ss@proxy:8080"), "http://user:***@proxy:8080");
    EXPECT_EQ(platform::MaskedProxy("user@10.0.0.1:3128"), "user@10.0.0.1:3128");
    EXPECT_EQ(platform::MaskedProxy("10.0.0.1:3128"), "10.0.0.1:3128");
    EXPECT_EQ(platform::WithoutProxyPassword("via user:secret@10.0.0.1 and user:secret@10.0.0.1",
                                             "user:secret@10.0.0.1:3128"),
              "via user:***@10.0.0.1 and user:***@10.0.0.1");
    // A password that is an everyday word stays where it is not the proxy's.
    EXPECT_EQ(platform::WithoutProxyPassword("the connection was reset", "u:the@h:1"),
              "the connection was reset");
}

} // namespace
