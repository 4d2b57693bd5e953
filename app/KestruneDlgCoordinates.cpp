#include "app/KestruneDlg.h"

#include "resources/Resources.h"

using namespace resources;

void CKestruneDlg::TakeCoordinate(int editId, std::string& member) {
    member = GetDlgItemText(editId);
    EnableControls();
    ResetProgress();
    ShowBoxOnMap();
    SuggestMosaicFile();
}

void CKestruneDlg::OnChangeNorth() {
    TakeCoordinate(IDC_NORTH, m_north);
}
void CKestruneDlg::OnChangeWest() {
    TakeCoordinate(IDC_WEST, m_west);
}
void CKestruneDlg::OnChangeEast() {
    TakeCoordinate(IDC_EAST, m_east);
}
void CKestruneDlg::OnChangeSouth() {
    TakeCoordinate(IDC_SOUTH, m_south);
}
