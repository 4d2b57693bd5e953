#include "resources/Templates.h"

namespace resources {

using platform::ControlKind;

const platform::DialogTemplate& SettingsDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_SETTINGS,
        .title = "Kestrune settings",
        .width = 330,
        .height = 103,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .controls =
            {
                {platform::IDOK,
                 ControlKind::DefaultPushButton,
                 "OK",
                 {219, 82, 50, 14},
                 false,
                 true},
                {platform::IDCANCEL,
                 ControlKind::PushButton,
                 "Cancel",
                 {273, 82, 50, 14},
                 false,
                 true},
                {IDC_PROXY_ADDRESS, ControlKind::IpAddress, "", {97, 47, 100, 15}, false, true},
                {-1, ControlKind::Static, "Proxy server IP address", {14, 49, 78, 8}},
                {IDC_USE_PROXY,
                 ControlKind::CheckBox,
                 "Use proxy server",
                 {22, 28, 71, 10},
                 false,
                 true},
                {IDC_PROXY_PORT, ControlKind::Edit, "", {274, 47, 40, 14}, false, true},
                {-1, ControlKind::Static, "Proxy Server port ", {211, 49, 60, 8}},
                {-1, ControlKind::GroupBox, "Proxy Server Settings", {7, 12, 316, 59}},
            },
    };
    return tmpl;
}

} // namespace resources
