#include "app/NumEdit.h"

bool CNumEdit::OnChar(unsigned char c, const std::string& text, int selStart, int selEnd) {
    (void)c, (void)text, (void)selStart, (void)selEnd;
    return true; // the filter itself comes with coordinate entry
}

void CNumEdit::SubclassControl(platform::Control* edit) {
    m_edit = edit;
    if (!edit)
        return;
    edit->SetCharFilter([](unsigned char c, const platform::Control& control) {
        return OnChar(c, control.GetWindowText(), control.SelectionStart(), control.SelectionEnd());
    });
}
