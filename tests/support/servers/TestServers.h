#pragma once
// Real servers for the tests, on 127.0.0.1 and free ports only: the HTTPS test server
// (https_server.py, with a certificate authority made at start), the WCS test server
// (wcs_server.py, the same kind of authority) and tinyproxy. Each object
// starts its server in its constructor, waits until it listens and stops it in its destructor.
// Start-up problems throw std::runtime_error.

#include "tests/support/HostProgram.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// One request as the HTTPS server logged it on arrival.
struct ServedRequest {
    std::string method;
    std::string target;    // path with query
    int inFlight = 0;      // requests being answered at that moment, this one included
    std::string cookie;    // the Cookie header, empty when none was sent
    std::string range;     // the Range header, empty when none was sent
    std::string ifRange;   // the If-Range header, empty when none was sent
    std::string userAgent; // the User-Agent header, empty when none was sent
    std::string Path() const { return target.substr(0, target.find('?')); }
};

class HttpsTestServer {
public:
    // Serves the files below `root`; keeps certificates, rules and log in `stateDir`.
    HttpsTestServer(const std::filesystem::path& root, const std::filesystem::path& stateDir);

    int Port() const { return m_port; }
    // "https://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string Url(const std::string& path) const;
    // The authority that signed the server's certificate, for CURLOPT_CAINFO.
    std::filesystem::path CaFile() const { return m_stateDir / "ca.pem"; }

    // How the server answers `path` ("*": every path), as a query string of https_server.py's
    // behaviours, e.g. "status=503" or "size=1000&truncate=10". Replaces an earlier rule for
    // the same path; an empty behaviour removes it. Takes effect with the next request.
    void SetBehaviour(const std::string& path, const std::string& behaviour);

    std::vector<ServedRequest> Requests() const;
    std::vector<ServedRequest> RequestsFor(const std::string& path) const;
    int MaxInFlight() const;
    // The status and the body bytes sent of each answer to `path` that has ended, in order.
    std::vector<std::pair<int, std::int64_t>> AnswersFor(const std::string& path) const;

private:
    std::filesystem::path m_stateDir;
    std::map<std::string, std::string> m_rules;
    HostProcess m_process;
    int m_port = 0;
};

// A WCS 2.0.1 coverage service (wcs_server.py, run by the system's Python for GDAL's bindings):
// GetCoverage of the coverage `coverageId`, cut unchanged from the GeoTIFF `coverage`, at every
// path ending in "/wcs"; answers chunked, and refuses with an ExceptionReport (404 for an
// unknown coverage id, 400 for a malformed subset, 200 for a subset that misses the raster).
class WcsTestServer {
public:
    WcsTestServer(const std::filesystem::path& coverage, const std::string& coverageId,
                  const std::filesystem::path& stateDir);

    // "https://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string Url(const std::string& path) const;
    std::filesystem::path CaFile() const { return m_stateDir / "ca.pem"; }
    // The request targets (path with query) in the order they came.
    std::vector<std::string> Targets() const;

private:
    std::filesystem::path m_stateDir;
    HostProcess m_process;
    int m_port = 0;
};

class TinyProxy {
public:
    explicit TinyProxy(const std::filesystem::path& stateDir);

    int Port() const { return m_port; }
    // "127.0.0.1:<port>", for the proxy address and port settings.
    std::string Address() const { return "127.0.0.1"; }
    // CONNECT tunnels the proxy was asked to open to 127.0.0.1:`port`, from its log.
    int TunnelsTo(int port) const;

private:
    std::filesystem::path m_stateDir;
    HostProcess m_process;
    int m_port = 0;
};

} // namespace testing_support
