#include "app/KestruneDlg.h"

#include "settings/SettingsStore.h"
#include "settings/settingsDlg.h"

// The proxy settings: the dialog is filled from the window's own copies, and OK takes the
// values over and stores all of them, changed or not. Transfers added afterwards use them.
void CKestruneDlg::OnSettings() {
    // A click queued just before a fetch locked the button: a modal dialog now would stall
    // the transfers for as long as it is open.
    if (m_fetchRunning)
        return;
    settingsDlg dlg(this);
    dlg.m_ipText = m_proxyIp;
    dlg.m_portText = m_proxyPort;
    dlg.m_proxyOn = m_useProxy;
    if (dlg.DoModal() != platform::IDOK)
        return;

    m_useProxy = dlg.m_proxyOn;
    settings::WriteSetting(m_regKey, m_regUseProxyName, m_useProxy ? "true" : "false");
    m_proxyIp = dlg.m_ipText;
    m_proxyPort = dlg.m_portText;
    settings::WriteSetting(m_regKey, m_regProxyIpName, m_proxyIp);
    settings::WriteSetting(m_regKey, m_regProxyPortName, m_proxyPort);
}
