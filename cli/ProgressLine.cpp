/*
 * Keeps one terminal line current by erasing and rewriting it in place, without a newline. The
 * update methods sample the rate or compare percentages, decide whether a redraw is due, and hand
 * the text to Show, which records the draw time and marks the line as shown. While that mark is
 * false, the next update draws at once, whatever the interval or percentage.
 */
#include "cli/ProgressLine.h"

#include "app/MosaicStep.h"

namespace cli {

namespace {

constexpr auto MinRedrawInterval = std::chrono::milliseconds(250);
// Back to the start of the line and erase it.
constexpr const char* EraseLine = "\r\033[K";

} // namespace

std::string ProgressText(const ProgressFigures& f, const std::string& rateText) {
    char text[160];
    std::snprintf(text, sizeof text, "Downloaded %d of %d, processed %d of %d, %.2f of %.2f MB",
                  f.downloaded, f.total, f.processed, f.total, f.mbDownloaded, f.mbTotal);
    return rateText.empty() ? text : text + (", " + rateText);
}

std::string ReadingText(int read, int total, double megabytes, const std::string& rateText) {
    char text[160];
    std::snprintf(text, sizeof text, "Read %d of %d %s, %.2f MB", read, total,
                  total == 1 ? "tile" : "tiles", megabytes);
    return rateText.empty() ? text : text + (", " + rateText);
}

void ProgressLine::Update(const ProgressFigures& figures, bool force) {
    m_figures = figures;
    // Sampled before the interval check, so calls that draw nothing still count towards the rate.
    m_rate.Add(std::chrono::duration<double>(Clock::now().time_since_epoch()).count(),
               figures.mbDownloaded, figures.mbTotal);
    if (!force && m_shown && Clock::now() - m_lastDraw < MinRedrawInterval)
        return;
    // All that was expected has arrived: no time left to tell, as in the window.
    const std::string rate = m_figures.mbDownloaded < m_figures.mbTotal ? m_rate.Text() : "";
    Show(ProgressText(m_figures, rate));
}

void ProgressLine::UpdateReading(int read, int total, double megabytes, bool force) {
    // The size to come is not known before the reads: the rate alone, no time left.
    m_rate.Add(std::chrono::duration<double>(Clock::now().time_since_epoch()).count(), megabytes,
               megabytes);
    if (!force && m_shown && Clock::now() - m_lastDraw < MinRedrawInterval)
        return;
    Show(ReadingText(read, total, megabytes, read < total ? m_rate.Text() : ""));
}

void ProgressLine::UpdateRaster(int percent) {
    // No interval applies here: 41, 41, 42 draws twice, but after Clear even a repeated percentage
    // is drawn again.
    if (percent == m_rasterPercent && m_shown)
        return;
    m_rasterPercent = percent;
    Show(std::string(kBuildingMosaicText) + " " + std::to_string(percent) + "%");
}

void ProgressLine::Show(const std::string& text) {
    m_lastDraw = Clock::now();
    std::fprintf(m_out, "%s%s", EraseLine, text.c_str());
    std::fflush(m_out);
    m_shown = true;
}

void ProgressLine::PrintAbove(const std::string& line, const ProgressFigures& figures) {
    std::fprintf(m_out, "%s%s\n", m_shown ? EraseLine : "", line.c_str());
    // The newline has moved the cursor to a fresh row, so there is no live line left to erase.
    m_shown = false;
    Update(figures, true);
}

void ProgressLine::Clear() {
    // A second call in a row erases nothing, so text printed since the first stays.
    if (m_shown)
        std::fputs(EraseLine, m_out);
    m_shown = false;
    std::fflush(m_out);
}

} // namespace cli
