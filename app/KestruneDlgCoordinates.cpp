#include "app/KestruneDlg.h"

#include "resources/Resources.h"

using namespace resources;

void CKestruneDlg::OnChangeNorth() {
    m_north = GetDlgItemText(IDC_NORTH);
    EnableControls();
    ResetProgress();
}

void CKestruneDlg::OnChangeWest() {
    m_west = GetDlgItemText(IDC_WEST);
    EnableControls();
    ResetProgress();
}

void CKestruneDlg::OnChangeEast() {
    m_east = GetDlgItemText(IDC_EAST);
    EnableControls();
    ResetProgress();
}

void CKestruneDlg::OnChangeSouth() {
    m_south = GetDlgItemText(IDC_SOUTH);
    EnableControls();
    ResetProgress();
}
