/*
 * Keeps the rows of a fetch's outcome and shows them in a modal dialog, which opens only when no
 * fetch is running and there are rows to show.
 */
#include "app/KestruneDlg.h"

#include "app/ResultsDlg.h"
#include "resources/Resources.h"

#include <filesystem>
#include <system_error>

using namespace download;
using namespace resources;

void CKestruneDlg::ShowTileResults(const FetchOutcome& outcome) {
    m_resultRows = ResultRowsOf(outcome);
    EnableControls();
}

std::unique_ptr<CResultsDlg> CKestruneDlg::MakeResultsDialog() {
    return std::make_unique<CResultsDlg>(
        this, m_resultRows,
        [this](const std::string& code) {
            // Lets the dialog centre the map on a tile by its code; without a map nothing happens.
            if (m_tileMap)
                m_tileMap->CenterOn(code);
        },
        m_outputDirectory.string(), m_madeRaster);
}

void CKestruneDlg::OnDetails() {
    if (m_fetchRunning || m_resultRows.empty())
        return;
    MakeResultsDialog()->DoModal();
}
