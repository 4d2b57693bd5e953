/*
 * Collects PEM certificates from one optional extra file and a system folder into a single file,
 * dropping repeats. The text is built in memory, the extra file's certificates first, and written
 * only after the folder has been listed to its end. A failure that ends the work returns both
 * paths empty.
 */
#include "mosaic/OnlyBoxTrust.h"

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

constexpr const char* Begin = "-----BEGIN CERTIFICATE-----";
constexpr const char* End = "-----END CERTIFICATE-----";

bool ReadWhole(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Each PEM certificate of `text` not yet in `seen`, appended to `out`.
void AddCertificates(const std::string& text, std::set<std::string>& seen, std::string& out) {
    const std::string begin = Begin, end = End;
    // A block is cut from its BEGIN marker through its END marker and compared as exact text, so
    // copies that differ in line endings count as two. A BEGIN with no END after it ends the scan.
    for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
        const std::size_t stop = text.find(end, at);
        if (stop == std::string::npos)
            return;
        std::string certificate = text.substr(at, stop + end.size() - at);
        at = stop + end.size();
        if (seen.insert(certificate).second)
            out += certificate + "\n";
    }
}

} // namespace

GatheredTrust GatherTrust(const fs::path& systemFolder, const std::string& extraCaFile,
                          const fs::path& into) {
    std::error_code ec;
    if (!fs::is_directory(systemFolder, ec))
        return {};
    std::set<std::string> seen;
    std::string bundle, text;
    if (!extraCaFile.empty()) {
        if (!ReadWhole(extraCaFile, text))
            return {};
        AddCertificates(text, seen, bundle);
    }
    // As libcurl reads the folder: every file in it but hidden ones, links followed.
    for (fs::directory_iterator it(systemFolder, ec), last; !ec && it != last; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name.empty() || name[0] == '.' || !fs::is_regular_file(it->path(), kind))
            continue;
        // An unreadable file here is passed over, unlike the extra file, whose failure ends the
        // work.
        if (ReadWhole(it->path(), text))
            AddCertificates(text, seen, bundle);
    }
    if (ec || seen.empty())
        return {};
    GatheredTrust trust{into / "authorities.pem", into / "no-authorities"};
    std::ofstream out(trust.bundle, std::ios::binary);
    out << bundle;
    // Closed before the test below, so that a failed last flush shows in the stream's state.
    out.close();
    // create_directories returns false for a folder that exists already, so `into` must not hold
    // one of this name yet.
    if (!out || !fs::create_directories(trust.emptyFolder, ec))
        return {};
    return trust;
}

} // namespace mosaic_detail
