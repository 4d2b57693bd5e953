#pragma once
// The settings dialog (template 130): the proxy switch with the proxy's address and port, below
// them the URL prefixes the three kinds of tile come from, and last the extra certificate
// authority. The caller fills the members, runs it modally, and on IDOK takes the members back.

#include "platform/Dialog.h"

#include <functional>
#include <optional>
#include <string>

class settingsDlg : public platform::Dialog {
public:
    explicit settingsDlg(platform::Dialog* parent);

    std::string m_ipText;   // shown in the address edit 1020 (host or address), read back on OK
    std::string m_portText; // shown in edit 1022, read back on OK
    bool m_proxyOn = false; // the "Use proxy server" check box 1021

    // The "SRTM source", "NLCD source" and "USGS source" fields: shown when the dialog opens,
    // read back on OK once all three are usable. An empty NLCD source means none.
    std::string m_srtmSource;
    std::string m_nlcdSource;
    std::string m_usgsSource;
    // The "CA file" field 1028: a PEM file of extra authorities, empty for the system's only.
    std::string m_caFile;
    std::string m_copernicusSource;
    // How the raster of the box resamples coarser tiles: "nearest", "bilinear" or "cubic";
    // anything else shows as bilinear.
    std::string m_mosaicResampling;
    // The raster of the box's CRS and cells as typed (edits 1058 and 1059), its heights above
    // the ellipsoid (1060), its voids filled (1061), its edges on whole cells (1062) and the
    // raster whose grid it takes (edit 1063, with its Browse... button 1068).
    std::string m_mosaicCrs;
    std::string m_mosaicCells;
    bool m_mosaicEllipsoidal = false;
    bool m_mosaicFillVoids = false;
    bool m_mosaicAligned = false;
    std::string m_mosaicLike;

    // The tile cache row: its folder (shown as given; the window gives the default when none is
    // stored) and its cap as typed ("20G"; empty: the default), read back on OK. What needs the
    // cache itself comes from the window: what the cache in a folder holds (a line of text), the
    // Empty button's work (the same line afterwards), and why a cap cannot be used.
    std::string m_cacheFolder;
    std::string m_cacheCap;
    std::function<std::string(const std::string& folder)> m_cacheSummary;
    std::function<std::string(const std::string& folder)> m_emptyCache;
    std::function<std::optional<std::string>(const std::string& cap)> m_cacheCapProblem;

    // The check box has toggled itself: address and port follow it.
    void OnUseProxy();
    // Reads the controls back and ends the dialog with IDOK; a value that cannot be used (the
    // proxy's address or port, a source, the CA file) is reported instead, and the dialog stays
    // open with nothing taken.
    void OnOkButton();
    // The file choosers of the CA file and "Same grid as" fields; a chosen file replaces the
    // field's text.
    void OnBrowseCaFile();
    void OnBrowseLikeRaster();
    // Empties the cache of the folder in the field, after asking.
    void OnEmptyCache();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
};
