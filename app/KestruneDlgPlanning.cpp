#include "app/KestruneDlg.h"

#include "app/ProductButtons.h"

#include "planning/AreaPlan.h"
#include "planning/AreaValidation.h"
#include "planning/TileSources.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <cstdint>
#include <vector>

using namespace download;
using namespace resources;

void CKestruneDlg::StartFetchState() {
    m_fetch.Reset();
    m_fetch.m_outputDirectory = m_outputDirectory;
    m_mbDownloaded = 0.0;
    m_transferRate.Reset();
    // A fetch refused before its transfers leaves no outcome for the raster to be made from.
    m_lastOutcome = FetchOutcome{};
    m_fetchEnded = false;
    m_madeRaster.clear();
    // The authority this fetch's transfers trust: the command line's, else the stored one.
    m_fetchCaFile = m_caFile.empty() ? ReadSetting(m_regKey, settings::kCaFileName) : m_caFile;
    m_planned.clear();
    SetDlgItemText(IDC_DOWNLOAD_STATUS, "");
}

std::string CKestruneDlg::TileSourcePrefix() {
    return TileSourcePrefix(m_dataType);
}

std::string CKestruneDlg::TileSourcePrefix(DataType type) {
    const auto given = m_fetchSources.find(type);
    return planning::EffectiveSource(type, given != m_fetchSources.end() ? given->second
                                                                         : StoredSource(type));
}

std::string CKestruneDlg::StoredSource(DataType type) {
    return ReadSetting(m_regKey, planning::SourceSettingName(type));
}

bool CKestruneDlg::PlanFetch(PlanUse use) {
    const planning::Area area = planning::AreaFromTexts(m_north, m_south, m_west, m_east);
    const std::shared_ptr<const planning::AreaShape> shape = AreaOfTheFields();
    if (auto problem = BoxProblem(area)) {
        RefuseFetch(*problem);
        return false;
    }
    // The products of this fetch: the chosen one, then any a request added.
    const std::vector<DataType> types =
        m_fetchTypes.empty() ? std::vector<DataType>{m_dataType} : m_fetchTypes;
    // Read when the fetch starts, so a source changed in Settings counts from the next fetch.
    std::vector<std::string> sources;
    for (DataType type : types) {
        sources.push_back(TileSourcePrefix(type));
        if (auto problem = planning::CheckSource(type, sources.back())) {
            RefuseFetch(*problem);
            return false;
        }
    }

    for (int id : {IDC_FETCH, IDC_SET_DIRECTORY, IDC_SETTINGS, IDC_MOSAIC, IDC_MOSAIC_FILE,
                   IDC_DETAILS, IDC_ONLY_BOX, IDC_AREA_FILE})
        GetDlgItem(id)->EnableWindow(false);
    for (const ProductButton& button : ProductButtons())
        GetDlgItem(button.radioId)->EnableWindow(false);
    GetDlgItem(platform::IDCANCEL)->SetWindowText("Cancel");
    m_fetchRunning = true;

    std::vector<planning::TileExtent> extents;
    for (DataType type : types) {
        extents.push_back(planning::ComputeExtent(area, type));
        extents.back().plannedCount = planning::PlannedCount(extents.back(), shape.get());
    }
    m_fetch.m_area = area;
    m_fetch.m_areaShape = shape;
    m_fetch.m_dataType = m_dataType;
    m_fetch.m_source = sources.front();
    for (std::size_t i = 1; i < sources.size(); ++i)
        m_fetch.m_source += " " + sources[i];
    m_fetch.m_mapsToFetch = 0;
    for (const planning::TileExtent& extent : extents)
        m_fetch.m_mapsToFetch += extent.plannedCount;

    // The bars take a 16-bit range; the largest plan fits.
    const auto range = static_cast<std::uint16_t>(m_fetch.m_mapsToFetch);
    for (platform::ProgressControl* bar : {m_downloadProgress, m_processProgress}) {
        bar->SetStep(1);
        bar->SetRange(0, range);
        bar->SetPos(0);
    }
    ShowPlannedCount();

    SetDlgItemText(IDC_PHASE, "Determining required files...");
    SetDlgItemText(IDC_PROCESS_STATUS, "");

    // One job array for every product, in plan order product after product.
    int indexBase = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        planning::ForEachTileInArea(extents[i], types[i], sources[i], shape.get(),
                                    [this, indexBase, use](planning::PlannedTile tile) {
                                        tile.index += indexBase;
                                        tile.outputDirectory = m_outputDirectory;
                                        PlanTile(tile, use);
                                    });
        indexBase += extents[i].plannedCount;
    }
    return true;
}

void CKestruneDlg::PlanTile(const planning::PlannedTile& tile, PlanUse use) {
    const bool present = planning::TileExists(tile);
    if (use != PlanUse::TellOnly)
        m_planned.push_back(tile);
    if (m_onTilePlanned)
        m_onTilePlanned(tile, present);
    if (present) {
        --m_fetch.m_mapsToFetch;
        ++m_fetch.m_mapsExisting;
        if (use == PlanUse::Fetch)
            m_fetch.m_presentTiles.push_back(tile);
        ShowPlannedCount();
        return;
    }
    if (use == PlanUse::Fetch)
        m_fetch.AddJob(tile);
}

void CKestruneDlg::EndFetchAfterPlan() {
    m_fetchRunning = false;
    EnableControls();
    // What the fetch changed on disk and learnt of the server, said at once in the count line.
    RememberTilesNotOnServer(m_lastOutcome);
    ShowPlanSummary();
    if (m_closeWhenFetchEnds) {
        m_closeWhenFetchEnds = false;
        OnCloseButton();
    }
}
