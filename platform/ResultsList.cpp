#include "platform/ResultsList.h"

namespace platform {

void ResultsListControl::SetRows(std::vector<ResultRow> rows) {
    m_rows = std::move(rows);
    Changed();
}

void ResultsListControl::UserActivatedRow(std::size_t index) {
    if (index >= m_rows.size() || !m_activated)
        return;
    // A copy: the handler may replace the rows.
    const ResultRow row = m_rows[index];
    m_activated(row);
}

} // namespace platform
