/*
 * Runs an HTTPS server, a WCS server and tinyproxy as child processes, and lets tests steer them
 * and read what they logged. Each constructor prepares a state directory, spawns a Python script
 * and blocks until the port named in the port file takes connections. Each of these three members
 * is initialised from the one before, so they must be declared in the order directory, process,
 * port. Afterwards test and server exchange rules and logs as files in that directory, and each
 * query reads its log afresh.
 */
#include "tests/support/servers/TestServers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// Start-up is a set-up step, not a measurement: the limit only turns a server that never
// comes up into a failed test instead of a hang.
constexpr auto StartLimit = 30s;

const std::filesystem::path ScriptDir = KESTRUNE_TEST_SERVERS_DIR;

// A file that cannot be opened reads as empty text, so asking for requests before a log exists
// gives an empty list.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes a single connection attempt on the loopback address and closes it without sending
// anything. A refusal is normal while the server is still starting.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Waits for the port file the launcher writes, then until the port takes connections.
int WaitForPort(ChildProcess& process, const std::filesystem::path& portFile,
                const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked on each round, so a script that dies early fails the test at once instead of
        // after the whole limit.
        if (!process.Running())
            throw std::runtime_error(what + " ended during start-up");
        if (std::filesystem::exists(portFile)) {
            const int port = std::stoi(ReadFile(portFile));
            if (Accepts(port))
                return port;
        }
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error(what + " did not start");
}

// A port file left by an earlier run in the same directory is removed, or WaitForPort could take
// its old port for the new one. The path is made absolute so that it stays right when the working
// directory changes later.
std::filesystem::path Prepared(const std::filesystem::path& stateDir) {
    std::filesystem::create_directories(stateDir);
    std::filesystem::remove(stateDir / "port");
    return std::filesystem::absolute(stateDir);
}

} // namespace

// Both standard output and standard error of the child go to `output`, which is emptied first.
// `argv` must hold at least the program name.
ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& output) {
    // posix_spawnp wants non-const pointers but does not change the strings. They point into
    // `argv`, which outlives the call.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Its output goes to a file: a child that outlived a crashed test must not hold the test
    // runner's pipes open.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The program is looked up on PATH, so a bare "python3" works. Failure comes back as the
    // return value, not through errno.
    const int result = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

// Asks the child to end and waits for it, retrying when a signal interrupts the wait. This also
// runs when WaitForPort throws in a server's constructor, because the process member is complete
// by then, so no server is left behind.
ChildProcess::~ChildProcess() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// With WNOHANG the result is 0 only while the child still runs. Once it has ended, the first call
// collects it and gets its id, and later calls get -1; both count as not running.
bool ChildProcess::Running() {
    int status = 0;
    return ::waitpid(m_pid, &status, WNOHANG) == 0;
}

HttpsTestServer::HttpsTestServer(const std::filesystem::path& root,
                                 const std::filesystem::path& stateDir)
    : m_stateDir(Prepared(stateDir)),
      m_process({"python3", (ScriptDir / "https_server.py").string(), "--root",
                 std::filesystem::absolute(root).string(), "--state-dir", m_stateDir.string(),
                 "--rules", (m_stateDir / "rules").string()},
                m_stateDir / "server.out"),
      m_port(WaitForPort(m_process, m_stateDir / "port", "the HTTPS test server")) {
}

std::string HttpsTestServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

// An empty behaviour removes the path's rule. The file is rewritten from the whole map each time,
// one rule per line with a tab after the path, so a path must not contain a tab or a line break.
void HttpsTestServer::SetBehaviour(const std::string& path, const std::string& behaviour) {
    if (behaviour.empty())
        m_rules.erase(path);
    else
        m_rules[path] = behaviour;
    // Written aside and renamed, so the server never reads half a file.
    const auto temporary = m_stateDir / "rules.tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [rulePath, rule] : m_rules)
            out << rulePath << '\t' << rule << '\n';
    }
    std::filesystem::rename(temporary, m_stateDir / "rules");
}

