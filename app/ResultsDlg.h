#pragma once
// The tiles of a fetch that did not end well, one row each (code, outcome, reason), in a
// dialog of their own: the main window has no room for a table on the smallest screens.

#include "download/TileOutcome.h"
#include "platform/Dialog.h"
#include "platform/ResultsList.h"

#include <functional>
#include <string>
#include <vector>

// A row per tile that failed, was not on the server or was cancelled, in plan order.
std::vector<platform::ResultRow> ResultRowsOf(const download::FetchOutcome& outcome);

class CResultsDlg : public platform::Dialog {
public:
    // `showTile` is told the code of a double-clicked row; the dialog then closes, so the map
    // behind it can be seen.
    CResultsDlg(platform::Dialog* parent, std::vector<platform::ResultRow> rows,
                std::function<void(const std::string& code)> showTile);

protected:
    bool OnInitDialog() override;

private:
    std::vector<platform::ResultRow> m_rows;
    std::function<void(const std::string&)> m_showTile;
};
