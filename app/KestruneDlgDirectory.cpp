#include "app/KestruneDlg.h"

#include "platform/CurrentDirectory.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// The output directory is the process's working directory: choosing one changes it, shows it in
// IDC_DIRECTORY and stores it, so the next start makes it current again.
void CKestruneDlg::OnSetDirectory() {
    // A click queued before a fetch locked the button must not move the tree under the
    // transfers and workers, which resolve their paths against the working directory.
    if (m_fetchRunning)
        return;
    if (!BrowseForFolder(m_folderBuffer))
        return;
    if (platform::ChangeCurrentDirectory(m_folderBuffer)) {
        SetDlgItemText(resources::IDC_DIRECTORY, m_folderBuffer);
        std::error_code ec;
        m_outputDirectory = std::filesystem::current_path(ec);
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
