// A tile's lock lies beside its download, whatever separators the download's name is written
// with: a name made for another folder would make every lock fail, and with it the check of
// the tile already on disk that comes after the lock.

#include "download/TileLock.h"

#include <gtest/gtest.h>

namespace {

TEST(TileLockTest, TheLockFileIsAHiddenNameBesideTheDownload) {
    const struct {
        const char* download;
        const char* lock;
    } rows[] = {
        {"t.zip", ".t.zip.lock"},
        {"out/SRTM/t.zip", "out/SRTM/.t.zip.lock"},
#ifdef _WIN32
        {R"(C:\out\t.tif)", R"(C:\out\.t.tif.lock)"},
        {R"(C:\out\COP90/t.tif)", R"(C:\out\COP90/.t.tif.lock)"},
        {R"(C:\out\SRTM\t.zip)", R"(C:\out\SRTM\.t.zip.lock)"},
#endif
    };
    for (const auto& row : rows)
        EXPECT_EQ(download::TileLock::LockName(row.download), row.lock) << row.download;
}

} // namespace
