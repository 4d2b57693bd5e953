#include "app/KestruneDlg.h"

#include "planning/AreaValidation.h"
#include "planning/TileSources.h"
#include "resources/Resources.h"

#include <cstdint>

using namespace resources;

namespace {

constexpr const char* kErrorTitle = "Kestrune Error";

} // namespace

void CKestruneDlg::StartFetchState() {
    m_fetch.Reset();
    m_mbDownloaded = 0.0;
    m_transferRate.Reset();
    // A fetch refused before its transfers leaves no outcome for the raster to be made from.
    m_lastOutcome = FetchOutcome{};
    SetDlgItemText(IDC_DOWNLOAD_STATUS, "");
}

std::string CKestruneDlg::TileSourcePrefix() {
    if (!m_sourceOverride.empty())
        return planning::EffectiveSource(m_dataType, m_sourceOverride);
    return planning::EffectiveSource(
        m_dataType, ReadSetting(m_regKey, planning::SourceSettingName(m_dataType)));
}

bool CKestruneDlg::PlanFetch() {
    const planning::Area area = planning::AreaFromTexts(m_north, m_south, m_west, m_east);
    if (auto problem = planning::ValidateArea(area)) {
        platform::MessageBox(GetSafeHwnd(), *problem, kErrorTitle);
        return false;
    }
    // Read when the fetch starts, so a source changed in Settings counts from the next fetch.
    const std::string source = TileSourcePrefix();
    if (auto problem = planning::CheckSource(m_dataType, source)) {
        platform::MessageBox(GetSafeHwnd(), *problem, kErrorTitle);
        return false;
    }

    for (int id : {IDC_FETCH, IDC_SET_DIRECTORY, IDC_RADIO_SRTM1, IDC_RADIO_NED1, IDC_RADIO_NED13,
                   IDC_RADIO_NLCD2021, IDC_RADIO_COP30, IDC_RADIO_COP90, IDC_SETTINGS, IDC_MOSAIC,
                   IDC_MOSAIC_FILE, IDC_DETAILS})
        GetDlgItem(id)->EnableWindow(false);
    GetDlgItem(platform::IDCANCEL)->SetWindowText("Cancel");
    m_fetchRunning = true;

    const planning::TileExtent extent = planning::ComputeExtent(area, m_dataType);
    m_fetch.m_area = area;
    m_fetch.m_dataType = m_dataType;
    m_fetch.m_source = source;
    m_fetch.m_mapsToFetch = extent.plannedCount;

    // The bars take a 16-bit range; the largest plan fits.
    const auto range = static_cast<std::uint16_t>(m_fetch.m_mapsToFetch);
    m_downloadProgress->SetStep(1);
    m_processProgress->SetStep(1);
    m_downloadProgress->SetRange(0, range);
    m_processProgress->SetRange(0, range);
    m_downloadProgress->SetPos(0);
    m_processProgress->SetPos(0);
    ShowPlannedCount();

    SetDlgItemText(IDC_PHASE, "Determining required files...");
    SetDlgItemText(IDC_PROCESS_STATUS, "");

    planning::ForEachTile(extent, m_dataType, source, [this](const planning::PlannedTile& tile) {
        const bool present = planning::TileExists(tile);
        if (m_onTilePlanned)
            m_onTilePlanned(tile, present);
        if (present) {
            --m_fetch.m_mapsToFetch;
            ++m_fetch.m_mapsExisting;
            m_fetch.m_presentTiles.push_back(tile);
            ShowPlannedCount();
            return;
        }
        m_fetch.m_jobs.emplace_back(tile);
    });
    return true;
}

void CKestruneDlg::EndFetchAfterPlan() {
    m_fetchRunning = false;
    EnableControls();
}
