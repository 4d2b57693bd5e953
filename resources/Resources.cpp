/*
 * Maps resource ids to dialog templates and menu text through plain switches, so a new dialog
 * needs a case here besides its own template function.
 */
#include "resources/Resources.h"

#include "resources/Templates.h"

#include <stdexcept>

namespace resources {

const platform::DialogTemplate* FindDialogTemplate(int id) {
    switch (id) {
    case IDD_KESTRUNE_DIALOG:
        return &MainDialogTemplate();
    case IDD_ABOUTBOX:
        return &AboutDialogTemplate();
    case IDD_SETTINGS:
        return &SettingsDialogTemplate();
    case IDD_RESULTS:
        return &ResultsDialogTemplate();
    case IDD_LICENCES:
        return &LicenceDialogTemplate();
    default:
        return nullptr;
    }
}

// Turns the null of FindDialogTemplate into an exception: an unknown id here is a programming
// mistake, not a condition to handle.
const platform::DialogTemplate& DialogTemplateById(int id) {
    const platform::DialogTemplate* tmpl = FindDialogTemplate(id);
    if (!tmpl)
        throw std::logic_error("no dialog template " + std::to_string(id));
    return *tmpl;
}

std::string LoadResourceString(int id) {
    switch (id) {
    case IDS_ABOUTBOX:
        return "&About Kestrune...";
    default:
        return {};
    }
}

} // namespace resources
