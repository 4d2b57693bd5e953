#include "app/KestruneDlg.h"

#include "planning/AreaValidation.h"
#include "platform/Backend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

using namespace resources;

namespace {

// Beside the last box in the key; read at start-up, written when the box is.
constexpr const char* kWindowSizeName = "Window size";
constexpr const char* kMapViewName = "Map view";
constexpr const char* kMosaicCheckedName = "Raster of the box";
constexpr const char* kMosaicFileName = "Raster file";

// "-105.5 40 12.25": the view's centre and span, written and read the same in every locale.
std::string ViewText(const platform::MapView& view) {
    std::string text;
    for (double value : {view.centerLon, view.centerLat, view.span}) {
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        if (!text.empty())
            text += ' ';
        text.append(number, end);
    }
    return text;
}

bool ParseView(std::string_view text, platform::MapView& view) {
    for (double* value : {&view.centerLon, &view.centerLat, &view.span}) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
        if (error != std::errc())
            return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return text.empty();
}

} // namespace

void CKestruneDlg::RestoreWindowState() {
    if (ReadSetting(m_regKey, kMosaicCheckedName) == "true")
        CheckDlgButton(IDC_MOSAIC, true);
    // A name the user typed; the proposed one follows the box by itself.
    const std::string file = ReadSetting(m_regKey, kMosaicFileName);
    if (!file.empty())
        SetDlgItemText(IDC_MOSAIC_FILE, file);

    platform::NativeDialog* native = Native();
    platform::WindowSize size;
    if (native &&
        std::sscanf(ReadSetting(m_regKey, kWindowSizeName).c_str(), "%dx%d", &size.width,
                    &size.height) == 2 &&
        size.width > 0 && size.height > 0)
        native->SetWindowSize(size);

    platform::MapView view;
    if (m_tileMap && ParseView(ReadSetting(m_regKey, kMapViewName), view)) {
        m_tileMap->SetView(view);
        // The restored box reaches the map once its edits are served, and would zoom to it:
        // the view the user left with that box is kept instead.
        const planning::Area area =
            planning::AreaFromTexts(GetDlgItemText(IDC_NORTH), GetDlgItemText(IDC_SOUTH),
                                    GetDlgItemText(IDC_WEST), GetDlgItemText(IDC_EAST));
        if (!planning::ValidateArea(area))
            m_restoredView = RestoredView{{area.north, area.west, area.east, area.south}, view};
    }
}

void CKestruneDlg::StoreWindowState() {
    settings::WriteSetting(m_regKey, kMosaicCheckedName,
                           IsDlgButtonChecked(IDC_MOSAIC) ? "true" : "false");
    const std::string file = GetDlgItemText(IDC_MOSAIC_FILE);
    settings::WriteSetting(m_regKey, kMosaicFileName, file == m_suggestedMosaicFile ? "" : file);
    if (platform::NativeDialog* native = Native()) {
        const platform::WindowSize size = native->GetWindowSize();
        if (size.width > 0 && size.height > 0)
            settings::WriteSetting(m_regKey, kWindowSizeName,
                                   std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    if (m_tileMap) {
        settings::WriteSetting(m_regKey, kMapViewName, ViewText(m_tileMap->View()));
    }
}
