#include "resources/Templates.h"

namespace resources {

using platform::ControlKind;

// Kestrune's licence and the third-party notice, opened from the About box. Eighty columns of
// a fixed-width font fit across; the text scrolls down.
const platform::DialogTemplate& LicenceDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_LICENCES,
        .title = "Kestrune Licences",
        .width = 370,
        .height = 220,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .controls =
            {
                {IDC_LICENCE_TEXT, ControlKind::TextView, "", {6, 6, 358, 186}, false, true},
                {platform::IDOK,
                 ControlKind::DefaultPushButton,
                 "OK",
                 {160, 200, 50, 14},
                 true,
                 true},
            },
    };
    return tmpl;
}

} // namespace resources
