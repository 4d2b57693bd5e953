/*
 * Runs programs of the machine and reports how they ended. On Linux the constructor spawns the
 * program itself and waitpid tells its end. Under Wine it starts a shell script, and the process
 * id and the status come back through files with random names in the temporary folder. Wait keeps
 * the status in m_status, so it can be called again. The destructor sends SIGTERM to a program
 * that still runs, then waits for it without a limit.
 */
#include "tests/support/HostProgram.h"
#include "tests/support/CommandLineArgument.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace testing_support {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

using namespace std::chrono_literals;

std::wstring Wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path FreshName(const char* what) {
    // Seeded once per process, so that two test processes running side by side are unlikely to
    // choose the same names.
    static std::mt19937_64 random{std::random_device{}()};
    return fs::temp_directory_path() / ("kestrune-host-" + std::to_string(random()) + what);
}

// Starts /bin/sh with `script` and `arguments` ($0, $1, ...), detached as Wine starts it.
void StartShell(const std::string& script, const std::vector<std::string>& arguments) {
    std::wstring command =
        CommandLineArgument(L"Z:\\bin\\sh") + L" -c " + CommandLineArgument(Wide(script));
    for (const std::string& argument : arguments)
        command += L" " + CommandLineArgument(Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        throw std::runtime_error("cannot start /bin/sh");
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// Waits for a file the shell renames into place once it is whole.
std::string WaitForFile(const fs::path& file) {
    for (;;) {
        std::error_code ec;
        // A lookup that fails counts as a file not there yet and is tried again after the pause.
        if (fs::exists(file, ec))
            return ReadText(file);
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace

std::string HostPath(const fs::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    // Only Wine's kernel32 exports this function, so a null pointer means real Windows. The lookup
    // is made once and kept.
    static const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        throw std::runtime_error("not under Wine: no Linux names for Windows paths");
    char* name = unixName(fs::absolute(path).wstring().c_str());
    if (!name)
        throw std::runtime_error("no Linux name for " + path.string());
    // The name lies on the process heap and is the caller's to free, so it is copied first.
    std::string text(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return text;
}

HostProcess::HostProcess(const std::vector<std::string>& argv, const fs::path& output) {
    const fs::path pidFile = FreshName(".pid");
    // Kept as a member, because Running and Wait look for this file later; the pid file is needed
    // only in this constructor.
    m_statusFile = FreshName(".status");
    // $0 the folder, $1 the pid file, $2 the status file, $3 the output, then the program.
    const std::string script =
        "cd \"$0\" || exit 127; pid=$1 status=$2 output=$3; shift 3\n"
        "export PATH=/usr/local/bin:/usr/bin:/bin\n"
        // The Windows programs' own names for PROJ's data mean nothing here.
        "unset PROJ_DATA PROJ_LIB WINEPATH\n"
        "if [ -n \"$output\" ]; then exec >\"$output\" 2>&1; fi\n"
        "\"$@\" & echo $! >\"$pid.tmp\" && mv \"$pid.tmp\" \"$pid\"\n"
        "wait $!; echo $? >\"$status.tmp\" && mv \"$status.tmp\" \"$status\"\n";
    // The order must match $0 to $3 of the script. An empty output is still passed, as an empty
    // quoted argument, so that shift 3 leaves exactly the program and its arguments.
    std::vector<std::string> arguments{HostPath(fs::current_path()), HostPath(pidFile),
                                       HostPath(m_statusFile),
                                       output.empty() ? std::string() : HostPath(output)};
    arguments.insert(arguments.end(), argv.begin(), argv.end());
    StartShell(script, arguments);
    // This is the id of the program, not of the shell. A program that cannot be found gets an id
    // too, and shows only later as status 127 from Wait.
    m_pid = std::stoll(WaitForFile(pidFile));
    std::error_code ec;
    fs::remove(pidFile, ec);
}

bool HostProcess::Running() {
    std::error_code ec;
    // m_ended is asked first, because Wait removes the status file and its absence would then look
    // like a running program.
    return !m_ended && !fs::exists(m_statusFile, ec);
}

int HostProcess::Wait() {
    if (!m_ended) {
        const int status = std::stoi(WaitForFile(m_statusFile));
        // The shell reports a signal as 128 plus its number: SIGTERM, 15, arrives as 143 and
        // becomes -1, as on Linux.
        m_status = status > 128 ? -1 : status;
        m_ended = true;
        std::error_code ec;
        fs::remove(m_statusFile, ec);
    }
    return m_status;
}

HostProcess::~HostProcess() {
    if (Running()) {
        const fs::path done = FreshName(".stopped");
        // The id is a Linux one, which Windows calls cannot use, so another shell sends the
        // signal. Its file is written in place and not renamed, since only its existence counts.
        StartShell("kill \"$0\"; echo >\"$1\"", {std::to_string(m_pid), HostPath(done)});
        WaitForFile(done);
        std::error_code ec;
        fs::remove(done, ec);
    }
    // Needed for a program that has already ended as well, since Wait removes the status file.
    Wait();
}

#else

std::string HostPath(const fs::path& path) {
    return fs::absolute(path).string();
}

HostProcess::HostProcess(const std::vector<std::string>& argv, const fs::path& output) {
    std::vector<char*> args;
    // posix_spawnp takes char* but does not write to the strings; the pointers stay good because
    // argv outlives the call.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Output to a file: a child that outlived a crashed test must not hold the test runner's
    // pipes open.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on the file and 2 is made a copy of it, so both streams share one
    // write position and do not overwrite each other.
    if (!output.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // The error comes back as the result, not in errno, and m_pid is set only after a good start.
    const int result = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    m_pid = pid;
}

bool HostProcess::Running() {
    if (m_ended)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
    // With WNOHANG, 0 means still running. Any other answer is final: waitpid has then reaped the
    // child and cannot be asked again, so the status is stored here for Wait.
    if (done == 0)
        return true;
    m_ended = true;
    m_status = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

int HostProcess::Wait() {
    if (!m_ended) {
        int status = 0;
        pid_t done;
        // A signal handled in the test interrupts waitpid with EINTR although the child still
        // runs, so the wait is taken up again.
        while ((done = ::waitpid(static_cast<pid_t>(m_pid), &status, 0)) < 0 && errno == EINTR) {
        }
        m_ended = true;
        m_status = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return m_status;
}

HostProcess::~HostProcess() {
    if (Running())
        ::kill(static_cast<pid_t>(m_pid), SIGTERM);
    Wait();
}

#endif

void RunHostProgram(const std::vector<std::string>& argv) {
    HostProcess process(argv);
    // A program ended by a signal gives -1 and so throws as well.
    if (process.Wait() != 0)
        throw std::runtime_error(argv[0] + " failed");
}

} // namespace testing_support
