#pragma once
// The results list control: one row per tile of a fetch (its code, outcome, size, seconds and
// reason). The Qt back end shows a table the user can sort by any column, with each reason whole
// in its tooltip; a double-click on a row is reported, so the caller can, say, centre the tile
// map on that tile.

#include "platform/Control.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ResultRow {
    std::string code;
    std::string outcome;
    std::string reason;
    std::int64_t bytes = 0; // downloaded; 0 when nothing was
    double seconds = 0;     // transfer and processing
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
