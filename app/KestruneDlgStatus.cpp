#include "app/KestruneDlg.h"

#include "planning/PlanText.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cstdint>

using namespace resources;

int CKestruneDlg::ShowPlannedCount() {
    if (m_downloadProgress->GetPos() != 0) {
        // Once a download has been counted, a smaller plan only narrows the bars.
        const auto range = static_cast<std::uint16_t>(m_fetch.m_mapsToFetch);
        m_downloadProgress->SetRange(0, range);
        m_processProgress->SetRange(0, range);
        return 0;
    }
    SetDlgItemText(IDC_DOWNLOAD_STATUS, planning::PlannedCountText(m_fetch.m_mapsToFetch));
    return 0;
}

// The megabyte counter: what the running transfers received of what they expect, what the
// finished downloads received, and the estimate of the jobs not started. A transfer that
// failed (or found no tile) counts nothing: its bytes are no tile's.
void CKestruneDlg::OnTimer(unsigned id) {
    (void)id;
    constexpr double kBytesToMb = 0.000001;
    // Kept up to date by the transfers themselves, so a tick costs the same for 64,800 tiles
    // as for one.
    m_mbTotal = static_cast<double>(m_fetch.m_bytes.expected) * kBytesToMb;
    // A retry starts its transfer again from where the server lets it resume, often from 0,
    // but the bytes will come again: the figure holds rather than running backwards. It never
    // passes the total, which drops when a tile fails for good.
    m_mbDownloaded = std::min(
        std::max(m_mbDownloaded, static_cast<double>(m_fetch.m_bytes.received) * kBytesToMb),
        m_mbTotal);
    SetDlgItemText(IDC_MEGABYTES, planning::MegabytesText(m_mbDownloaded, m_mbTotal));
    ShowTransferRate();
}
