/*
 * Holds a control's values and reports changes two ways: Changed() goes through the owning dialog
 * to the native side, and a posted WM_COMMAND reaches the dialog's logic. UserEditedText and
 * UserSelected skip Changed(), since the widget already shows what it reported. Selection offsets
 * count bytes and stay ordered: 0 <= start <= end <= text size.
 */
#include "platform/Control.h"

#include "platform/Dialog.h"
#include "platform/MessageQueue.h"

#include <algorithm>

namespace platform {

Control::Control(Dialog& owner, const ControlTemplate& tmpl)
    : m_owner(owner), m_template(tmpl),
      m_text(tmpl.kind == ControlKind::Icon ? std::string() : tmpl.text) {
}

void Control::Changed() {
    m_owner.ControlChanged(*this);
}

void Control::SetWindowText(const std::string& text) {
    // Setting the same text posts nothing, so an EN_CHANGE handler that writes back an unchanged
    // value does not trigger itself for ever.
    if (text == m_text)
        return;
    m_text = text;
    m_selStart = m_selEnd = static_cast<int>(m_text.size());
    Changed();
    if (Kind() == ControlKind::Edit)
        PostMessage(m_owner.GetSafeHwnd(), WM_COMMAND, MakeCommandParam(GetDlgCtrlID(), EN_CHANGE));
}

void Control::EnableWindow(bool enable) {
    if (enable == m_enabled)
        return;
    m_enabled = enable;
    Changed();
}

void Control::SetCheck(bool checked) {
    if (checked == m_checked)
        return;
    m_checked = checked;
    Changed();
}

void Control::SetSel(int start, int end) {
    const int size = static_cast<int>(m_text.size());
    m_selStart = std::clamp(start, 0, size);
    // The end is clamped from the start, so a reversed range collapses: SetSel(5, 2) on 8
    // characters gives 5 to 5. An end of -1 does not mean the end of the text.
    m_selEnd = std::clamp(end, m_selStart, size);
    Changed();
}

void Control::UserEditedText(const std::string& text, int selStart, int selEnd) {
    // Compared before m_text is overwritten; the selection is taken over even when the text is the
    // same.
    const bool differs = text != m_text;
    m_text = text;
    const int size = static_cast<int>(m_text.size());
    m_selStart = std::clamp(selStart, 0, size);
    m_selEnd = std::clamp(selEnd, m_selStart, size);
    if (differs)
        PostMessage(m_owner.GetSafeHwnd(), WM_COMMAND, MakeCommandParam(GetDlgCtrlID(), EN_CHANGE));
}

void Control::UserSelected(int selStart, int selEnd) {
    const int size = static_cast<int>(m_text.size());
    m_selStart = std::clamp(selStart, 0, size);
    m_selEnd = std::clamp(selEnd, m_selStart, size);
}

bool Control::UserTyped(unsigned char c) {
    if (!m_enabled || !AcceptsChar(c))
        return false;
    std::string text = m_text;
    int start = m_selStart;
    const auto selected = static_cast<std::size_t>(m_selEnd - m_selStart);
    // The filter above sees backspace too. At offset 0 with no selection nothing is erased and no
    // EN_CHANGE follows, yet the key counts as accepted.
    if (c == '\b') {
        // Backspace removes the selection, or the character before the caret.
        if (selected == 0 && start > 0)
            text.erase(static_cast<std::size_t>(--start), 1);
        else
            text.erase(static_cast<std::size_t>(start), selected);
        UserEditedText(text, start, start);
        Changed();
        return true;
    }
    if (c < 0x20 || c == 0x7F)
        return true; // other control characters edit nothing here
    // With 1 to 3 selected in "abcd", typing x gives "axd" and the caret at 2.
    text.replace(static_cast<std::size_t>(start), selected, 1, static_cast<char>(c));
    const int caret = start + 1;
    UserEditedText(text, caret, caret);
    // The widget did not make this edit, and UserEditedText does not echo it, so it must be shown
    // here.
    Changed();
    return true;
}

void Control::UserClicked() {
    if (!m_enabled)
        return;
    switch (Kind()) {
    case ControlKind::RadioButton:
        m_owner.CheckRadioGroup(*this);
        break;
    case ControlKind::CheckBox:
        m_checked = !m_checked;
        Changed();
        break;
    default:
        break;
    }
    // Posted after the check state has changed, so a handler reads the new state.
    PostMessage(m_owner.GetSafeHwnd(), WM_COMMAND, MakeCommandParam(GetDlgCtrlID(), BN_CLICKED));
}

void ProgressControl::SetRange(std::uint16_t low, std::uint16_t high) {
    m_rangeLow = low;
    m_rangeHigh = high;
    // The inner max keeps clamp defined when high is below low; the position is then pinned to
    // low.
    m_pos = std::clamp(m_pos, m_rangeLow, std::max(m_rangeLow, m_rangeHigh));
    Changed();
}

void ProgressControl::SetStep(int step) {
    m_step = step;
    Changed();
}

int ProgressControl::SetPos(int pos) {
    const int previous = m_pos;
    m_pos = std::clamp(pos, m_rangeLow, std::max(m_rangeLow, m_rangeHigh));
    Changed();
    return previous;
}

int ProgressControl::StepIt() {
    const int previous = m_pos;
    m_pos += m_step;
    // With range 0 to 100 and step 10, 95 goes to 105 and wraps to 5, while 90 stops at 100. The
    // clamp below catches steps larger than the range and negative ones.
    if (m_pos > m_rangeHigh)
        m_pos = m_rangeLow + (m_pos - m_rangeHigh);
    m_pos = std::clamp(m_pos, m_rangeLow, std::max(m_rangeLow, m_rangeHigh));
    Changed();
    return previous;
}

} // namespace platform
