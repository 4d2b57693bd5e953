#include "app/KestruneDlg.h"

// The settings dialog comes with the dialogs.
void CKestruneDlg::OnSettings() {
}
