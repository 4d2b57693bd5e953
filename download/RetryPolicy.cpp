/*
 * Works out how long a failed transfer waits before its next try. ParseRetryAfter turns the
 * server's header into seconds, RetryJitter supplies a random factor, and RetryWait combines them
 * with the settings; only the jitter generator keeps state.
 */
#include "download/RetryPolicy.h"

#include "download/HeaderValues.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string_view>

namespace download {

std::optional<std::chrono::seconds> ParseRetryAfter(const std::string& value, std::time_t now) {
    const std::string_view text = TrimmedHeaderValue(value);
    if (text.empty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Anything past a day is as good as "too long": the cap applies either way.
        if (text.size() > 6)
            return std::chrono::seconds(86400);
        // At most six digits are left here, so the sum cannot pass 999,999 and fits a long.
        long seconds = 0;
        for (char c : text)
            seconds = seconds * 10 + (c - '0');
        return std::chrono::seconds(seconds);
    }
    // An HTTP date is printable text of a few dozen characters; libcurl's date parser gets
    // nothing else.
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    });
    if (!printable || text.size() > 64)
        return std::nullopt;
    const std::time_t when = curl_getdate(std::string(text).c_str(), nullptr);
    if (when == -1)
        return std::nullopt;
    return std::chrono::seconds(when > now ? when - now : 0);
}

std::chrono::milliseconds RetryWait(int retry, const TransferSettings& settings,
                                    std::optional<std::chrono::seconds> retryAfter, double jitter) {
    using std::chrono::milliseconds;
    // A wait named by the server replaces the back-off altogether: neither doubling nor jitter
    // touches it.
    if (retryAfter)
        return std::min<milliseconds>(*retryAfter, settings.retryAfterCap);
    // The clamp keeps the shift within an int for any retry number. With a retryDelay count of
    // 1000 and jitter 1.0, retry 3 gives two doublings and 4000 ms.
    const int doublings = std::clamp(retry - 1, 0, 16);
    const double wait = static_cast<double>(settings.retryDelay.count()) *
                        static_cast<double>(1 << doublings) * jitter;
    return milliseconds(static_cast<milliseconds::rep>(wait));
}

double RetryJitter() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // Drawing a number changes the generator, so callers on several threads take turns.
    std::lock_guard lock(mutex);
    return std::uniform_real_distribution<double>(0.75, 1.25)(generator);
}

} // namespace download
