/*
 * Opens the licence dialog modally over the About box when its licences button is clicked; that
 * dialog joins its text anew at each initialisation.
 */
#include "app/AboutDlg.h"

#include "resources/Licences.h"
#include "resources/Templates.h"

CAboutDlg::CAboutDlg(platform::Dialog* parent)
    : platform::Dialog(resources::AboutDialogTemplate(), parent) {
}

void CAboutDlg::OnCommand(int id, unsigned code) {
    if (id == resources::IDC_LICENCES && code == platform::BN_CLICKED) {
        CLicenceDlg licences(this);
        licences.DoModal();
        return;
    }
    // Other ids, and other notification codes from the licences button itself, go to the base
    // class.
    platform::Dialog::OnCommand(id, code);
}

std::string LicencesText() {
    return std::string(resources::LicenceText()) + "\n\n" + resources::ThirdPartyText();
}

CLicenceDlg::CLicenceDlg(platform::Dialog* parent)
    : platform::Dialog(resources::LicenceDialogTemplate(), parent) {
}

bool CLicenceDlg::OnInitDialog() {
    SetDlgItemText(resources::IDC_LICENCE_TEXT, LicencesText());
    return true;
}
