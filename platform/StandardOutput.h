#pragma once
// Standard output kept for one thing alone (a report written to "-"): while a StdoutToStderr
// lives, what the program prints goes to standard error, and the output it had stays reachable
// through its C run-time descriptor.

#include <cstddef>

namespace platform {

inline constexpr int kStdoutDescriptor = 1;

class StdoutToStderr {
public:
    explicit StdoutToStderr(bool active);
    ~StdoutToStderr();
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

    // The descriptor of the standard output the program had: the saved one while redirected,
    // the current one otherwise.
    int Descriptor() const { return m_saved >= 0 ? m_saved : kStdoutDescriptor; }

private:
    int m_saved = -1;
};

// Writes all `size` bytes to a C run-time descriptor: 0, or the errno of the failure.
[[nodiscard]] int WriteToDescriptor(int descriptor, const void* data, std::size_t size);

} // namespace platform
