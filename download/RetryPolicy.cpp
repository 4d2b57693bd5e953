#include "download/RetryPolicy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <random>

namespace download {

std::optional<std::chrono::seconds> ParseRetryAfter(const std::string& value, std::time_t now) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = value.find_last_not_of(" \t\r\n");
    const std::string text = value.substr(first, last - first + 1);
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // Anything past a day is as good as "too long": the cap applies either way.
        if (text.size() > 6)
            return std::chrono::seconds(86400);
        return std::chrono::seconds(std::stol(text));
    }
    const std::time_t when = curl_getdate(text.c_str(), nullptr);
    if (when == -1)
        return std::nullopt;
    return std::chrono::seconds(std::max<std::time_t>(0, when - now));
}

std::chrono::milliseconds RetryWait(int retry, const TransferSettings& settings,
                                    std::optional<std::chrono::seconds> retryAfter, double jitter) {
    using std::chrono::milliseconds;
    if (retryAfter)
        return std::min<milliseconds>(*retryAfter, settings.retryAfterCap);
    const int doublings = std::clamp(retry - 1, 0, 16);
    const double wait = static_cast<double>(settings.retryDelay.count()) *
                        static_cast<double>(1 << doublings) * jitter;
    return milliseconds(static_cast<milliseconds::rep>(wait));
}

double RetryJitter() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_real_distribution<double>(0.75, 1.25)(generator);
}

} // namespace download
