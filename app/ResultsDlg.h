#pragma once
// Every tile of a fetch, one row each (code, outcome, size, seconds, reason), in a dialog of
// its own (the main window has no room for a table on the smallest screens), with the output
// folder and the raster of the box one click away.

#include "download/TileOutcome.h"
#include "platform/Dialog.h"
#include "platform/ResultsList.h"

#include <functional>
#include <string>
#include <vector>

// A row per tile of the fetch, in plan order.
std::vector<platform::ResultRow> ResultRowsOf(const download::FetchOutcome& outcome);

class CResultsDlg : public platform::Dialog {
public:
    // `showTile` is told the code of a double-clicked row; the dialog then closes, so the map
    // behind it can be seen.
    // `folder` is the output directory, `raster` the raster of the box made (empty: none).
    CResultsDlg(platform::Dialog* parent, std::vector<platform::ResultRow> rows,
                std::function<void(const std::string& code)> showTile, std::string folder = {},
                std::string raster = {});

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;

private:
    std::vector<platform::ResultRow> m_rows;
    std::function<void(const std::string&)> m_showTile;
    std::string m_folder;
    std::string m_raster;
};
