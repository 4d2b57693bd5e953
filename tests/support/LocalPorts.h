#pragma once
// Ports on 127.0.0.1 for the tests, the same on every system: one that listens and never
// answers, and one where nothing listens.

namespace testing_support {

// A TCP port on 127.0.0.1 that listens and never answers: whether a request reached it.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return m_port; }
    // A connection waits in the queue: someone came.
    bool Reached() const;

private:
    long long m_socket = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens: taken, then given up.
int ClosedPort();

} // namespace testing_support
