#include "app/KestruneDlg.h"

#include "planning/TileSources.h"
#include "settings/SettingsStore.h"
#include "settings/settingsDlg.h"

namespace {

// The tile sources as the dialog shows them: what is stored, or the built-in default.
struct SourceSetting {
    DataType type;
    std::string settingsDlg::*member;
};
constexpr SourceSetting kSources[] = {
    {Srtm1, &settingsDlg::m_srtmSource},
    {Nlcd2021, &settingsDlg::m_nlcdSource},
    {Ned1, &settingsDlg::m_usgsSource},
    {Cop30, &settingsDlg::m_copernicusSource},
};

} // namespace

// The settings: the dialog is filled from the window's own proxy copies, the stored tile
// sources and the stored CA file; OK takes the proxy values over and stores them all, changed or
// not, then the three sources and the CA file. Transfers added afterwards use the new proxy; a
// fetch reads the sources when it starts.
void CKestruneDlg::OnSettings() {
    // A click queued just before a fetch locked the button: a modal dialog now would stall
    // the transfers for as long as it is open.
    if (m_fetchRunning)
        return;
    settingsDlg dlg(this);
    dlg.m_ipText = m_proxyIp;
    dlg.m_portText = m_proxyPort;
    dlg.m_proxyOn = m_useProxy;
    for (const SourceSetting& source : kSources)
        dlg.*source.member = planning::EffectiveSource(
            source.type, ReadSetting(m_regKey, planning::SourceSettingName(source.type)));
    dlg.m_caFile = ReadSetting(m_regKey, settings::kCaFileName);
    dlg.m_mosaicResampling = ReadSetting(m_regKey, settings::kMosaicResamplingName);
    dlg.m_mosaicCrs = ReadSetting(m_regKey, settings::kMosaicCrsName);
    dlg.m_mosaicCells = ReadSetting(m_regKey, settings::kMosaicCellsName);
    dlg.m_mosaicEllipsoidal = ReadSetting(m_regKey, settings::kMosaicHeightsName) == "ellipsoidal";
    dlg.m_mosaicFillVoids = ReadSetting(m_regKey, settings::kMosaicFillVoidsName) == "true";
    dlg.m_mosaicAligned = ReadSetting(m_regKey, settings::kMosaicAlignedName) == "true";
    dlg.m_mosaicLike = ReadSetting(m_regKey, settings::kMosaicLikeName);
    const std::string defaultCacheFolder = cache::DefaultCacheFolder().string();
    const std::string cacheFolder = ReadSetting(m_regKey, settings::kCacheFolderName);
    dlg.m_cacheFolder = cacheFolder.empty() ? defaultCacheFolder : cacheFolder;
    dlg.m_cacheCap = ReadSetting(m_regKey, settings::kCacheSizeName);
    dlg.m_cacheSummary = [this](const std::string& folder) { return CacheSummary(folder, false); };
    dlg.m_emptyCache = [this](const std::string& folder) { return CacheSummary(folder, true); };
    dlg.m_cacheCapProblem = [](const std::string& cap) -> std::optional<std::string> {
        const auto bytes = cache::ParseSize(cap);
        if (bytes && *bytes > 0)
            return std::nullopt;
        return "The \"Size limit\" field needs a size such as 20G or 500M, or nothing for the "
               "default.";
    };
    if (dlg.DoModal() != platform::IDOK)
        return;

    m_useProxy = dlg.m_proxyOn;
    settings::WriteSetting(m_regKey, m_regUseProxyName, m_useProxy ? "true" : "false");
    m_proxyIp = dlg.m_ipText;
    m_proxyPort = dlg.m_portText;
    settings::WriteSetting(m_regKey, m_regProxyIpName, m_proxyIp);
    settings::WriteSetting(m_regKey, m_regProxyPortName, m_proxyPort);
    for (const SourceSetting& source : kSources)
        settings::WriteSetting(m_regKey, planning::SourceSettingName(source.type),
                               dlg.*source.member);
    // The next fetch reads it when it starts.
    settings::WriteSetting(m_regKey, settings::kCaFileName, dlg.m_caFile);
    settings::WriteSetting(m_regKey, settings::kMosaicResamplingName, dlg.m_mosaicResampling);
    settings::WriteSetting(m_regKey, settings::kMosaicCrsName, dlg.m_mosaicCrs);
    settings::WriteSetting(m_regKey, settings::kMosaicCellsName, dlg.m_mosaicCells);
    settings::WriteSetting(m_regKey, settings::kMosaicHeightsName,
                           dlg.m_mosaicEllipsoidal ? "ellipsoidal" : "orthometric");
    settings::WriteSetting(m_regKey, settings::kMosaicFillVoidsName,
                           dlg.m_mosaicFillVoids ? "true" : "false");
    settings::WriteSetting(m_regKey, settings::kMosaicAlignedName,
                           dlg.m_mosaicAligned ? "true" : "false");
    settings::WriteSetting(m_regKey, settings::kMosaicLikeName, dlg.m_mosaicLike);
    // The default folder stays the default (it follows XDG_CACHE_HOME) unless another is typed.
    settings::WriteSetting(m_regKey, settings::kCacheFolderName,
                           dlg.m_cacheFolder == defaultCacheFolder ? "" : dlg.m_cacheFolder);
    settings::WriteSetting(m_regKey, settings::kCacheSizeName, dlg.m_cacheCap);
}
