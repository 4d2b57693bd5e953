#include "settings/settingsDlg.h"

#include "planning/TileSources.h"
#include "resources/Templates.h"
#include "settings/SettingsChecks.h"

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

struct ResamplingChoice {
    int controlId;
    const char* name;
};

constexpr ResamplingChoice kResamplingChoices[] = {
    {IDC_RESAMPLING_NEAREST, "nearest"},
    {IDC_RESAMPLING_BILINEAR, "bilinear"},
    {IDC_RESAMPLING_CUBIC, "cubic"},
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
    SetDlgItemText(IDC_CA_FILE, m_caFile);
    int resampling = IDC_RESAMPLING_BILINEAR;
    for (const ResamplingChoice& choice : kResamplingChoices)
        if (m_mosaicResampling == choice.name)
            resampling = choice.controlId;
    CheckRadioButton(IDC_RESAMPLING_NEAREST, IDC_RESAMPLING_CUBIC, resampling);
    SetDlgItemText(IDC_MOSAIC_CRS, m_mosaicCrs);
    SetDlgItemText(IDC_MOSAIC_CELLS, m_mosaicCells);
    CheckDlgButton(IDC_MOSAIC_ELLIPSOIDAL, m_mosaicEllipsoidal);
    CheckDlgButton(IDC_MOSAIC_FILL_VOIDS, m_mosaicFillVoids);
    CheckDlgButton(IDC_MOSAIC_ALIGNED, m_mosaicAligned);
    SetDlgItemText(IDC_MOSAIC_LIKE, m_mosaicLike);
    SetDlgItemText(IDC_CACHE_FOLDER, m_cacheFolder);
    SetDlgItemText(IDC_CACHE_CAP, m_cacheCap);
    if (m_cacheSummary)
        SetDlgItemText(IDC_CACHE_SIZE, "Tile cache: " + m_cacheSummary(m_cacheFolder));
    return true;
}

void settingsDlg::OnCommand(int id, unsigned code) {
    if (code == platform::BN_CLICKED && id == IDC_USE_PROXY)
        OnUseProxy();
    else if (code == platform::BN_CLICKED && id == platform::IDOK)
        OnOkButton();
    else if (code == platform::BN_CLICKED && id == IDC_CA_BROWSE)
        OnBrowseCaFile();
    else if (code == platform::BN_CLICKED && id == IDC_MOSAIC_LIKE_BROWSE)
        OnBrowseLikeRaster();
    else if (code == platform::BN_CLICKED && id == IDC_CACHE_EMPTY)
        OnEmptyCache();
    else
        platform::Dialog::OnCommand(id, code);
}

void settingsDlg::OnUseProxy() {
    const bool on = IsDlgButtonChecked(IDC_USE_PROXY);
    GetDlgItem(IDC_PROXY_PORT)->EnableWindow(on);
    GetDlgItem(IDC_PROXY_ADDRESS)->EnableWindow(on);
}

void settingsDlg::OnBrowseCaFile() {
    if (std::optional<std::string> chosen =
            platform::GetBackend().BrowseForFile("Choose a CA file", GetDlgItemText(IDC_CA_FILE)))
        SetDlgItemText(IDC_CA_FILE, *chosen);
}

void settingsDlg::OnBrowseLikeRaster() {
    if (std::optional<std::string> chosen = platform::GetBackend().BrowseForFile(
            "Choose the raster whose grid to take", GetDlgItemText(IDC_MOSAIC_LIKE)))
        SetDlgItemText(IDC_MOSAIC_LIKE, *chosen);
}

void settingsDlg::OnEmptyCache() {
    const std::string folder = GetDlgItemText(IDC_CACHE_FOLDER);
    if (!m_emptyCache ||
        !platform::AskYesNo(GetSafeHwnd(),
                            "Remove every tile of the cache in " + folder +
                                "? Projects keep their own tiles; the next fetch of a removed "
                                "tile downloads it again.",
                            "Kestrune"))
        return;
    SetDlgItemText(IDC_CACHE_SIZE, "Tile cache: " + m_emptyCache(folder));
}

