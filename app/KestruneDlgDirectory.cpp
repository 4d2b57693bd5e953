#include "app/KestruneDlg.h"

#include "platform/UsableDirectory.h"
#include "platform/Utf8Path.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

bool CKestruneDlg::UseOutputDirectory(const std::string& folder) {
    if (!platform::IsUsableDirectory(folder))
        return false;
    // Links resolved, as the folder would be once entered: the tiles' paths are built on it.
    const std::filesystem::path path = platform::PathFromUtf8(folder);
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (ec)
        resolved = std::filesystem::absolute(path, ec).lexically_normal();
    m_outputDirectory = std::move(resolved);
    return true;
}

// Choosing the output directory shows it in IDC_DIRECTORY and stores it, so the next start
// uses it again; the working directory is left alone.
void CKestruneDlg::OnSetDirectory() {
    // A click queued before a fetch locked the button must not move the tree under the
    // transfers and workers, whose paths are under the output directory.
    if (m_fetchRunning)
        return;
    if (!BrowseForFolder(m_folderBuffer))
        return;
    if (UseOutputDirectory(m_folderBuffer)) {
        SetDlgItemText(resources::IDC_DIRECTORY, m_folderBuffer);
        // Another folder holds other tiles: the map and the count line read them again.
        ShowBoxOnMap();
    } else {
        platform::ShowLastError("SetCurrentDirectory");
    }
    // Stored even when it could not be entered now: the next start tries it again.
    settings::WriteSetting(m_regKey, m_regDirectoryName, m_folderBuffer);
}

bool CKestruneDlg::BrowseForFolder(std::string& buffer) {
    std::optional<std::string> chosen =
        platform::GetBackend().BrowseForFolder("Please select a folder.");
    if (!chosen)
        return false;
    buffer = std::move(*chosen);
    return true;
}
