#pragma once
// When a transfer that failed for a moment is tried again: exponential back-off with jitter,
// or the wait the server asked for with Retry-After, capped so that no server can park a tile
// for longer than a user would wait.

#include "download/Transfer.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace download {

// The wait a Retry-After value asks for: delta-seconds ("120") or an HTTP date, whose wait is
// counted from `now` (a date in the past asks for none). nullopt for anything else.
std::optional<std::chrono::seconds> ParseRetryAfter(const std::string& value, std::time_t now);

// The wait before retry number `retry` (1 for the first): settings.retryDelay doubled for each
// later retry, times `jitter` (in [0.75, 1.25), so that tiles that failed together do not come
// back together); or the server's Retry-After when it gave one, at most settings.retryAfterCap.
std::chrono::milliseconds RetryWait(int retry, const TransferSettings& settings,
                                    std::optional<std::chrono::seconds> retryAfter, double jitter);

// A jitter factor in [0.75, 1.25), from a generator seeded once per process.
double RetryJitter();

} // namespace download
