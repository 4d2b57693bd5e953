#include "app/ProductButtons.h"

#include "resources/Resources.h"

#include <algorithm>

using namespace resources;

namespace {

// The stored names of the first four are what earlier versions wrote; they never change.
constexpr ProductButton kButtons[] = {
    {Srtm1, IDC_RADIO_SRTM1, "SRTM1"}, {Ned1, IDC_RADIO_NED1, "NED1"},
    {Ned13, IDC_RADIO_NED13, "NED13"}, {Nlcd2021, IDC_RADIO_NLCD2021, "NLCD2021"},
    {Cop30, IDC_RADIO_COP30, "COP30"}, {Cop90, IDC_RADIO_COP90, "COP90"},
};

} // namespace

std::span<const ProductButton> ProductButtons() {
    return kButtons;
}

const ProductButton& ButtonOf(DataType type) {
    const auto* button = std::find_if(std::begin(kButtons), std::end(kButtons),
                                      [type](const ProductButton& b) { return b.type == type; });
    return button == std::end(kButtons) ? kButtons[0] : *button;
}

const ProductButton* ButtonWithId(int id) {
    for (const ProductButton& button : kButtons)
        if (button.radioId == id)
            return &button;
    return nullptr;
}

void CheckProductButton(platform::Dialog& dialog, DataType type) {
    // Button by button rather than an id range: the products' ids are not contiguous, and a
    // range would clear whatever check box lies between them.
    for (const ProductButton& button : kButtons)
        dialog.CheckDlgButton(button.radioId, button.type == type);
}