std::vector<ServedRequest> HttpsTestServer::Requests() const {
    std::vector<ServedRequest> requests;
    std::istringstream log(ReadFile(m_stateDir / "requests.log"));
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        ServedRequest request;
        std::string inFlight;
        std::getline(fields, request.method, '\t');
        std::getline(fields, request.target, '\t');
        std::getline(fields, inFlight, '\t');
        std::getline(fields, request.cookie, '\t');
        std::getline(fields, request.range, '\t');
        std::getline(fields, request.ifRange, '\t');
        // Read to the end of the line rather than to a tab, so a tab inside the user agent is
        // kept.
        std::getline(fields, request.userAgent);
        // std::stoi throws on an empty field, so a malformed log line fails the test instead of
        // counting as zero.
        request.inFlight = std::stoi(inFlight);
        requests.push_back(request);
    }
    return requests;
}

std::vector<ServedRequest> HttpsTestServer::RequestsFor(const std::string& path) const {
    std::vector<ServedRequest> matching;
    for (const ServedRequest& request : Requests())
        if (request.Path() == path)
            matching.push_back(request);
    return matching;
}

// The highest count logged with a single request, or 0 when there were no requests.
int HttpsTestServer::MaxInFlight() const {
    int most = 0;
    for (const ServedRequest& request : Requests())
        most = std::max(most, request.inFlight);
    return most;
}

// The interpreter comes from a macro here, while the other two servers take the python3 found on
// PATH.
WcsTestServer::WcsTestServer(const std::filesystem::path& coverage, const std::string& coverageId,
                             const std::filesystem::path& stateDir)
    : m_stateDir(Prepared(stateDir)),
      m_process({KESTRUNE_SYSTEM_PYTHON3, (ScriptDir / "wcs_server.py").string(), "--coverage",
                 std::filesystem::absolute(coverage).string(), "--coverage-id", coverageId,
                 "--state-dir", m_stateDir.string()},
                m_stateDir / "server.out"),
      m_port(WaitForPort(m_process, m_stateDir / "port", "the WCS test server")) {
}

std::string WcsTestServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> WcsTestServer::Targets() const {
    std::vector<std::string> targets;
    std::istringstream log(ReadFile(m_stateDir / "requests.log"));
    std::string line;
    // Keeps what follows the first tab. Without a tab, find() gives npos, and npos + 1 wraps to 0,
    // so the whole line is kept.
    while (std::getline(log, line))
        targets.push_back(line.substr(line.find('\t') + 1));
    return targets;
}

std::vector<std::pair<int, std::int64_t>>
HttpsTestServer::AnswersFor(const std::string& path) const {
    std::vector<std::pair<int, std::int64_t>> answers;
    std::istringstream log(ReadFile(m_stateDir / "served.log"));
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string target, status, bytes;
        std::getline(fields, target, '\t');
        std::getline(fields, status, '\t');
        std::getline(fields, bytes);
        // The query is cut off before comparing: "/a?x=1" counts for "/a". Without a question mark
        // the whole target is compared.
        if (target.substr(0, target.find('?')) == path)
            answers.emplace_back(std::stoi(status), std::stoll(bytes));
    }
    return answers;
}

TinyProxy::TinyProxy(const std::filesystem::path& stateDir)
    : m_stateDir(Prepared(stateDir)),
      m_process({"python3", (ScriptDir / "tinyproxy_launcher.py").string(), "--state-dir",
                 m_stateDir.string()},
                m_stateDir / "launcher.out"),
      m_port(WaitForPort(m_process, m_stateDir / "port", "tinyproxy")) {
}

int TinyProxy::TunnelsTo(int port) const {
    // The trailing space ends the port number, so that port 808 does not also match a tunnel to
    // 8080.
    const std::string request = "CONNECT 127.0.0.1:" + std::to_string(port) + " ";
    std::istringstream log(ReadFile(m_stateDir / "tinyproxy.log"));
    std::string line;
    int tunnels = 0;
    while (std::getline(log, line))
        if (line.find("Request") != std::string::npos && line.find(request) != std::string::npos)
            ++tunnels;
    return tunnels;
}

} // namespace testing_support
