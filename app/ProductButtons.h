#pragma once
// The window's radio button of each product, and the name the last chosen one is remembered by.
// Every place that loops over the buttons reads this table, so a product's button is added in
// one row beside its control in the template.

#include "planning/DataType.h"
#include "platform/Dialog.h"

#include <span>

struct ProductButton {
    DataType type;
    int radioId;
    // The "Last data type" value that brings the button back at the next start.
    const char* storedName;
};

// One row per product of planning's table, in its order.
std::span<const ProductButton> ProductButtons();

// The button of `type`; every product has one.
const ProductButton& ButtonOf(DataType type);

// The button whose control id is `id`, or nullptr when `id` is no product's button.
const ProductButton* ButtonWithId(int id);

// Checks the button of `type` and clears every other product's button (the radio group).
void CheckProductButton(platform::Dialog& dialog, DataType type);
