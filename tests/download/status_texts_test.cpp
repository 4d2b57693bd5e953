/*
 * Checks the status texts of a fetch word for word, each built from counts alone. Both tests walk
 * a table that pairs counts or calls with the expected text, so another ending needs only another
 * row.
 */
#include "download/StatusTexts.h"

#include <gtest/gtest.h>

using namespace download;

namespace {

// The counts stand in the order in which FinalText takes them, since each row is filled by
// position.
struct FinalCase {
    int downloaded, toFetch, existing;
    const char* text;
};

TEST(FinalText, FollowsTheTableOfEndings) {
    const FinalCase cases[] = {
        {0, 0, 0, "Nothing found for the area specified."},
        {0, 0, 4, "These 4 maps have already been downloaded."},
        {0, 0, 1, "These 1 maps have already been downloaded."},
        {3, 3, 2, "Downloaded map 3 of 3. 2 maps already existed... Download complete."},
        {5, 5, 0, "Downloaded map 5 of 5 ...... Download complete."},
        {64620, 64620, 0, "Downloaded map 64620 of 64620 ...... Download complete."},
        // Combinations a completed fetch does not reach have no text.
        {0, 2, 0, ""},
        {0, 2, 3, ""},
        {2, 0, 0, ""},
    };
    // The rows have no names, so a failure prints the three counts to show which one it was.
    for (const FinalCase& c : cases)
        EXPECT_EQ(FinalText(c.downloaded, c.toFetch, c.existing), c.text)
            << c.downloaded << " " << c.toFetch << " " << c.existing;
}

// Only the processing text changes to the singular at 1; the cancelled text keeps "maps" for every
// count, as does the text for existing maps above.
TEST(ProgressTexts, CountWithPlainNumbersAndOneMapInTheSingular) {
    const std::pair<std::string, std::string> cases[] = {
        {DownloadedMapText(1, 12), "Downloaded map 1 of 12"},
        {ProcessedMapText(7, 12), "Processed map 7 of 12"},
        {ProcessingCompleteText(0), "Processed 0 maps ...... Processing complete."},
        {ProcessingCompleteText(1), "Processed 1 map ...... Processing complete."},
        {ProcessingCompleteText(2), "Processed 2 maps ...... Processing complete."},
        {CanceledText(0), "Downloaded 0 maps before operation was canceled."},
        {CanceledText(1), "Downloaded 1 maps before operation was canceled."},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

} // namespace
