/*
 * Passes each progress figure to the observer, pumps the window's messages at most every 50 ms,
 * and remembers a cancel for good.
 */
#include "app/RasterPump.h"

namespace {

constexpr std::chrono::milliseconds kPumpInterval{50};

} // namespace

bool RasterPump::operator()(double fraction) {
    if (m_dlg.m_fetchObserver)
        m_dlg.m_fetchObserver->OnRasterProgress(fraction);
    const auto now = std::chrono::steady_clock::now();
    if (!m_cancelled && now - m_lastPump >= kPumpInterval) {
        m_lastPump = now;
        m_cancelled = m_dlg.PumpMessages() != 0;
    }
    return !m_cancelled;
}
