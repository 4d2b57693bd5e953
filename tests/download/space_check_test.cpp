// What a fetch needs on disk at its peak: every result, and only the downloads that can exist
// together (five transfers and ten workers), the largest first.

#include "download/SpaceCheck.h"

#include <gtest/gtest.h>

using namespace download;

namespace {

// Only the two fields the sum depends on are set: the data type decides the size of the result,
// the estimate is the size of the download.
void Add(std::deque<TileJob>& jobs, DataType type, std::int64_t estimate) {
    planning::PlannedTile tile;
    tile.dataType = type;
    tile.estimate = estimate;
    jobs.emplace_back(tile);
}

TEST(SpaceCheck, CountsEveryResultAndTheFifteenLargestDownloads) {
    std::deque<TileJob> jobs;
    EXPECT_EQ(BytesNeeded(jobs), 0);
    for (int i = 0; i < 3; ++i)
        Add(jobs, Srtm1, 10);
    // With fewer than fifteen jobs every download counts, here 3 * 10 bytes.
    EXPECT_EQ(BytesNeeded(jobs), 3 * ResultBytes(Srtm1) + 30);
    // Estimates from 1 000 to 20 000 join the three of 10. The fifteen largest add up to 195 000;
    // the five smallest of the new ones and the three old ones drop out, while all 23 results
    // still count.
    for (int i = 1; i <= 20; ++i)
        Add(jobs, Ned1, 1000 * i);
    // 20 000 down to 6 000: the fifteen largest of the twenty-three.
    EXPECT_EQ(BytesNeeded(jobs),
              3 * ResultBytes(Srtm1) + 20 * ResultBytes(Ned1) + 1000 * (6 + 20) * 15 / 2);
}

TEST(SpaceCheck, NamesTheDirectoryAndBothFiguresWhenItIsTooSmall) {
    EXPECT_EQ(SpaceProblem(".", 0), std::nullopt);
    // 2^62 bytes is more than a real disk has free. Divided by 1 000 000 it gives the figure in
    // the text, so a MB here is decimal.
    const auto problem = SpaceProblem("/", std::int64_t{1} << 62);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->rfind("The output directory / has ", 0), 0u) << *problem;
    EXPECT_NE(problem->find("this fetch needs about 4611686018427.4 MB"), std::string::npos)
        << *problem;
}

} // namespace

namespace {

// The same figure for every path, so the limit can be tested to the byte.
std::optional<std::int64_t> TenMegabytes(const std::string&) {
    return 10'000'000;
}
std::optional<std::int64_t> Unreadable(const std::string&) {
    return std::nullopt;
}

TEST(SpaceCheck, ReadsTheFreeBytesFromTheSourceTestsSet) {
    const FreeBytesSource previous = SetFreeBytesSource(TenMegabytes);
    // A need equal to the free space still fits; one byte more is refused.
    EXPECT_EQ(SpaceProblem("/out", 10'000'000), std::nullopt);
    const auto problem = SpaceProblem("/out", 10'000'001);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->rfind("The output directory /out has 10.0 MB free, but ", 0), 0u)
        << *problem;
    SetFreeBytesSource(Unreadable);
    EXPECT_EQ(SpaceProblem("/out", std::int64_t{1} << 62), std::nullopt)
        << "free space that cannot be read refuses nothing";
    // The source stays in place until it is replaced, so the earlier one goes back for the tests
    // that follow. The call returns the one it replaces.
    EXPECT_EQ(SetFreeBytesSource(previous), Unreadable);
}

} // namespace
