#include "app/KestruneApp.h"

#include "app/KestruneDlg.h"

CKestruneApp::~CKestruneApp() = default;

bool CKestruneApp::InitInstance() {
    CKestruneDlg dlg;
    dlg.m_showTilePictures = true; // the window's map; the command line reads no tile back
    dlg.DoModal();
    return false;
}
