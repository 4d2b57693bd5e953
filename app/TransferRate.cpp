/*
 * Keeps a sliding window of megabyte figures and words the speed and time left from it. Add takes
 * in one sample per tick and trims the old ones; Text takes the slope between the oldest and
 * newest samples and passes it to TransferRateText.
 */
#include "app/TransferRate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Long enough to smooth a burst, short enough to follow a change of pace.
constexpr double kWindowSeconds = 10.0;

std::string TimeLeftText(double seconds) {
    char text[48];
    if (seconds < 60) {
        // Rounded up to 5 s: "about 0 s" would read as done.
        const long rounded = std::max(5L, static_cast<long>(std::ceil(seconds / 5.0)) * 5);
        std::snprintf(text, sizeof text, "about %ld s left", rounded);
    } else if (seconds < 100 * 60) {
        // 90 s rounds to 2 min; hours take over at 6000 s and start at 2 h, as 1.67 rounds up.
        std::snprintf(text, sizeof text, "about %ld min left", std::lround(seconds / 60));
    } else {
        std::snprintf(text, sizeof text, "about %ld h left", std::lround(seconds / 3600));
    }
    return text;
}

} // namespace

std::string TransferRateText(double megabytesPerSecond, double megabytesLeft) {
    // Written as a negation so that NaN is turned away along with the negative rates.
    if (!(megabytesPerSecond >= 0))
        return {};
    char rate[32];
    if (megabytesPerSecond < 1.0)
        std::snprintf(rate, sizeof rate, "%.0f kB/s", megabytesPerSecond * 1000);
    else
        std::snprintf(rate, sizeof rate, "%.1f MB/s", megabytesPerSecond);
    if (megabytesPerSecond <= 0 || megabytesLeft <= 0)
        return rate;
    return std::string(rate) + ", " + TimeLeftText(megabytesLeft / megabytesPerSecond);
}

void TransferRateMeter::Add(double seconds, double megabytesReceived, double megabytesTotal) {
    if (!m_samples.empty() && megabytesReceived < m_samples.back().received)
        m_samples.clear();
    m_samples.push_back({seconds, megabytesReceived, megabytesTotal});
    // The oldest sample goes only once the next one is 10 s old, so a filled window still spans at
    // least that long: with samples at 0, 4, 8 and 16 s, 0 is dropped and 4 stays, a span of 12 s.
    while (m_samples.size() > 2 && seconds - m_samples[1].seconds >= kWindowSeconds)
        m_samples.pop_front();
}

std::string TransferRateMeter::Text() const {
    if (m_samples.size() < 2)
        return {};
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const double span = last.seconds - first.seconds;
    if (span < 1.0)
        return {};
    return TransferRateText((last.received - first.received) / span, last.total - last.received);
}
