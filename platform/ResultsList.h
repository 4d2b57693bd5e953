#pragma once
// The results list control: one row per tile worth a look after a fetch (its code, outcome and
// reason). The Qt back end shows a three-column table; a double-click on a row is reported, so
// the caller can, say, centre the tile map on that tile.

#include "platform/Control.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ResultRow {
    std::string code;
    std::string outcome;
    std::string reason;
    bool operator==(const ResultRow&) const = default;
};

class ResultsListControl : public Control {
public:
    using Control::Control;

    void SetRows(std::vector<ResultRow> rows);
    const std::vector<ResultRow>& Rows() const { return m_rows; }

    // Told the row the user double-clicked.
    void OnRowActivated(std::function<void(const ResultRow&)> handler) {
        m_activated = std::move(handler);
    }
    // The back end reports a double-click with this; a row out of range is ignored.
    void UserActivatedRow(std::size_t index);

private:
    std::vector<ResultRow> m_rows;
    std::function<void(const ResultRow&)> m_activated;
};

} // namespace platform
