// The header values a transfer acts on, as odd servers send them: nothing throws, and what
// cannot be read is "not there" rather than a number that would misplace a body.

#include "download/HeaderValues.h"

#include <gtest/gtest.h>

using namespace download;

namespace {

// An empty range in a case stands for a default ContentRange, the result for a value that cannot
// be read.
struct RangeCase {
    const char* value;
    ContentRange range;
};

class ContentRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ContentRangeTest, ReadsOnlyAWholeByteRange) {
    const ContentRange range = ParseContentRange(GetParam().value);
    EXPECT_EQ(range.first, GetParam().range.first) << GetParam().value;
    EXPECT_EQ(range.last, GetParam().range.last) << GetParam().value;
    EXPECT_EQ(range.total, GetParam().range.total) << GetParam().value;
}

// The first rows are the accepted forms: the unit in either case, spaces around the value, and a
// star as total, which gives -1 because the size is unknown. The last byte is inclusive, so 0-0/1
// is a full one-byte file, while 0-10/10 would need eleven bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentRangeTest,
    ::testing::Values(RangeCase{"bytes 100-199/200", {100, 199, 200}},
                      RangeCase{"BYTES 0-0/1", {0, 0, 1}}, RangeCase{" bytes 5-9/* ", {5, 9, -1}},
                      RangeCase{"bytes 3226388-3227387/6452777", {3226388, 3227387, 6452777}},
                      RangeCase{"", {}}, RangeCase{"bytes", {}}, RangeCase{"bytes ", {}},
                      RangeCase{"bytes -", {}}, RangeCase{"bytes 5-", {}},
                      RangeCase{"bytes 5-9", {}}, RangeCase{"bytes 5-9/", {}},
                      RangeCase{"bytes 9-5/10", {}},                   // ends before it starts
                      RangeCase{"bytes 0-10/10", {}},                  // past the total
                      RangeCase{"bytes 0-9/10x", {}},                  // trailing text
                      RangeCase{"bytes */1000", {}},                   // a 416's unsatisfied
                      RangeCase{"bytes -5-9/10", {}},                  // a sign
                      RangeCase{"bytes 0x10-0x20/0x30", {}},           // hexadecimal
                      RangeCase{"bytes 99999999999999999999-1/2", {}}, // too large
                      RangeCase{"items 0-9/10", {}}));

// Unreadable lengths are -1 and not 0, since 0 is a real length for an empty body.
struct LengthCase {
    const char* value;
    std::int64_t length;
};

class ContentLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ContentLengthTest, ReadsOnlyDecimalDigits) {
    EXPECT_EQ(ParseContentLength(GetParam().value), GetParam().length) << GetParam().value;
}

// Whitespace and the line end around the digits are dropped, but a sign, a list, a hexadecimal or
// an exponent form makes the whole value unreadable. The 18-digit row must come through exactly;
// the 20-digit one exceeds 64 bits and gives -1 instead of a wrapped number.
INSTANTIATE_TEST_SUITE_P(Values, ContentLengthTest,
                         ::testing::Values(LengthCase{"0", 0}, LengthCase{" 1234\r\n", 1234},
                                           LengthCase{"", -1}, LengthCase{"\r\n", -1},
                                           LengthCase{"-1", -1}, LengthCase{"+5", -1},
                                           LengthCase{"12, 12", -1}, LengthCase{"0x10", -1},
                                           LengthCase{"1e9", -1},
                                           LengthCase{"922337203685477580", 922337203685477580},
                                           LengthCase{"99999999999999999999", -1}));

// The quotes belong to the value and are kept, while the whitespace around it goes. A dropped
// value comes back as an empty string, the same as a missing one.
TEST(ValidatorValue, KeepsAPrintableValueAndDropsOneThatCannotBeSentBack) {
    EXPECT_EQ(ValidatorValue(" \"abc-1\" \r\n"), "\"abc-1\"");
    EXPECT_EQ(ValidatorValue("Sun, 06 Nov 1994 08:49:37 GMT"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ValidatorValue(""), "");
    EXPECT_EQ(ValidatorValue("\"a\x1b[2Jb\""), "");
    // The explicit length of 5 carries the null byte into the call; built from the literal alone,
    // the view would end before it after two characters.
    EXPECT_EQ(ValidatorValue(std::string_view("\"a\0b\"", 5)), "");
    // Length is a ground for dropping too: these 2000 characters are all printable.
    EXPECT_EQ(ValidatorValue(std::string(2000, 'x')), "");
}

// Exactly three digits count, so 20 and 2000 both give 0, the result for no status. The text after
// the number is optional, and the overlong negative number must give 0 without throwing.
TEST(StatusLine, ReadsThreeDigitsAfterTheVersion) {
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 206 Partial Content"), 206);
    EXPECT_EQ(ParseStatusLine("HTTP/2 200"), 200);
    EXPECT_EQ(ParseStatusLine("HTTP/1.1"), 0);
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 "), 0);
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 20"), 0);
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 2000"), 0);
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 -99999999999999999999"), 0);
}

} // namespace
