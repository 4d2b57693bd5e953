#pragma once
// The live line a terminal shows below the status lines while a fetch runs: maps downloaded and
// processed of the total, megabytes and the recent rate. Redrawn in place, a few times a second
// at most.

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>

namespace cli {

struct ProgressFigures {
    int downloaded = 0;
    int processed = 0;
    int total = 0;
    double mbDownloaded = 0.0;
    double mbTotal = 0.0;
};

// The line's text, e.g. "Downloaded 3 of 12, processed 2 of 12, 45.20 of 120.00 MB, 3.10 MB/s".
std::string ProgressText(const ProgressFigures& figures, double mbPerSecond);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(std::FILE* out) : m_out(out) {}

    // Redraws the line with new figures, unless it was drawn very recently and `force` is
    // false.
    void Update(const ProgressFigures& figures, bool force = false);
    // Prints a status line above the live line, which is then drawn again below it.
    void PrintAbove(const std::string& line, const ProgressFigures& figures);
    // Removes the live line, leaving the cursor at the start of an empty line.
    void Clear();

private:
    void Draw();
    double Rate() const;

    std::FILE* m_out;
    ProgressFigures m_figures;
    std::deque<std::pair<Clock::time_point, double>> m_samples;
    Clock::time_point m_lastDraw{};
    bool m_shown = false;
};

} // namespace cli
