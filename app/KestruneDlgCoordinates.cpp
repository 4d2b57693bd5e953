#include "app/KestruneDlg.h"

#include "resources/Resources.h"

using namespace resources;

void CKestruneDlg::TakeCoordinate(int editId, std::string& member) {
    member = GetDlgItemText(editId);
    // A typed change ends the area read from a file; its outline goes with it.
    if (m_tileMap && !AreaOfTheFields())
        m_tileMap->SetOutline({});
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
