#pragma once
// Another process of a test, started and waited for the same way on every system: for what
// only a second process shows (a lock held elsewhere, a process that dies holding one).

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class HelperProcess {
public:
    // Starts `program` with `arguments`; it inherits this process's environment.
    HelperProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Started() const;
    // Waits for it to end: its exit status, -1 when it could not be had.
    int Wait();
    // Ends it at once, as kill -9 does (TerminateProcess on Windows), and waits for it.
    void Kill();

private:
    long long m_id = -1;
    bool m_waited = false;
};

} // namespace testing_support
