#include "mosaic/TemporaryOutput.h"

#include "postprocess/TemporaryPaths.h"

#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace postprocess_detail;

namespace mosaic_detail {

namespace {

fs::path FolderOf(const fs::path& output) {
    return output.parent_path().empty() ? fs::path(".") : output.parent_path();
}

} // namespace

TemporaryOutput::TemporaryOutput(const fs::path& output, bool folderOfItsOwn) : m_output(output) {
    if (folderOfItsOwn) {
        fs::path folder;
        if (CreateTemporaryDirectory(FolderOf(output) / output.filename(), folder)) {
            m_folder = folder;
            m_path = folder / output.filename();
        }
        return;
    }
    std::string name;
    const std::string directory = FolderOf(output).string() + "/";
    UniqueFd file(CreateTemporaryFile(directory, name));
    if (file.Get() >= 0)
        m_path = name;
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
    if (!ec)
        m_path.clear();
    return !ec;
}

void RemoveAbandonedOutputs(const fs::path& output) {
    RemoveAbandonedTemporaries(FolderOf(output), 1);
}

} // namespace mosaic_detail
