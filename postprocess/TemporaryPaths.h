#pragma once
// Hidden temporary names beside an output, so that nothing appears under its real name before
// it is complete, and the helpers that publish or discard them.

#include "platform/File.h"

#include <filesystem>
#include <optional>
#include <string>

namespace postprocess_detail {

// Creates a new, empty file with a hidden unique name (it holds the process id) in `directory`
// (which ends with "/" or is empty for the current directory), mode 0666 less the umask. Returns
// the file (not open on failure, errno saying why) and its name in `path`.
platform::File CreateTemporaryFile(const std::string& directory, std::string& path);

// Creates a new directory with a hidden unique name beside `finalPath` (in the same parent),
// mode 0777 less the umask. Returns false on failure.
bool CreateTemporaryDirectory(const std::filesystem::path& finalPath, std::filesystem::path& path);

// Moves a finished folder onto its final name. When the final folder already exists, the
// finished folder's entries replace the ones of the same name in it. Returns false when the
// folder could not be put in place; the temporary folder is gone in every case.
bool PublishDirectory(const std::filesystem::path& temporary,
                      const std::filesystem::path& finalPath);

// A folder built under a hidden temporary name beside its final place: removed again unless
// Publish() put it in place.
class BuildingDirectory {
public:
    BuildingDirectory() = default;
    ~BuildingDirectory();
    BuildingDirectory(const BuildingDirectory&) = delete;
    BuildingDirectory& operator=(const BuildingDirectory&) = delete;
    bool Create(const std::filesystem::path& finalPath);
    const std::filesystem::path& Path() const { return m_path; }
    bool Publish();

private:
    std::filesystem::path m_finalPath;
    std::filesystem::path m_path;
};

// Removes the temporary files and folders named by this file (hidden, ".kestrune-<pid>-...",
// ".part" at the end) whose making process is gone, in `directory` and in its folders down to
// `depth` levels: what a crash (kill -9, power loss) left. Another live fetch's stay. Returns
// how many went.
int RemoveAbandonedTemporaries(const std::filesystem::path& directory, int depth);

// Why the path `path`, relative to `base` (empty: the working directory), cannot take a tile:
// it or one of its folders is a symbolic link (planted, it would lead writes outside the output
// directory), or a folder of it is no folder. nullopt when each part is real or does not exist
// yet. The reason names the relative part.
std::optional<std::string> LinkedFolderProblem(const std::filesystem::path& path,
                                               const std::filesystem::path& base = {});

// True when `candidate`, once "." and ".." steps are resolved, lies strictly below `folder`.
bool LiesBelow(const std::filesystem::path& folder, const std::filesystem::path& candidate);

} // namespace postprocess_detail
