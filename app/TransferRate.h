#pragma once
// The rate of a fetch's transfers and the time left, from the megabyte figures the dialog's
// timer computes: "3.1 MB/s, about 2 min left".

#include <deque>
#include <string>

// The line for a rate and what is still to come; empty for a negative rate. With nothing
// arriving, there is no time to promise: only the rate is said.
std::string TransferRateText(double megabytesPerSecond, double megabytesLeft);

// The rate over the last few seconds of figures, so one slow tick does not swing the estimate.
class TransferRateMeter {
public:
    // Forgets every figure: a new fetch starts from its own.
    void Reset() { m_samples.clear(); }
    // One tick's figures, `seconds` on a steady clock. A received count that went down (a
    // transfer that failed drops its bytes) starts the window again.
    void Add(double seconds, double megabytesReceived, double megabytesTotal);
    // The line for the figures so far; empty until they span a second.
    std::string Text() const;

private:
    struct Sample {
        double seconds;
        double received;
        double total;
    };
    std::deque<Sample> m_samples;
};
