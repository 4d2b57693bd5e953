#include "app/KestruneDlg.h"

#include "resources/Resources.h"

#include <chrono>

using namespace resources;

void CKestruneDlg::ShowTransferRate() {
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    m_transferRate.Add(now, m_mbDownloaded, m_mbTotal);
    // All that was expected has arrived: no rate to keep up, no time left to tell.
    SetDlgItemText(IDC_RATE, m_mbDownloaded < m_mbTotal ? m_transferRate.Text() : "");
}

void CKestruneDlg::EndTransferRate() {
    m_transferRate.Reset();
    SetDlgItemText(IDC_RATE, "");
}
