#include "app/ResultsDlg.h"

#include "resources/Resources.h"
#include "resources/Templates.h"

#include <utility>

using namespace download;

std::vector<platform::ResultRow> ResultRowsOf(const FetchOutcome& outcome) {
    std::vector<platform::ResultRow> rows;
    for (const TileResult& tile : outcome.tiles) {
        // A tile the server does not have ended as it should, but it is a hole in the box
        // all the same: the user will want to see where.
        if (tile.outcome == TileOutcome::Present || tile.outcome == TileOutcome::Processed)
            continue;
        rows.push_back({tile.plan.code, OutcomeText(tile.outcome), tile.reason});
    }
    return rows;
}

CResultsDlg::CResultsDlg(platform::Dialog* parent, std::vector<platform::ResultRow> rows,
                         std::function<void(const std::string& code)> showTile)
    : platform::Dialog(resources::ResultsDialogTemplate(), parent), m_rows(std::move(rows)),
      m_showTile(std::move(showTile)) {
}

bool CResultsDlg::OnInitDialog() {
    platform::ResultsListControl* list = GetResultsListItem(resources::IDC_RESULTS_LIST);
    list->SetRows(m_rows);
    list->OnRowActivated([this](const platform::ResultRow& row) {
        if (m_showTile)
            m_showTile(row.code);
        EndDialog(platform::IDOK);
    });
    return true;
}
