#pragma once
// The settings dialog (template 130): the proxy switch with the proxy's address and port, below
// them the URL prefixes the three kinds of tile come from, and last the extra certificate
// authority. The caller fills the members, runs it modally, and on IDOK takes the members back.

#include "platform/Dialog.h"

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
    // the ellipsoid (1060) and its voids filled (1061).
    std::string m_mosaicCrs;
    std::string m_mosaicCells;
    bool m_mosaicEllipsoidal = false;
    bool m_mosaicFillVoids = false;

    // The check box has toggled itself: address and port follow it.
    void OnUseProxy();
    // Reads the controls back and ends the dialog with IDOK; a value that cannot be used (the
    // proxy's address or port, a source, the CA file) is reported instead, and the dialog stays
    // open with nothing taken.
    void OnOkButton();
    // The file chooser of the CA file field; a chosen file replaces the field's text.
    void OnBrowseCaFile();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
};
