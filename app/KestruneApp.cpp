#include "app/KestruneApp.h"

#include "app/KestruneDlg.h"

CKestruneApp::~CKestruneApp() = default;

bool CKestruneApp::InitInstance() {
    CKestruneDlg dlg;
    dlg.DoModal();
    return false;
}
