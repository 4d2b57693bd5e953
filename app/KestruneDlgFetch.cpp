#include "app/KestruneDlg.h"

// For now a fetch ends right after its plan; the transfers take over from here.
void CKestruneDlg::OnFetch() {
    StartFetchState();
    if (!PlanFetch())
        return;
    EndFetchAfterPlan();
    m_jobs.clear();
}

int CKestruneDlg::PumpMessages() {
    return 0;
}

void CKestruneDlg::AddTransfer(CURLM* multi, TileJob& job) {
    (void)multi, (void)job;
}
