#include "settings/settingsDlg.h"

#include "planning/TileSources.h"
#include "resources/Templates.h"

#include <optional>

using namespace resources;

namespace {

struct SourceField {
    int controlId;
    const char* settingName;
    bool mayBeEmpty;
    std::string settingsDlg::*member;
};

// In the order they stand in the dialog, which is the order their problems are reported in.
constexpr SourceField kSourceFields[] = {
    {IDC_SRTM_SOURCE, planning::kSrtmSourceName, false, &settingsDlg::m_srtmSource},
    {IDC_NLCD_SOURCE, planning::kNlcdSourceName, true, &settingsDlg::m_nlcdSource},
    {IDC_USGS_SOURCE, planning::kUsgsSourceName, false, &settingsDlg::m_usgsSource},
    {IDC_COPERNICUS_SOURCE, planning::kCopernicusSourceName, false,
     &settingsDlg::m_copernicusSource},
};

} // namespace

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
    for (const SourceField& field : kSourceFields)
        SetDlgItemText(field.controlId, this->*field.member);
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
    // A source goes into every tile's URL, so one that cannot be used is refused here, where
    // it was typed, rather than at the next fetch.
    for (const SourceField& field : kSourceFields) {
        const std::string text = GetDlgItemText(field.controlId);
        if (text.empty() && field.mayBeEmpty)
            continue;
        if (std::optional<std::string> problem =
                planning::CheckSourceSetting(field.settingName, text)) {
            platform::MessageBox(GetSafeHwnd(), *problem, "Kestrune Error");
            return;
        }
    }
    // Address and port are taken whatever the switch says, so they survive switching off.
    m_proxyOn = IsDlgButtonChecked(IDC_USE_PROXY);
    m_ipText = GetDlgItemText(IDC_PROXY_ADDRESS);
    m_portText = GetDlgItemText(IDC_PROXY_PORT);
    for (const SourceField& field : kSourceFields)
        this->*field.member = GetDlgItemText(field.controlId);
    OnOK();
}
