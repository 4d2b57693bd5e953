#include "mosaic/TemporaryOutput.h"

#include <cstdio>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace mosaic_detail {

TemporaryOutput::TemporaryOutput(const fs::path& output) : m_output(output) {
    std::mt19937_64 generator{std::random_device{}()};
    std::error_code ec;
    do {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx",
                      static_cast<unsigned long long>(generator()));
        // The extension stays last: GDAL picks nothing by it, but a person who finds a
        // leftover after a crash sees what it is.
        std::string name = ".";
        name += output.stem().string();
        name += ".kestrune-";
        name += suffix;
        name += ".part";
        name += output.extension().string();
        m_path = output.parent_path() / name;
    } while (fs::exists(m_path, ec));
}

TemporaryOutput::~TemporaryOutput() {
    if (m_path.empty())
        return;
    // The COG driver keeps its overviews in files named after the one it writes.
    const std::string prefix = m_path.filename().string();
    const fs::path folder = m_path.parent_path().empty() ? fs::path(".") : m_path.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
}

bool TemporaryOutput::Publish() {
    std::error_code ec;
    fs::rename(m_path, m_output, ec);
    return !ec;
}

} // namespace mosaic_detail
