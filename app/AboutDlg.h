#pragma once

#include "platform/Dialog.h"

// The About box: icon, version line, notice and OK.
class CAboutDlg : public platform::Dialog {
public:
    explicit CAboutDlg(platform::Dialog* parent);
};
