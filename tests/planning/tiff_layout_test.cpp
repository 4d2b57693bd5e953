// A TIFF on disk is whole only when every block its directories list lies within the file: the
// check reads the directories alone, in every TIFF form a tile may come in.

#include "planning/TiffLayout.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

// A TIFF made byte by byte: a chain of directories, each listing one block of `blockBytes`
// bytes that follows it.
struct TiffForm {
    bool bigEndian = false;
    bool big = false; // BigTIFF
    int directories = 1;
    std::uint32_t blockBytes = 1000;
    bool emptyLastBlock = false; // the last directory's block left out (offset and size 0)
    bool loop = false;           // the last directory points back at the first
};

class Bytes {
public:
    explicit Bytes(bool bigEndian) : m_bigEndian(bigEndian) {}
    void Put(std::uint64_t value, unsigned size) {
        for (unsigned i = 0; i < size; ++i)
            m_bytes.push_back(
                static_cast<char>((value >> (8 * (m_bigEndian ? size - 1 - i : i))) & 0xFF));
    }
    void PutText(const char* text) { m_bytes.append(text); }
    std::size_t Size() const { return m_bytes.size(); }
    std::string& Text() { return m_bytes; }

private:
    bool m_bigEndian;
    std::string m_bytes;
};

std::string MakeTiff(const TiffForm& form) {
    Bytes out(form.bigEndian);
    out.PutText(form.bigEndian ? "MM" : "II");
    const unsigned offsetSize = form.big ? 8 : 4, countSize = form.big ? 8 : 2;
    const unsigned entrySize = form.big ? 20 : 12;
    const std::uint64_t directorySize = countSize + 2 * entrySize + offsetSize;
    out.Put(form.big ? 43 : 42, 2);
    if (form.big) {
        out.Put(8, 2);
        out.Put(0, 2);
    }
    const std::uint64_t first = form.big ? 16 : 8;
    out.Put(first, offsetSize);
    for (int d = 0; d < form.directories; ++d) {
        const std::uint64_t here = out.Size();
        const std::uint64_t block = here + directorySize;
        const bool last = d + 1 == form.directories;
        const bool empty = last && form.emptyLastBlock;
        out.Put(2, countSize);
        for (const std::uint64_t tag : {273u, 279u}) {
            out.Put(tag, 2);
            out.Put(form.big ? 16 : 4, 2); // LONG8 or LONG
            out.Put(1, offsetSize);
            out.Put(empty ? 0 : tag == 273 ? block : form.blockBytes, offsetSize);
        }
        out.Put(last ? (form.loop ? first : 0) : block + form.blockBytes, offsetSize);
        if (!empty)
            out.Text().append(form.blockBytes, 'x');
    }
    return out.Text();
}

struct LayoutCase {
    const char* name;
    TiffForm form;
    std::size_t cut;     // bytes taken off the end
    const char* problem; // the start of the reason, "" none
};

class TiffLayoutTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    testing_support::Sandbox sandbox;
};

TEST_P(TiffLayoutTest, FindsEveryBlockOrSaysWhy) {
    const LayoutCase& c = GetParam();
    std::string bytes = MakeTiff(c.form);
    bytes.resize(bytes.size() - c.cut);
    std::ofstream("t.tif", std::ios::binary) << bytes;
    const std::string problem = planning::TiffLayoutProblem("t.tif");
    if (*c.problem == '\0')
        EXPECT_EQ(problem, "");
    else
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TiffLayoutTest,
    ::testing::Values(
        LayoutCase{"Whole", {}, 0, ""},
        LayoutCase{"CutShort", {}, 10, "cut short (1028 of 1038 bytes)"},
        LayoutCase{"BigEndianWhole", {.bigEndian = true}, 0, ""},
        LayoutCase{"BigEndianCutShort", {.bigEndian = true}, 1, "cut short"},
        LayoutCase{"BigTiffWhole", {.big = true}, 0, ""},
        LayoutCase{"BigTiffCutShort", {.big = true}, 1, "cut short"},
        // An overview's block past the end, the image's own all there.
        LayoutCase{"OverviewCutShort", {.directories = 3}, 1, "cut short"},
        LayoutCase{"OverviewsWhole", {.directories = 3}, 0, ""},
        LayoutCase{"ABlockLeftOutAsNodata", {.directories = 2, .emptyLastBlock = true}, 0, ""},
        // Cut inside its second directory.
        LayoutCase{"DirectoryCut",
                   {.directories = 2, .emptyLastBlock = true},
                   5,
                   "a TIFF whose directory cannot be read"},
        LayoutCase{"DirectoriesThatLoop",
                   {.directories = 2, .loop = true},
                   0,
                   "a TIFF whose directories loop"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TiffLayoutTest, WhatIsNoTiffSaysSo) {
    std::ofstream("page.tif") << "<html>busy</html>";
    EXPECT_EQ(planning::TiffLayoutProblem("page.tif"), "not a TIFF");
    EXPECT_EQ(planning::TiffLayoutProblem("missing.tif").rfind("unreadable", 0), 0u);
}

} // namespace
