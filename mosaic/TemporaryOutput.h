#pragma once
// A hidden name beside the output that the raster is written under, renamed onto the output
// only when it is complete. Whatever is still under that name (GDAL's own side files
// included) goes when the object does.

#include <filesystem>

namespace mosaic_detail {

class TemporaryOutput {
public:
    // A name in the output's folder that nothing has yet: .<name>.kestrune-<random>.part<ext>.
    explicit TemporaryOutput(const std::filesystem::path& output);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Moves the finished file onto the output. Returns false when it could not.
    [[nodiscard]] bool Publish();

private:
    std::filesystem::path m_output;
    std::filesystem::path m_path;
};

} // namespace mosaic_detail
