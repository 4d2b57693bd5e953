#include "postprocess/GridFloat.h"

#include "platform/File.h"
#include "platform/Utf8Path.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct HeaderValues {
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    double xdim = 0.0;
    double ydim = 0.0;
    double ulxmap = 0.0;
    double ulymap = 0.0;
    std::string nodataLine;
    std::string byteorderLine;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The first word of `text`; `text` is left just after it.
std::string_view TakeWord(std::string_view& text) {
    text = SkipBlanks(text);
    std::size_t length = 0;
    while (length < text.size() && !IsBlank(text[length]))
        ++length;
    const std::string_view word = text.substr(0, length);
    text.remove_prefix(length);
    return word;
}

// Reads a number at the start of `text` (after blanks, with an optional sign) the way the C
// library would, but independent of the locale: "0.5" is one half even under a locale that
// writes "0,5". A text that is not a number leaves `value` unchanged.
template <typename Number> void ReadNumber(std::string_view text, Number& value) {
    text = SkipBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    Number parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc())
        value = parsed;
}

// printf's %.12g in the "C" locale.
std::string FormatReal(double value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    return std::string(text, result.ptr);
}

void ReadLine(std::string_view line, HeaderValues& values) {
    std::string_view rest = line;
    const std::string_view key = TakeWord(rest);
    if (key == "NROWS")
        ReadNumber(rest, values.nrows);
    else if (key == "NCOLS")
        ReadNumber(rest, values.ncols);
    else if (key == "NODATA")
        values.nodataLine = "nodata " + std::string(TakeWord(rest));
    else if (key == "XDIM")
        ReadNumber(rest, values.xdim);
    else if (key == "YDIM")
        ReadNumber(rest, values.ydim);
    else if (key == "BYTEORDER")
        values.byteorderLine = "byteorder " + std::string(TakeWord(rest));
    else if (key == "ULXMAP")
        ReadNumber(rest, values.ulxmap);
    else if (key == "ULYMAP")
        ReadNumber(rest, values.ulymap);
}

void ReadHeader(const std::string& path, HeaderValues& values) {
    FilePtr input(platform::OpenStream(platform::PathFromUtf8(path), "rb"));
    if (!input)
        return;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, input.get())) > 0;)
        text.append(buffer, got);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ReadLine(line, values);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
}

} // namespace

bool RewriteGridFloatHeader(const std::string& headerPath) {
    HeaderValues values;
    ReadHeader(headerPath, values);

    // GDAL's ULXMAP/ULYMAP name the centre of the upper-left cell; the corners below keep the
    // layout every earlier release wrote, which readers of these tiles rely on.
    const double xllcorner = values.ulxmap - values.xdim;
    const double yllcorner =
        (values.ydim + values.ulymap) - static_cast<double>(values.nrows) * values.ydim;
    const double cellsize = (values.ydim + values.xdim) * 0.5;
    const std::string text = "nrows " + std::to_string(values.nrows) + "\r\n" + "ncols " +
                             std::to_string(values.ncols) + "\r\n" + "xllcorner " +
                             FormatReal(xllcorner) + "\r\n" + "yllcorner " + FormatReal(yllcorner) +
                             "\r\n" + "cellsize " + FormatReal(cellsize) + "\r\n" +
                             values.nodataLine + "\r\n" + values.byteorderLine + "\r\n";

    FilePtr output(platform::OpenStream(platform::PathFromUtf8(headerPath), "wb"));
    if (!output)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), output.get()) == text.size();
    return std::fclose(output.release()) == 0 && written;
}