void settingsDlg::OnOkButton() {
    const auto refuse = [this](const std::string& problem) {
        platform::MessageBox(GetSafeHwnd(), problem, "Kestrune Error");
    };
    // Every value is refused here, where it was typed, rather than at the next fetch; in the
    // order they stand in the dialog. Switched off, the proxy may be left blank, but what is
    // kept must still be usable once it is switched on.
    const bool proxyOn = IsDlgButtonChecked(IDC_USE_PROXY);
    const std::string address = GetDlgItemText(IDC_PROXY_ADDRESS);
    if (proxyOn || !address.empty()) {
        if (std::optional<std::string> problem = settings::CheckProxyAddress(address))
            return refuse(*problem);
    }
    const std::string port = GetDlgItemText(IDC_PROXY_PORT);
    if (proxyOn || !port.empty()) {
        if (std::optional<std::string> problem = settings::CheckProxyPort(port))
            return refuse(*problem);
    }
    // A source goes into every tile's URL.
    for (const SourceField& field : kSourceFields) {
        const std::string text = GetDlgItemText(field.controlId);
        if (text.empty() && field.mayBeEmpty)
            continue;
        // Named as the field the user is looking at, not as a setting to correct elsewhere.
        const std::string name = std::string("The \"") + field.settingName + "\" field ";
        if (text.empty())
            return refuse(name + "is empty. Enter a source.");
        const std::optional<std::string> problem = field.controlId == IDC_NLCD_SOURCE
                                                       ? planning::SourceProblem(Nlcd2021, text)
                                                       : planning::SourcePrefixProblem(text);
        if (problem) {
            return refuse(name + *problem + ".");
        }
    }
    if (std::optional<std::string> problem = settings::CheckCaFile(GetDlgItemText(IDC_CA_FILE)))
        return refuse(*problem);
    // The CRS is PROJ's to judge, when a raster is made; the cells are numbers.
    if (std::optional<std::string> problem =
            settings::CheckMosaicCells(GetDlgItemText(IDC_MOSAIC_CELLS)))
        return refuse(*problem);
    if (std::optional<std::string> problem = settings::CheckMosaicGrid(
            GetDlgItemText(IDC_MOSAIC_CRS), GetDlgItemText(IDC_MOSAIC_CELLS),
            IsDlgButtonChecked(IDC_MOSAIC_ALIGNED), GetDlgItemText(IDC_MOSAIC_LIKE)))
        return refuse(*problem);
    const std::string cap = GetDlgItemText(IDC_CACHE_CAP);
    if (!cap.empty() && m_cacheCapProblem) {
        if (std::optional<std::string> problem = m_cacheCapProblem(cap))
            return refuse(*problem);
    }
    // Address and port are taken whatever the switch says, so they survive switching off.
    m_proxyOn = IsDlgButtonChecked(IDC_USE_PROXY);
    m_ipText = GetDlgItemText(IDC_PROXY_ADDRESS);
    m_portText = GetDlgItemText(IDC_PROXY_PORT);
    for (const SourceField& field : kSourceFields)
        this->*field.member = GetDlgItemText(field.controlId);
    m_caFile = GetDlgItemText(IDC_CA_FILE);
    m_cacheFolder = GetDlgItemText(IDC_CACHE_FOLDER);
    m_cacheCap = cap;
    for (const ResamplingChoice& choice : kResamplingChoices)
        if (IsDlgButtonChecked(choice.controlId))
            m_mosaicResampling = choice.name;
    m_mosaicCrs = GetDlgItemText(IDC_MOSAIC_CRS);
    m_mosaicCells = GetDlgItemText(IDC_MOSAIC_CELLS);
    m_mosaicEllipsoidal = IsDlgButtonChecked(IDC_MOSAIC_ELLIPSOIDAL);
    m_mosaicFillVoids = IsDlgButtonChecked(IDC_MOSAIC_FILL_VOIDS);
    m_mosaicAligned = IsDlgButtonChecked(IDC_MOSAIC_ALIGNED);
    m_mosaicLike = GetDlgItemText(IDC_MOSAIC_LIKE);
    OnOK();
}
