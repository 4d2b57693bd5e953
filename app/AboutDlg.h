#pragma once

#include "platform/Dialog.h"

#include <string>

// The About box: icon, version line, notice, OK, and Licences... which opens the licence of
// Kestrune and the notice of the libraries and data it uses.
class CAboutDlg : public platform::Dialog {
public:
    explicit CAboutDlg(platform::Dialog* parent);

protected:
    void OnCommand(int id, unsigned code) override;
};

// The licence dialog's text: LICENSE, then THIRD-PARTY.
std::string LicencesText();

// The licences, read-only, with OK.
class CLicenceDlg : public platform::Dialog {
public:
    explicit CLicenceDlg(platform::Dialog* parent);

protected:
    bool OnInitDialog() override;
};
