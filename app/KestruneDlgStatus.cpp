#include "app/KestruneDlg.h"

// The status display comes with planning.
int CKestruneDlg::ShowPlannedCount() {
    return 0;
}

void CKestruneDlg::OnTimer(unsigned id) {
    (void)id;
}
