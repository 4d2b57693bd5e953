#include "app/KestruneDlg.h"

#include "app/AboutDlg.h"
#include "app/ProductButtons.h"
#include "platform/MessageQueue.h"
#include "resources/Templates.h"
#include "settings/SettingsStore.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace resources;

CKestruneDlg::CKestruneDlg(platform::Dialog* parent)
    : platform::Dialog(MainDialogTemplate(), parent), m_hIcon(IDR_MAINFRAME) {
}

CKestruneDlg::~CKestruneDlg() = default;

bool CKestruneDlg::OnInitDialog() {
    m_northEdit.SubclassControl(GetDlgItem(IDC_NORTH));
    m_westEdit.SubclassControl(GetDlgItem(IDC_WEST));
    m_eastEdit.SubclassControl(GetDlgItem(IDC_EAST));
    m_southEdit.SubclassControl(GetDlgItem(IDC_SOUTH));

    if (platform::NativeDialog* native = Native()) {
        const std::string about = LoadResourceString(IDS_ABOUTBOX);
        if (!about.empty()) {
            native->AppendMenuSeparator();
            native->AppendMenuItem(IDM_ABOUTBOX, about);
        }
        native->SetIcon(m_hIcon, true);
        native->SetIcon(m_hIcon, false);
    }

    m_downloadProgress = GetProgressItem(IDC_DOWNLOAD_PROGRESS);
    m_processProgress = GetProgressItem(IDC_PROCESS_PROGRESS);

    GetDlgItem(IDC_FETCH)->EnableWindow(false);
    GetDlgItem(IDC_DETAILS)->EnableWindow(false); // until a fetch leaves rows to show

    CheckProductButton(*this, Srtm1);
    m_dataType = Srtm1;

    std::error_code ec;
    const std::filesystem::path start = std::filesystem::current_path(ec);
    if (ec) {
        errno = ec.value();
        platform::ShowLastError("GetCurrentDirectory");
        m_cookiePath.clear();
    } else {
        m_startDirectory = start.string();
        m_cookiePath = m_startDirectory + "/cookie";
        m_outputDirectory = start;
    }

    m_regKey = settings::kKey;
    m_regDirectoryName = settings::kDirectoryName;
    m_regProxyIpName = settings::kProxyIpName;
    m_regProxyPortName = settings::kProxyPortName;
    m_regUseProxyName = settings::kUseProxyName;

    m_directory = ReadSetting(m_regKey, m_regDirectoryName);
    m_proxyIp = ReadSetting(m_regKey, m_regProxyIpName);
    m_proxyPort = ReadSetting(m_regKey, m_regProxyPortName);
    m_useProxy = ReadSetting(m_regKey, m_regUseProxyName) == "true";

    // A stored folder that is gone (or the empty text of a first run) leaves the start-up
    // directory the output directory, silently.
    if (UseOutputDirectory(m_directory))
        SetDlgItemText(IDC_DIRECTORY, m_directory);
    InitMapAndLastBox();
    return true;
}

std::string CKestruneDlg::ReadSetting(const std::string& key, const std::string& valueName) {
    return settings::ReadSetting(key, valueName, m_directory);
}

void CKestruneDlg::EnableControls() {
    if (m_fetchRunning)
        return;
    if (!m_east.empty() && !m_west.empty() && !m_south.empty() && !m_north.empty())
        GetDlgItem(IDC_FETCH)->EnableWindow(true);
    for (int id : {IDC_SET_DIRECTORY, IDC_SETTINGS, IDC_MOSAIC, IDC_MOSAIC_FILE, IDC_ONLY_BOX,
                   IDC_AREA_FILE})
        GetDlgItem(id)->EnableWindow(true);
    for (const ProductButton& button : ProductButtons())
        GetDlgItem(button.radioId)->EnableWindow(true);
    GetDlgItem(IDC_DETAILS)->EnableWindow(!m_resultRows.empty());
    GetDlgItem(platform::IDCANCEL)->SetWindowText("Close");
}

void CKestruneDlg::ResetProgress() {
    if (m_fetchRunning)
        return;
    m_downloadProgress->SetPos(0);
    m_processProgress->SetPos(0);
    for (int id : {IDC_MEGABYTES, IDC_RATE, IDC_DOWNLOAD_STATUS, IDC_PHASE, IDC_PROCESS_STATUS})
        SetDlgItemText(id, "");
    // The rows are the last fetch's, as the lines were.
    m_resultRows.clear();
    m_madeRaster.clear();
    GetDlgItem(IDC_DETAILS)->EnableWindow(false);
}

void CKestruneDlg::OnCommand(int id, unsigned code) {
    using platform::BN_CLICKED;
    using platform::EN_CHANGE;
    if (code == EN_CHANGE) {
        switch (id) {
        case IDC_NORTH:
            OnChangeNorth();
            break;
        case IDC_WEST:
            OnChangeWest();
            break;
        case IDC_EAST:
            OnChangeEast();
            break;
        case IDC_SOUTH:
            OnChangeSouth();
            break;
        default:
            break;
        }
        return;
    }
    if (code != BN_CLICKED)
        return;
    if (const ProductButton* button = ButtonWithId(id)) {
        SelectDataType(button->type);
        return;
    }
    switch (id) {
    case IDC_FETCH:
        StoreLastBox();
        OnFetch();
        break;
    case IDC_SET_DIRECTORY:
        OnSetDirectory();
        break;
    case IDC_AREA_FILE:
        OnAreaFromFile();
        break;
    case platform::IDCANCEL:
        OnCancel();
        break;
    case IDC_SETTINGS:
        OnSettings();
        break;
    case IDC_DETAILS:
        OnDetails();
        break;
    case platform::IDOK:
        OnOK();
        break;
    default:
        break;
    }
}

// IDOK from a button or the program ends the dialog, but never in the middle of a fetch, whose
// workers still hold pointers into the dialog. The Enter key comes to OnKeyboardCommand.
void CKestruneDlg::OnOK() {
    if (!m_fetchRunning)
        EndDialog(platform::IDOK);
}

// The close box comes here as Cancel, like the Close button; Escape only during a fetch.
void CKestruneDlg::OnCancel() {
    OnCloseButton();
}

void CKestruneDlg::OnCloseButton() {
    StoreLastBox();
    platform::PostQuitMessage(0);
}

void CKestruneDlg::SelectDataType(DataType type) {
    m_dataType = type;
    EnableControls();
    ResetProgress();
    ShowBoxOnMap();
    SuggestMosaicFile();
}

void CKestruneDlg::OnSysCommand(unsigned id, std::intptr_t param) {
    if ((id & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    } else if ((id & 0xFFF0u) == platform::SC_CLOSE && m_fetchRunning) {
        // The close box or the window menu's Close mid-fetch would throw the transfers away
        // with one stray click: asked first, and then the fetch stops and the program ends.
        if (platform::AskYesNo(GetSafeHwnd(), kCloseDuringFetchQuestion, "Kestrune")) {
            m_closeWhenFetchEnds = true;
            OnCloseButton();
        }
    } else {
        DefaultSysCommand(id, param);
    }
}

void CKestruneDlg::OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    (void)wParam, (void)lParam;
    // The fetch's own pump counts a worker's report without dispatching it; one that reaches
    // the window was taken by another loop, such as the About box's, and is counted here.
    if (message == WM_WORKER_DONE)
        OnWorkerDone();
}
