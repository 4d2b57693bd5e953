#include "cli/ProgressLine.h"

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

void ProgressLine::Update(const ProgressFigures& figures, bool force) {
    const Clock::time_point now = Clock::now();
    m_figures = figures;
    m_rate.Add(std::chrono::duration<double>(now.time_since_epoch()).count(), figures.mbDownloaded,
               figures.mbTotal);
    if (!force && m_shown && now - m_lastDraw < MinRedrawInterval)
        return;
    m_lastDraw = now;
    Draw();
}

void ProgressLine::PrintAbove(const std::string& line, const ProgressFigures& figures) {
    std::fprintf(m_out, "%s%s\n", m_shown ? EraseLine : "", line.c_str());
    m_shown = false;
    Update(figures, true);
}

void ProgressLine::Clear() {
    if (m_shown)
        std::fputs(EraseLine, m_out);
    m_shown = false;
    std::fflush(m_out);
}

void ProgressLine::Draw() {
    // All that was expected has arrived: no time left to tell, as in the window.
    const std::string rate = m_figures.mbDownloaded < m_figures.mbTotal ? m_rate.Text() : "";
    std::fprintf(m_out, "%s%s", EraseLine, ProgressText(m_figures, rate).c_str());
    std::fflush(m_out);
    m_shown = true;
}

} // namespace cli
