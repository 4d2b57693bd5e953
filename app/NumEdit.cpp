#include "app/NumEdit.h"

namespace {

bool IsControlCharacter(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// What the system's number format takes as a number of one character.
bool IsNumberCharacter(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

bool CNumEdit::OnChar(unsigned char c, const std::string& text, int selStart, int selEnd) {
    // Backspace and the clipboard shortcuts edit as in any edit.
    if (IsControlCharacter(c))
        return true;
    // A minus sign belongs only at the front.
    if (c == '-' && selStart != 0)
        return false;
    if (!text.empty()) {
        // Nothing goes in front of a leading minus, unless the selection replaces it.
        if (selStart == 0 && selEnd == 0 && text.front() == '-')
            return false;
        // One decimal point, even if the one there is selected and would be replaced.
        if (c == '.' && text.find('.') != std::string::npos)
            return false;
    }
    return IsNumberCharacter(c);
}

void CNumEdit::SubclassControl(platform::Control* edit) {
    m_edit = edit;
    if (!edit)
        return;
    edit->SetCharFilter([](unsigned char c, const platform::Control& control) {
        return OnChar(c, control.GetWindowText(), control.SelectionStart(), control.SelectionEnd());
    });
}
