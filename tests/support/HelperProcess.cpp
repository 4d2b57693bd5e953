/*
 * Starts a child process and collects its exit status, with _wspawnv and _cwait on Windows and
 * posix_spawn and waitpid elsewhere. A failed start leaves m_id negative, and Wait and Kill then
 * do nothing. The status can be collected once: m_waited makes a second Wait return -1, not the
 * earlier status. The destructor waits but does not kill, so a child that does not end by itself
 * needs Kill first.
 */
#include "tests/support/HelperProcess.h"
#include "tests/support/CommandLineArgument.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace testing_support {

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

} // namespace

HelperProcess::HelperProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments) {
    // argv holds only pointers into these strings, so they must stay unchanged until the call.
    // _wspawnv joins the arguments with spaces and adds no quotes itself.
    std::vector<std::wstring> quoted{CommandLineArgument(program.wstring())};
    for (const std::string& argument : arguments)
        quoted.push_back(CommandLineArgument(Wide(argument)));
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : quoted)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    m_id = ::_wspawnv(_P_NOWAIT, program.wstring().c_str(), argv.data());
}

int HelperProcess::Wait() {
    if (m_id < 0 || m_waited)
        return -1;
    // Set before the wait, so that the id is not waited for again even when the wait fails.
    m_waited = true;
    int status = -1;
    if (::_cwait(&status, static_cast<intptr_t>(m_id), _WAIT_CHILD) < 0)
        return -1;
    return status;
}

void HelperProcess::Kill() {
    if (m_id < 0 || m_waited)
        return;
    ::TerminateProcess(reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_id)), 9);
    Wait();
}

#else

HelperProcess::HelperProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments) {
    // posix_spawn wants char*, so the constant arguments are copied; argv points into the copy.
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
        m_id = pid;
}

int HelperProcess::Wait() {
    if (m_id < 0 || m_waited)
        return -1;
    m_waited = true;
    int status = 0;
    // A child ended by a signal, as Kill does it, has no exit status and gives -1.
    if (::waitpid(static_cast<pid_t>(m_id), &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void HelperProcess::Kill() {
    if (m_id < 0 || m_waited)
        return;
    ::kill(static_cast<pid_t>(m_id), SIGKILL);
    Wait();
}

#endif

bool HelperProcess::Started() const {
    return m_id >= 0;
}

HelperProcess::~HelperProcess() {
    Wait();
}

} // namespace testing_support
