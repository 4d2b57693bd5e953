#include "cli/ProgressLine.h"

namespace cli {

namespace {

// Long enough to smooth the megabyte counter's half-second steps.
constexpr auto RateWindow = std::chrono::seconds(3);
constexpr auto MinRedrawInterval = std::chrono::milliseconds(250);
// Back to the start of the line and erase it.
constexpr const char* EraseLine = "\r\033[K";

} // namespace

std::string ProgressText(const ProgressFigures& f, double mbPerSecond) {
    char text[160];
    std::snprintf(
        text, sizeof text, "Downloaded %d of %d, processed %d of %d, %.2f of %.2f MB, %.2f MB/s",
        f.downloaded, f.total, f.processed, f.total, f.mbDownloaded, f.mbTotal, mbPerSecond);
    return text;
}

void ProgressLine::Update(const ProgressFigures& figures, bool force) {
    const Clock::time_point now = Clock::now();
    m_figures = figures;
    m_samples.emplace_back(now, figures.mbDownloaded);
    while (m_samples.size() > 2 && now - m_samples.front().first > RateWindow)
        m_samples.pop_front();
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
    std::fprintf(m_out, "%s%s", EraseLine, ProgressText(m_figures, Rate()).c_str());
    std::fflush(m_out);
    m_shown = true;
}

double ProgressLine::Rate() const {
    if (m_samples.size() < 2)
        return 0.0;
    const auto& [firstTime, firstMb] = m_samples.front();
    const auto& [lastTime, lastMb] = m_samples.back();
    const double seconds = std::chrono::duration<double>(lastTime - firstTime).count();
    // The counter counts a failed download's size too and can drop when a server announces a
    // size; a rate below zero means nothing.
    return seconds > 0 && lastMb > firstMb ? (lastMb - firstMb) / seconds : 0.0;
}

} // namespace cli
