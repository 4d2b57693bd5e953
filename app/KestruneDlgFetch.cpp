#include "app/KestruneDlg.h"

// The fetch comes with planning and the transfers.
void CKestruneDlg::OnFetch() {
}

int CKestruneDlg::PumpMessages() {
    return 0;
}

void CKestruneDlg::AddTransfer(CURLM* multi, TileJob& job) {
    (void)multi, (void)job;
}
