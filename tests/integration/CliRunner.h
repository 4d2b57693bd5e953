#pragma once
// Runs kestrune-fetch as a user would: a child process with its output in files, or on a
// pseudo-terminal when the test needs to see what a terminal shows.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include "tests/support/CommandLineArgument.h"
#include <cwchar>
#include <cwctype>
#include <map>

#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace integration {

#ifdef _WIN32

// The Windows form: no pseudo-terminal, and of the launchers only env's changes to the
// environment (Started() is false when a test asks for another); Ctrl+Break stands for Ctrl+C,
// which Windows does not send to another process group.
class CliProcess {
public:
    CliProcess(std::vector<std::string> args, const std::filesystem::path& directory,
               bool terminal = false, std::vector<std::string> launcher = {})
        : m_outPath(directory / "cli.out"), m_errPath(directory / "cli.err") {
        if (terminal || (!launcher.empty() && launcher[0] != "/usr/bin/env"))
            return;
        const std::wstring environment = EnvironmentFor(launcher);
        const std::filesystem::path program = KESTRUNE_FETCH_EXECUTABLE;
        std::wstring command = testing_support::CommandLineArgument(program.wstring());
        for (const std::string& arg : args)
            command +=
                L" " + testing_support::CommandLineArgument(
                           std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring());
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const auto open = [&](const std::filesystem::path& path) {
            return ::CreateFileW(path.wstring().c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        const HANDLE out = open(m_outPath), err = open(m_errPath);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        if (::CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                             CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                             environment.empty() ? nullptr
                                                 : const_cast<wchar_t*>(environment.data()),
                             directory.wstring().c_str(), &startup, &process)) {
            ::CloseHandle(process.hThread);
            m_process = process.hProcess;
            m_id = process.dwProcessId;
        }
        ::CloseHandle(out);
        ::CloseHandle(err);
    }
    ~CliProcess() {
        if (m_process) {
            if (!m_waited)
                ::TerminateProcess(m_process, 137);
            ::WaitForSingleObject(m_process, INFINITE);
            ::CloseHandle(m_process);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return m_process != nullptr; }
    void Interrupt() { ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_id); }
    void Kill() { ::TerminateProcess(m_process, 137); }

    int Wait() {
        if (!m_process)
            return -1;
        ::WaitForSingleObject(m_process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(m_process, &code);
        m_waited = true;
        return static_cast<int>(code);
    }
    std::string Out() { return ReadText(m_outPath); }
    std::string Err() const { return ReadText(m_errPath); }

private:
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The environment block env's "-u NAME" and "NAME=value" make of this process's; empty
    // for this process's own.
    static std::wstring EnvironmentFor(const std::vector<std::string>& launcher) {
        if (launcher.empty())
            return {};
        const auto upper = [](std::wstring name) {
            for (wchar_t& c : name)
                c = static_cast<wchar_t>(::towupper(c));
            return name;
        };
        std::map<std::wstring, std::wstring> variables; // by name, as Windows compares them
        wchar_t* block = ::GetEnvironmentStringsW();
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring text(entry);
            const std::size_t equals = text.find(L'=', 1);
            if (equals != std::wstring::npos)
                variables[upper(text.substr(0, equals))] = text;
        }
        ::FreeEnvironmentStringsW(block);
        for (std::size_t i = 1; i < launcher.size(); ++i) {
            const std::wstring item(launcher[i].begin(), launcher[i].end());
            if (item == L"-u" && i + 1 < launcher.size()) {
                const std::string& name = launcher[++i];
                variables.erase(upper(std::wstring(name.begin(), name.end())));
            } else if (const std::size_t equals = item.find(L'='); equals != std::wstring::npos)
                variables[upper(item.substr(0, equals))] = item;
        }
        std::wstring environment;
        for (const auto& [name, entry] : variables)
            environment += entry + L'\0';
        return environment + L'\0';
    }

    std::filesystem::path m_outPath;
    std::filesystem::path m_errPath;
    HANDLE m_process = nullptr;
    DWORD m_id = 0;
    bool m_waited = false;
};

#else

class CliProcess {
public:
    // Starts the program with `args` in `directory`; its output goes to files there, or to a
    // pseudo-terminal when `terminal` is set. A `launcher` (a program and its arguments) runs
    // the program for the test, e.g. in a mount namespace of its own.
    CliProcess(std::vector<std::string> args, const std::filesystem::path& directory,
               bool terminal = false, std::vector<std::string> launcher = {})
        : m_outPath(directory / "cli.out"), m_errPath(directory / "cli.err") {
        args.insert(args.begin(), KESTRUNE_FETCH_EXECUTABLE);
        args.insert(args.begin(), launcher.begin(), launcher.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        m_pid = terminal ? ::forkpty(&m_terminal, nullptr, nullptr, nullptr) : ::fork();
        if (m_pid == 0) {
            if (::chdir(directory.c_str()) != 0)
                ::_exit(126);
            const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            if (!terminal) {
                const int out = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(out, STDOUT_FILENO);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~CliProcess() {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // False when no process could be made (no pseudo-terminal on this machine, for one).
    bool Started() const { return m_pid > 0; }
    void Interrupt() { ::kill(m_pid, SIGINT); }
    // As a crash or a power loss would: no handler runs.
    void Kill() { ::kill(m_pid, SIGKILL); }

    // Its exit status, or 128 + the signal that ended it.
    int Wait() {
        if (m_pid <= 0)
            return -1;
        if (m_terminal >= 0)
            ReadTerminal(-1);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // What it wrote so far to standard output (the terminal's bytes with a terminal).
    std::string Out() {
        if (m_terminal >= 0) {
            ReadTerminal(0);
            return m_terminalText;
        }
        return ReadText(m_outPath);
    }
    std::string Err() const { return ReadText(m_errPath); }

private:
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Reads what the terminal holds; with timeout -1, until the program has closed it.
    void ReadTerminal(int timeoutMs) {
        char buffer[4096];
        pollfd fd{m_terminal, POLLIN, 0};
        while (::poll(&fd, 1, timeoutMs) > 0) {
            const ssize_t n = ::read(m_terminal, buffer, sizeof buffer);
            if (n <= 0)
                break; // EIO once the program is gone
            m_terminalText.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::filesystem::path m_outPath;
    std::filesystem::path m_errPath;
    pid_t m_pid = -1;
    int m_terminal = -1;
    bool m_waited = false;
    std::string m_terminalText;
};

#endif

// The lines of a text, without the megabyte counter's, whose number depends on timing.
inline std::vector<std::string> StatusLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Total MB downloaded = ", 0) != 0 || line == "Total MB downloaded = ")
            lines.push_back(line);
    return lines;
}

} // namespace integration
