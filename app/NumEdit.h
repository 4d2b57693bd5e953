#pragma once
// An edit that drops keystrokes which cannot belong to a signed decimal number.

#include "platform/Control.h"

#include <string>

class CNumEdit {
public:
    // The keystroke rule: whether typing `c` into an edit holding `text`, with the selection
    // [selStart, selEnd), passes the character on (true) or drops it (false).
    static bool OnChar(unsigned char c, const std::string& text, int selStart, int selEnd);

    // Binds the filter to an edit of a dialog, so it runs before every typed character.
    void SubclassControl(platform::Control* edit);
    platform::Control* Control() const { return m_edit; }

private:
    platform::Control* m_edit = nullptr;
};
