#include "app/KestruneDlg.h"

#include "app/MosaicStep.h"
#include "app/RasterPump.h"
#include "mosaic/Mosaic.h"
#include "planning/AreaValidation.h"
#include "platform/Utf8Path.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <filesystem>
#include <string>

using namespace resources;

void CKestruneDlg::SuggestMosaicFile() {
    // A name the user typed stays; the one proposed follows the box and the data type.
    const std::string shown = GetDlgItemText(IDC_MOSAIC_FILE);
    if (!shown.empty() && shown != m_suggestedMosaicFile)
        return;
    const bool complete =
        !m_north.empty() && !m_south.empty() && !m_west.empty() && !m_east.empty();
    const planning::Area area = planning::AreaFromTexts(m_north, m_south, m_west, m_east);
    m_suggestedMosaicFile =
        complete && !BoxProblem(area) ? DefaultMosaicFileName(area, m_dataType) : "";
    SetDlgItemText(IDC_MOSAIC_FILE, m_suggestedMosaicFile);
}

std::filesystem::path CKestruneDlg::InOutputDirectory(const std::filesystem::path& name) const {
    // A relative name is in the output directory; an absolute one stays as it is.
    return m_outputDirectory / name;
}

mosaic::Resampling CKestruneDlg::StoredResampling() {
    mosaic::Resampling resampling = mosaic::Resampling::Bilinear;
    mosaic::ResamplingFromName(ReadSetting(m_regKey, settings::kMosaicResamplingName), resampling);
    return resampling;
}

mosaic::RasterSettings CKestruneDlg::StoredRasterSettings() {
    mosaic::RasterSettings raster;
    raster.grid.targetSrs = ReadSetting(m_regKey, settings::kMosaicCrsName);
    // The dialog refused cells that are no size; a hand-edited file's are left out.
    if (!planning::ReadCellSize(ReadSetting(m_regKey, settings::kMosaicCellsName),
                                raster.grid.resolutionX, raster.grid.resolutionY))
        raster.grid.resolutionX = raster.grid.resolutionY = 0;
    if (ReadSetting(m_regKey, settings::kMosaicHeightsName) == "ellipsoidal")
        raster.heights = mosaic::Heights::Ellipsoidal;
    if (ReadSetting(m_regKey, settings::kMosaicFillVoidsName) == "true")
        raster.fillVoidsDistance = mosaic::kDefaultFillVoidsDistance;
    // As the dialog checked them: edges on whole cells only with cells, a raster's grid alone.
    raster.grid.aligned = raster.grid.resolutionX > 0 &&
                          ReadSetting(m_regKey, settings::kMosaicAlignedName) == "true";
    if (const std::string like = ReadSetting(m_regKey, settings::kMosaicLikeName); !like.empty()) {
        raster.grid = {};
        raster.grid.like = InOutputDirectory(platform::PathFromUtf8(like));
    }
    return raster;
}

bool CKestruneDlg::CheckMosaicBeforeFetch() {
    if (!m_rasterWanted)
        return true;
    const std::filesystem::path output = InOutputDirectory(m_rasterWanted->file);
    const std::string problem =
        m_rasterWanted->file.empty()
            ? "Enter the file for the raster of the box, or clear \"Also make one raster of the "
              "box\"."
            : mosaic::CheckMosaicOutput(output);
    // A geoid grid that is not installed, a CRS PROJ does not know: told before the fetch.
    const std::string settingsProblem =
        problem.empty() ? mosaic::CheckRasterSettings(m_rasterWanted->settings, m_dataType, output)
                        : "";
    if (problem.empty() && settingsProblem.empty())
        return true;
    RefuseFetch(problem.empty() ? settingsProblem : problem);
    return false;
}

void CKestruneDlg::ShowRasterStarted() {
    m_processProgress->SetRange(0, kRasterBarRange);
    m_processProgress->SetPos(0);
    SetDlgItemText(IDC_PROCESS_STATUS, kBuildingMosaicText);
    if (m_fetchObserver)
        m_fetchObserver->OnRasterStarted();
}

void CKestruneDlg::ShowRasterEnded(MosaicStepResult result, bool barShown) {
    if (barShown)
        m_processProgress->SetPos(result.built ? kRasterBarRange : 0);
    std::error_code ec;
    if (result.built)
        m_madeRaster =
            std::filesystem::absolute(InOutputDirectory(m_rasterWanted->file), ec).string();
    // The texts name the file as it was given.
    if (result.raster)
        result.text = MosaicEndText(*result.raster, platform::Utf8FromPath(m_rasterWanted->file));
    SetDlgItemText(IDC_PROCESS_STATUS, result.text);
    m_rasterMade = std::move(result);
}

bool CKestruneDlg::MakeRaster(const download::FetchOutcome& box, RasterCells& cells,
                              bool percentShown) {
    bool started = false; // there is something to build from
    int shownPercent = -1;
    RasterPump pump(*this);
    const auto progress = [&](double fraction) {
        const int percent = static_cast<int>(fraction * kRasterBarRange);
        if (percent != shownPercent) {
            shownPercent = percent;
            m_processProgress->SetPos(percent);
            if (percentShown)
                SetDlgItemText(IDC_PROCESS_STATUS, std::string(kBuildingMosaicText) + " " +
                                                       std::to_string(percent) + "%");
        }
        return pump(fraction);
    };
    MosaicStepResult result = RunRasterStep(
        box, cells, InOutputDirectory(m_rasterWanted->file),
        [&] {
            started = true;
            ShowRasterStarted();
        },
        progress, m_rasterWanted->resampling, m_rasterWanted->settings);
    ShowRasterEnded(std::move(result), started);
    return pump.Cancelled();
}

void CKestruneDlg::BuildMosaicAfterFetch() {
    // Nothing planned (the fetch was refused) or cancelled: the user asked for no more.
    if (!m_rasterWanted || m_lastOutcome.tiles.empty() || m_lastOutcome.cancelled)
        return;
    TilesOnDisk cells(m_lastOutcome);
    MakeRaster(m_lastOutcome, cells, true);
}
