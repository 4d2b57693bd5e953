#pragma once
// A control of a dialog, held as values. The back end shows those values and feeds the user's
// input back in; the headless back end has nothing but the values.

#include "platform/DialogTemplate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class Dialog;

class Control {
public:
    Control(Dialog& owner, const ControlTemplate& tmpl);
    // Some kinds derive (progress, tile map, results list); the dialog owns them all as Control.
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int GetDlgCtrlID() const { return m_template.id; }
    ControlKind Kind() const { return m_template.kind; }
    const ControlTemplate& Template() const { return m_template; }
    Dialog& Owner() const { return m_owner; }

    // Setting an edit's text from the program notifies EN_CHANGE, as typing does.
    void SetWindowText(const std::string& text);
    const std::string& GetWindowText() const { return m_text; }
    int GetWindowTextLength() const { return static_cast<int>(m_text.size()); }
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const { return m_enabled; }
    void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }

    // Edit selection, as EM_GETSEL gives it: start and end offsets.
    void SetSel(int start, int end);
    int SelectionStart() const { return m_selStart; }
    int SelectionEnd() const { return m_selEnd; }

    // The back end reports user input with these; they update the value and post the
    // notification the dialog logic expects, without echoing the change back to the widget.
    void UserEditedText(const std::string& text, int selStart, int selEnd);
    void UserSelected(int selStart, int selEnd);
    void UserClicked();

    // An edit's keystroke filter, consulted for every typed (not pasted) character before it
    // is inserted: true passes it on, false drops it.
    using CharFilter = std::function<bool(unsigned char c, const Control& edit)>;
    void SetCharFilter(CharFilter filter) { m_charFilter = std::move(filter); }
    bool AcceptsChar(unsigned char c) const { return !m_charFilter || m_charFilter(c, *this); }
    // Types one character as the user would: filtered, then it replaces the selection.
    // Returns whether it went in.
    bool UserTyped(unsigned char c);

protected:
    // Tells the native side that a value changed.
    void Changed();

private:
    Dialog& m_owner;
    ControlTemplate m_template;
    std::string m_text;
    bool m_enabled = true;
    bool m_checked = false;
    int m_selStart = 0, m_selEnd = 0;
    CharFilter m_charFilter;

protected:
    // Progress state; meaningful for ProgressBar controls only.
    int m_rangeLow = 0, m_rangeHigh = 100, m_pos = 0, m_step = 10;
};

// A progress bar with the five operations the logic uses and its 16-bit range.
class ProgressControl : public Control {
public:
    using Control::Control;

    // The bounds are 16-bit, as the window system's own bar takes them.
    void SetRange(std::uint16_t low, std::uint16_t high);
    void SetStep(int step);
    // Returns the previous position. The position is kept inside the range.
    int SetPos(int pos);
    // Advances by the step; past the top it starts again from the bottom, like the
    // window system's own bar. Returns the previous position.
    int StepIt();
    int GetPos() const { return m_pos; }
    int RangeLow() const { return m_rangeLow; }
    int RangeHigh() const { return m_rangeHigh; }
    int Step() const { return m_step; }
};

} // namespace platform
