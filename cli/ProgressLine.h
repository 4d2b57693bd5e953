#pragma once
// The live line a terminal shows below the status lines while a fetch runs: maps downloaded and
// processed of the total, megabytes, and the recent rate with the time left, measured as the
// window measures them; or, while only the box is read, the tiles read and the megabytes; then
// how far the raster of the box has come.
// Redrawn in place, a few times a second at most.

#include "app/TransferRate.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace cli {

struct ProgressFigures {
    int downloaded = 0;
    int processed = 0;
    int total = 0;
    double mbDownloaded = 0.0;
    double mbTotal = 0.0;
};

// The line's text, e.g. "Downloaded 3 of 12, processed 2 of 12, 45.20 of 120.00 MB, 3.1 MB/s,
// about 25 s left"; `rateText` (TransferRateText's) is left out when empty.
std::string ProgressText(const ProgressFigures& figures, const std::string& rateText);

// The line while only the box is read, e.g. "Read 1 of 4 tiles, 12.34 MB, 3.1 MB/s";
// `rateText` is left out when empty.
std::string ReadingText(int read, int total, double megabytes, const std::string& rateText);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(std::FILE* out) : m_out(out) {}

    // Redraws the line with new figures, unless it was drawn very recently and `force` is
    // false.
    void Update(const ProgressFigures& figures, bool force = false);
    // The same for the reads of only the box: `read` tiles of `total` ended, `megabytes`
    // received so far, and their recent rate.
    void UpdateReading(int read, int total, double megabytes, bool force = false);
    // The raster of the box being built, `percent` of it done; drawn when the figure moved.
    void UpdateRaster(int percent);
    // Prints a status line above the live line, which is then drawn again below it.
    void PrintAbove(const std::string& line, const ProgressFigures& figures);
    // Removes the live line, leaving the cursor at the start of an empty line.
    void Clear();

private:
    // Draws `text` now.
    void Show(const std::string& text);

    std::FILE* m_out;
    ProgressFigures m_figures;
    TransferRateMeter m_rate;
    Clock::time_point m_lastDraw{};
    bool m_shown = false;
    int m_rasterPercent = -1; // the raster's percentage last drawn
};

} // namespace cli
