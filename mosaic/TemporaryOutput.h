#pragma once
// Where the raster is written until it is complete, renamed onto the output only then. The
// names are the temporaries every fetch's crash recovery knows (hidden, holding the process id,
// ending in ".part"), so what a kill -9 left is removed by the next run.

#include <filesystem>

namespace mosaic_detail {

class TemporaryOutput {
public:
    // A COG goes into a hidden folder of its own beside the output (GDAL keeps its overviews in
    // side files named after it); a VRT is a hidden file beside the output, since it names the
    // tiles relative to its own folder. Path() is empty when neither could be made.
    TemporaryOutput(const std::filesystem::path& output, bool folderOfItsOwn);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Moves the finished file onto the output. Returns false when it could not.
    [[nodiscard]] bool Publish();

private:
    std::filesystem::path m_output;
    std::filesystem::path m_folder; // the hidden folder, when there is one
    std::filesystem::path m_path;
};

// The folder `output` goes into ("." for a bare name).
std::filesystem::path OutputFolder(const std::filesystem::path& output);

// Removes what builds that were killed left beside `output`.
void RemoveAbandonedOutputs(const std::filesystem::path& output);

} // namespace mosaic_detail
