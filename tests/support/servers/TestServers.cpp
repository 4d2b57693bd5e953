/*
 * Starts the HTTPS, WCS and proxy servers as Python scripts and exchanges files with them in a
 * state folder. The constructors prepare the folder, start the script and wait until its port
 * takes connections, so the members must be initialised in that order: folder, process, port.
 * Afterwards SetBehaviour steers the HTTPS server through a rules file. The query methods read a
 * log file again at each call, so they show what has been logged up to then.
 */
#include "tests/support/servers/TestServers.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// Start-up is a set-up step, not a measurement: the limit only turns a server that never
// comes up into a failed test instead of a hang.
constexpr auto StartLimit = 30s;

const std::filesystem::path ScriptDir = KESTRUNE_TEST_SERVERS_DIR;

std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty text, so a log not yet written reads as no
    // requests.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Accepts(int port) {
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return false;
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // SOCKET is unsigned, so a test for a negative value would never catch a failure.
    if (fd == INVALID_SOCKET)
        return false;
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connection is closed again at once, without a TLS handshake or a request.
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
#ifdef _WIN32
    ::closesocket(fd);
#else
    ::close(fd);
#endif
    return connected;
}

// Waits for the port file the launcher writes, then until the port takes connections.
int WaitForPort(HostProcess& process, const std::filesystem::path& portFile,
                const std::string& what) {
    // The steady clock is not moved by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked in each round, so that a script that fails early is reported at once and not after
        // the whole limit.
        if (!process.Running())
            throw std::runtime_error(what + " ended during start-up");
        if (std::filesystem::exists(portFile)) {
            const int port = std::stoi(ReadFile(portFile));
            // The file may be there before the server listens. A refused connection is no error
            // yet: after the pause the file is read and the port tried again.
            if (Accepts(port))
                return port;
        }
        std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error(what + " did not start");
}

std::filesystem::path Prepared(const std::filesystem::path& stateDir) {
    std::filesystem::create_directories(stateDir);
    // A port file left by an earlier server in the same folder would be taken for the new one's.
    std::filesystem::remove(stateDir / "port");
    // Made absolute, so that the logs are still found when the test changes its working directory.
    return std::filesystem::absolute(stateDir);
}

} // namespace

// When WaitForPort throws, m_process is already complete, so its destructor stops the script. The
// rules path is handed over here, but this constructor writes no such file; SetBehaviour does.
HttpsTestServer::HttpsTestServer(const std::filesystem::path& root,
                                 const std::filesystem::path& stateDir)
    : m_stateDir(Prepared(stateDir)),
      m_process({"python3", HostPath(ScriptDir / "https_server.py"), "--root", HostPath(root),
                 "--state-dir", HostPath(m_stateDir), "--rules", HostPath(m_stateDir / "rules")},
                m_stateDir / "server.out"),
      m_port(WaitForPort(m_process, m_stateDir / "port", "the HTTPS test server")) {
}

std::string HttpsTestServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

// An empty behaviour takes the path's rule away. The file is written anew from m_rules each time,
// one rule to a line with a tab after the path, so a path must not hold a tab and neither part a
// line break.
void HttpsTestServer::SetBehaviour(const std::string& path, const std::string& behaviour) {
    if (behaviour.empty())
        m_rules.erase(path);
    else
        m_rules[path] = behaviour;
    // Written aside and renamed, so the server never reads half a file.
    const auto temporary = m_stateDir / "rules.tmp";
    {
        // The block closes the stream before the rename, so that the text is on its way to the
        // file in full and Windows does not refuse to rename an open file.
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
    // A line holds seven fields with tabs between them, read in the order they were written. The
    // last one takes the rest of the line, so a tab in the user agent is kept.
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
        std::getline(fields, request.userAgent);
        // stoi throws on an empty field, so a line without its third field ends the whole call
        // with an exception.
        request.inFlight = std::stoi(inFlight);
        requests.push_back(request);
    }
    return requests;
}

std::vector<ServedRequest> HttpsTestServer::RequestsFor(const std::string& path) const {
    std::vector<ServedRequest> matching;
    // The vector Requests returns lives until the loop ends, so the reference into it is good
    // here.
    for (const ServedRequest& request : Requests())
        if (request.Path() == path)
            matching.push_back(request);
    return matching;
}

int HttpsTestServer::MaxInFlight() const {
    // Stays 0 when nothing has been logged.
    int most = 0;
    for (const ServedRequest& request : Requests())
        most = std::max(most, request.inFlight);
    return most;
}

// The paths go through HostPath, because under Wine the script knows only Linux names; the
// coverage id is no path and is passed as it is.
WcsTestServer::WcsTestServer(const std::filesystem::path& coverage, const std::string& coverageId,
                             const std::filesystem::path& stateDir)
    : m_stateDir(Prepared(stateDir)),
      m_process({KESTRUNE_SYSTEM_PYTHON3, HostPath(ScriptDir / "wcs_server.py"), "--coverage",
                 HostPath(coverage), "--coverage-id", coverageId, "--state-dir",
                 HostPath(m_stateDir)},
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
    // What follows the first tab is kept. A line without a tab stays whole, since npos + 1 wraps
    // round to 0.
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
        // The query is cut off before the comparison, so /a?x=1 counts for /a; without a question
        // mark find gives npos and substr keeps the whole target.
        if (target.substr(0, target.find('?')) == path)
            answers.emplace_back(std::stoi(status), std::stoll(bytes));
    }
    return answers;
}

TinyProxy::TinyProxy(const std::filesystem::path& stateDir)
    : m_stateDir(Prepared(stateDir)),
      m_process({"python3", HostPath(ScriptDir / "tinyproxy_launcher.py"), "--state-dir",
                 HostPath(m_stateDir)},
                m_stateDir / "launcher.out"),
      m_port(WaitForPort(m_process, m_stateDir / "port", "tinyproxy")) {
}

int TinyProxy::TunnelsTo(int port) const {
    // The space at the end closes the port number: without it, port 80 would also match a line for
    // port 8080.
    const std::string request = "CONNECT 127.0.0.1:" + std::to_string(port) + " ";
    std::istringstream log(ReadFile(m_stateDir / "tinyproxy.log"));
    std::string line;
    int tunnels = 0;
    // Both texts must stand in the same line, so other log lines that name the address are not
    // counted.
    while (std::getline(log, line))
        if (line.find("Request") != std::string::npos && line.find(request) != std::string::npos)
            ++tunnels;
    return tunnels;
}

} // namespace testing_support
