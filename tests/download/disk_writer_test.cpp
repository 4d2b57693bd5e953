// The writer thread: bytes reach each stream's file whole and in order, however they were cut
// and interleaved, and a failed write fails its stream and only its stream.

#include "download/DiskWriter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

using namespace download;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

TEST(DiskWriter, InterleavedStreamsReachTheirFilesWholeAndInOrder) {
    testing_support::Sandbox sandbox;
    // A small queue, so that the writer is often behind and the UI side waits for it.
    DiskWriter writer(3 * DiskWriter::BlockSize);
    const std::string a = Pattern(5 * DiskWriter::BlockSize + 12345, 1);
    const std::string b = Pattern(3 * DiskWriter::BlockSize / 2, 2);
    std::FILE* fileA = std::fopen("a.bin", "wb");
    std::FILE* fileB = std::fopen("b.bin", "wb");
    WriterStream streamA, streamB;
    writer.Open(streamA, fileA);
    writer.Open(streamB, fileB);
    // Cut into the odd sizes libcurl hands over, the two streams taking turns.
    std::size_t atA = 0, atB = 0;
    for (std::size_t piece = 1; atA < a.size() || atB < b.size(); piece = piece * 7 % 65521 + 1) {
        const std::size_t nA = std::min(piece, a.size() - atA);
        const std::size_t nB = std::min(piece / 2 + 1, b.size() - atB);
        ASSERT_TRUE(writer.Write(streamA, a.data() + atA, nA));
        ASSERT_TRUE(writer.Write(streamB, b.data() + atB, nB));
        atA += nA;
        atB += nB;
    }
    EXPECT_EQ(writer.Finish(streamA), 0);
    EXPECT_EQ(writer.Finish(streamB), 0);
    std::fclose(fileA);
    std::fclose(fileB);
    EXPECT_TRUE(ReadAll("a.bin") == a);
    EXPECT_TRUE(ReadAll("b.bin") == b);
}

// A fetch of many tiles keeps one stream per tile to its end: a finished stream must give its
// buffer back, or memory grows by a block a tile. Whether it ended on a whole block, with bytes
// pending or with nothing written since its last block, it holds nothing.
TEST(DiskWriter, AFinishedStreamHoldsNoBuffer) {
    testing_support::Sandbox sandbox;
    DiskWriter writer;
    const std::string data = Pattern(2 * DiskWriter::BlockSize, 4);
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, DiskWriter::BlockSize, DiskWriter::BlockSize + 7}) {
        std::FILE* file = std::fopen("s.bin", "wb");
        WriterStream stream;
        writer.Open(stream, file);
        for (std::size_t at = 0; at < size; at += 16384)
            ASSERT_TRUE(
                writer.Write(stream, data.data() + at, std::min<std::size_t>(16384, size - at)));
        EXPECT_EQ(writer.Finish(stream), 0);
        EXPECT_EQ(stream.HeldBytes(), 0u) << size << " bytes";
        std::fclose(file);
        EXPECT_EQ(ReadAll("s.bin").size(), size);
    }
}

// The transfer loop closes a download once its last block is in, without waiting on the
// network thread: the writer must say so, or the loop sleeps its whole wait each tile.
TEST(DiskWriter, AFlushedStreamTellsWhenItsLastBlockIsIn) {
    testing_support::Sandbox sandbox;
    std::mutex mutex;
    std::condition_variable told;
    int drained = 0;
    DiskWriter writer(DiskWriter::DefaultQueueLimit, [&] {
        std::lock_guard lock(mutex);
        ++drained;
        told.notify_all();
    });
    const std::string data = Pattern(5 * DiskWriter::BlockSize / 2, 5);
    std::FILE* file = std::fopen("f.bin", "wb");
    WriterStream stream;
    writer.Open(stream, file);
    for (std::size_t at = 0; at < data.size(); at += 16384)
        ASSERT_TRUE(
            writer.Write(stream, data.data() + at, std::min<std::size_t>(16384, data.size() - at)));
    writer.Flush(stream);
    EXPECT_EQ(stream.HeldBytes(), 0u);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(30), [&] { return drained == 1; }));
    }
    EXPECT_TRUE(writer.Drained(stream));
    EXPECT_EQ(writer.Finish(stream), 0);
    std::fclose(file);
    EXPECT_TRUE(ReadAll("f.bin") == data);
}

TEST(DiskWriter, AFullDiskFailsItsStreamAndNoOther) {
    testing_support::Sandbox sandbox;
    DiskWriter writer;
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    std::FILE* fine = std::fopen("fine.bin", "wb");
    WriterStream fullStream, fineStream;
    writer.Open(fullStream, full);
    writer.Open(fineStream, fine);
    const std::string block = Pattern(DiskWriter::BlockSize, 3);
    for (int i = 0; i < 3; ++i) {
        (void)writer.Write(fullStream, block.data(), block.size());
        ASSERT_TRUE(writer.Write(fineStream, block.data(), block.size()));
    }
    EXPECT_EQ(writer.Finish(fullStream), ENOSPC);
    EXPECT_EQ(writer.Error(fullStream), ENOSPC);
    EXPECT_FALSE(writer.Write(fullStream, "x", 1));
    EXPECT_EQ(writer.Finish(fineStream), 0);
    std::fclose(full);
    std::fclose(fine);
    EXPECT_EQ(ReadAll("fine.bin").size(), 3 * block.size());
}

} // namespace
