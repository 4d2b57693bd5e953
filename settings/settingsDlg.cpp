#include "settings/settingsDlg.h"

#include "resources/Templates.h"

using namespace resources;

settingsDlg::settingsDlg(platform::Dialog* parent)
    : platform::Dialog(SettingsDialogTemplate(), parent) {
}

bool settingsDlg::OnInitDialog() {
    platform::Dialog::OnInitDialog();
    SetDlgItemText(IDC_PROXY_ADDRESS, m_ipText);
    SetDlgItemText(IDC_PROXY_PORT, m_portText);
    if (m_proxyOn) {
        CheckDlgButton(IDC_USE_PROXY, true);
    } else {
        // Off, the address and port stay visible, greyed, and come back when switched on.
        GetDlgItem(IDC_PROXY_PORT)->EnableWindow(false);
        GetDlgItem(IDC_PROXY_ADDRESS)->EnableWindow(false);
    }
    return true;
}

void settingsDlg::OnCommand(int id, unsigned code) {
    if (code == platform::BN_CLICKED && id == IDC_USE_PROXY)
        OnUseProxy();
    else if (code == platform::BN_CLICKED && id == platform::IDOK)
        OnOkButton();
    else
        platform::Dialog::OnCommand(id, code);
}

void settingsDlg::OnUseProxy() {
    const bool on = IsDlgButtonChecked(IDC_USE_PROXY);
    GetDlgItem(IDC_PROXY_PORT)->EnableWindow(on);
    GetDlgItem(IDC_PROXY_ADDRESS)->EnableWindow(on);
}

void settingsDlg::OnOkButton() {
    // Address and port are taken whatever the switch says, so they survive switching off.
    m_proxyOn = IsDlgButtonChecked(IDC_USE_PROXY);
    m_ipText = GetDlgItemText(IDC_PROXY_ADDRESS);
    m_portText = GetDlgItemText(IDC_PROXY_PORT);
    OnOK();
}
