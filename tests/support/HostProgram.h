#pragma once
// Programs of the machine the tests run on (the Python servers and fixture makers, zip,
// gdal_translate, tinyproxy), started the same way from a Linux test and from a Windows test
// under Wine. Wine starts a Linux program but neither waits for it nor hands back its status:
// there each one runs under /bin/sh, which writes its process id, and at its end its exit
// status, to files the test waits for.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// What the machine calls `path`: the path itself on Linux; under Wine the Linux path of the
// Windows one (C:\users\... lies in the Wine prefix, Z:\ is the machine's /).
std::string HostPath(const std::filesystem::path& path);

// A running program of the machine, in the test's working folder, ended with SIGTERM and
// waited for when the object goes.
class HostProcess {
public:
    // Starts argv[0], looked for in PATH. Its standard output and error go to `output`, or
    // stay the test's when it is empty.
    HostProcess(const std::vector<std::string>& argv, const std::filesystem::path& output = {});
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool Running();
    // Waits for its end: its exit status, -1 when a signal ended it.
    int Wait();

private:
    long long m_pid = -1;
    bool m_ended = false;
    int m_status = -1;
    std::filesystem::path m_statusFile; // Wine: where its shell writes the status
};

// Runs a program of the machine to its end; throws unless it exits with status 0.
void RunHostProgram(const std::vector<std::string>& argv);

} // namespace testing_support
