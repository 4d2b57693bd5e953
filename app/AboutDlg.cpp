#include "app/AboutDlg.h"

#include "resources/Templates.h"

CAboutDlg::CAboutDlg(platform::Dialog* parent)
    : platform::Dialog(resources::AboutDialogTemplate(), parent) {
}
