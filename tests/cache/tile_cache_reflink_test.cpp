// On a file system with shared blocks a tile kept as it came reaches the project as a reflink.
// Linux's alone: the test makes a btrfs on a loop device in a mount namespace of its own, and
// asks the kernel for shared extents (FIEMAP).

#include "cache/TileCache.h"

#include "platform/SharedModule.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using cache::CacheClaim;
using cache::CacheKey;
using cache::TileCache;
using cache::Use;

namespace {

std::string Text(const fs::path& path) {
    return fixtures::ReadFileBytes(path);
}

void Put(const fs::path& path, const std::string& text) {
    fixtures::WriteFileBytes(path, text);
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
}

CacheKey Key(const std::string& name) {
    return {"ned1", "https://127.0.0.1/" + name + ".tif"};
}

fs::path BodyOf(const TileCache& store, const CacheKey& key) {
    for (const auto& item : fs::directory_iterator(store.TilesFolder()))
        if (item.path().filename().string().starts_with(TileCache::KeyName(key) + "-") &&
            item.path().extension() == ".tile")
            return item.path();
    return {};
}

// Whether the first extent of `path` shares its blocks with another file.
bool SharesBlocks(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    // The query and room for one extent after it, as the kernel fills them.
    alignas(fiemap) unsigned char buffer[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
    auto* query = reinterpret_cast<fiemap*>(buffer);
    query->fm_length = FIEMAP_MAX_OFFSET;
    query->fm_flags = FIEMAP_FLAG_SYNC;
    query->fm_extent_count = 1;
    const bool shared = ::ioctl(fd, FS_IOC_FIEMAP, query) == 0 && query->fm_mapped_extents == 1 &&
                        (query->fm_extents[0].fe_flags & FIEMAP_EXTENT_SHARED) != 0;
    ::close(fd);
    return shared;
}

// The other process of the reflink test, in the mount namespace holding the file system.
TEST(TileCacheChild, GivesAKeptTileAsAReflink) {
    const char* mount = std::getenv("KESTRUNE_TEST_REFLINK_MOUNT");
    if (!mount || !*mount)
        GTEST_SKIP() << "run by the reflink test in a mount namespace of its own";
    const fs::path root = mount;
    std::string problem;
    auto store = TileCache::Open({root / "cache", 100'000'000, 30, cache::LinkMode::Copy}, problem);
    ASSERT_TRUE(store) << problem;
    const fs::path download = root / "download.tif";
    Put(download, std::string(4 << 20, 'r'));
    CacheClaim filling = store->Claim(Key("a"));
    ASSERT_EQ(filling.Stage(download.string(), Use::Kept, {"\"r\"", ""}), std::nullopt);
    ASSERT_EQ(filling.Publish(), std::nullopt);
    filling.Release();
    CacheClaim claim = store->Claim(Key("a"));
    const fs::path kept = root / "project.tif";
    ASSERT_EQ(claim.Deliver(kept.string(), Use::Kept), std::nullopt);
    EXPECT_EQ(Text(kept), std::string(4 << 20, 'r'));
    EXPECT_NE(InodeOf(kept), InodeOf(BodyOf(*store, Key("a"))));
    EXPECT_TRUE(SharesBlocks(kept));
    EXPECT_TRUE(SharesBlocks(BodyOf(*store, Key("a"))));
}

// On a file system with shared blocks (btrfs here, on a loop device the test makes) a tile kept
// as it came reaches the project as a reflink: a file of its own that costs no copy.
TEST(TileCacheTest, OnAFileSystemWithSharedBlocksAKeptTileIsAReflink) {
    testing_support::Sandbox sandbox;
    if (std::system("command -v mkfs.btrfs >/dev/null && unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mkfs.btrfs, or no mount namespace can be made here";
    const fs::path image = sandbox.Root() / "btrfs.img", mount = sandbox.Root() / "mnt";
    fs::create_directories(mount);
    fs::resize_file((Put(image, ""), image), 200 << 20);
    if (std::system(("mkfs.btrfs -q '" + image.string() + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "mkfs.btrfs cannot make a file system here";
    const std::string command =
        "unshare -m sh -c 'mount -o loop \"" + image.string() + "\" \"" + mount.string() +
        "\" 2>/dev/null || exit 77; KESTRUNE_TEST_REFLINK_MOUNT=\"" + mount.string() + "\" \"" +
        platform::ProgramPath().string() +
        "\" --gtest_filter=TileCacheChild.GivesAKeptTileAsAReflink; status=$?; umount \"" +
        mount.string() + "\"; exit $status'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no loop device can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

} // namespace
