#include "app/KestruneDlg.h"

#include "planning/PlanText.h"
#include "resources/Resources.h"

#include <cstdint>

using namespace resources;

int CKestruneDlg::ShowPlannedCount() {
    if (m_downloadProgress->GetPos() != 0) {
        // Once a download has been counted, a smaller plan only narrows the bars.
        const auto range = static_cast<std::uint16_t>(m_mapsToFetch);
        m_downloadProgress->SetRange(0, range);
        m_processProgress->SetRange(0, range);
        return 0;
    }
    SetDlgItemText(IDC_DOWNLOAD_STATUS, planning::PlannedCountText(m_mapsToFetch));
    return 0;
}

// The megabyte counter: a finished job counts its expected size as received, also when its
// transfer failed.
void CKestruneDlg::OnTimer(unsigned id) {
    (void)id;
    constexpr double kBytesToMb = 0.000001;
    m_mbDownloaded = 0.0;
    m_mbTotal = 0.0;
    for (const TileJob& job : m_jobs) {
        const std::int64_t received = job.finished ? job.bytesExpected : job.bytesReceived;
        m_mbDownloaded += static_cast<double>(received) * kBytesToMb;
        m_mbTotal += static_cast<double>(job.bytesExpected) * kBytesToMb;
    }
    SetDlgItemText(IDC_MEGABYTES, planning::MegabytesText(m_mbDownloaded, m_mbTotal));
}
