/*
 * Turns a fetch's outcome into table rows and shows them in a dialog. The dialog keeps its own
 * rows and paths, fills its controls from them in OnInitDialog, and opens the folder or the raster
 * from OnCommand. An empty path means there is nothing to open, and its button is disabled.
 */
#include "app/ResultsDlg.h"

#include "resources/Resources.h"
#include "resources/Templates.h"

#include "app/MosaicStep.h"
#include "platform/Backend.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

using namespace download;

std::vector<platform::ResultRow> ResultRowsOf(const FetchOutcome& outcome) {
    std::vector<platform::ResultRow> rows;
    for (const TileResult& tile : outcome.tiles) {
        std::int64_t bytes = tile.bytes;
        // A tile that was there already downloaded nothing; its raster's size still tells
        // what lies on disk.
        if (tile.outcome == TileOutcome::Present) {
            // With an error code file_size does not throw; a raster that is missing or cannot be
            // read shows as 0 bytes.
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(TileRasterOnDisk(tile.plan), ec);
            bytes = ec ? 0 : static_cast<std::int64_t>(size);
        }
        // A tile the cache could not give or keep says why, beside its own reason.
        std::string reason = tile.reason;
        // "timed out" and "cache full" become "timed out; cache full"; without a reason of its own
        // the tile shows just "cache full".
        if (!tile.cacheProblem.empty())
            reason += (reason.empty() ? "" : "; ") + tile.cacheProblem;
        rows.push_back({tile.plan.code, OutcomeTextOf(tile), reason, bytes, tile.seconds});
    }
    return rows;
}

CResultsDlg::CResultsDlg(platform::Dialog* parent, std::vector<platform::ResultRow> rows,
                         std::function<void(const std::string& code)> showTile, std::string folder,
                         std::string raster)
    : platform::Dialog(resources::ResultsDialogTemplate(), parent), m_rows(std::move(rows)),
      m_showTile(std::move(showTile)), m_folder(std::move(folder)), m_raster(std::move(raster)) {
}

bool CResultsDlg::OnInitDialog() {
    platform::ResultsListControl* list = GetResultsListItem(resources::IDC_RESULTS_LIST);
    list->SetRows(m_rows);
    // The callback runs before the dialog ends, and the dialog closes even when no callback was
    // given.
    list->OnRowActivated([this](const platform::ResultRow& row) {
        if (m_showTile)
            m_showTile(row.code);
        EndDialog(platform::IDOK);
    });
    SetDlgItemText(resources::IDC_RASTER_PATH, m_raster.empty() ? "No raster of the box was made."
                                                                : "Raster of the box: " + m_raster);
    GetDlgItem(resources::IDC_OPEN_RASTER)->EnableWindow(!m_raster.empty());
    GetDlgItem(resources::IDC_OPEN_FOLDER)->EnableWindow(!m_folder.empty());
    return true;
}

void CResultsDlg::OnCommand(int id, unsigned code) {
    const bool clicked = code == platform::BN_CLICKED;
    // Stays null for anything but a click on one of the two open buttons; those other commands go
    // on to the base class.
    const std::string* path = clicked && id == resources::IDC_OPEN_FOLDER   ? &m_folder
                              : clicked && id == resources::IDC_OPEN_RASTER ? &m_raster
                                                                            : nullptr;
    if (!path) {
        platform::Dialog::OnCommand(id, code);
        return;
    }
    // An empty path ends here quietly; the message appears only when the desktop was asked and
    // could not open it.
    if (!path->empty() && !platform::GetBackend().OpenWithDesktop(*path))
        platform::MessageBox(GetSafeHwnd(), "No program could open " + *path + ".",
                             "Kestrune Error");
}
