/*
 * Holds the raster under a temporary name beside its output until Publish renames it into place.
 * The constructor makes either a file or a folder, and the destructor removes what is left of it,
 * so an unfinished build cleans up after itself.
 */
#include "mosaic/TemporaryOutput.h"

#include "platform/Utf8Path.h"
#include "postprocess/TemporaryPaths.h"

#include <system_error>

namespace fs = std::filesystem;
using namespace postprocess_detail;

namespace mosaic_detail {

fs::path OutputFolder(const fs::path& output) {
    return output.parent_path().empty() ? fs::path(".") : output.parent_path();
}

TemporaryOutput::TemporaryOutput(const fs::path& output, bool folderOfItsOwn) : m_output(output) {
    if (folderOfItsOwn) {
        fs::path folder;
        if (CreateTemporaryDirectory(OutputFolder(output) / output.filename(), folder)) {
            m_folder = folder;
            // The file keeps the output's own name inside the folder, so side files named after it
            // stay in there too.
            m_path = folder / output.filename();
        }
        return;
    }
    std::string name;
    const std::string directory = OutputFolder(output).string() + "/";
    if (CreateTemporaryFile(directory, name).IsOpen())
        m_path = platform::PathFromUtf8(name);
}

TemporaryOutput::~TemporaryOutput() {
    std::error_code ignored;
    if (!m_folder.empty())
        fs::remove_all(m_folder, ignored);
    else if (!m_path.empty())
        fs::remove(m_path, ignored);
}

bool TemporaryOutput::Publish() {
    std::error_code ec;
    fs::rename(m_path, m_output, ec);
    // The name no longer belongs to this object, so the destructor must not remove it. A hidden
    // folder is still removed with whatever remains in it.
    if (!ec)
        m_path.clear();
    return !ec;
}

void RemoveAbandonedOutputs(const fs::path& output) {
    RemoveAbandonedTemporaries(OutputFolder(output), 1);
}

} // namespace mosaic_detail
