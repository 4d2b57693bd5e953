#include "app/KestruneDlg.h"

// The output directory choice comes with the dialogs.
void CKestruneDlg::OnSetDirectory() {
}

bool CKestruneDlg::BrowseForFolder(std::string& buffer) {
    (void)buffer;
    return false;
}
