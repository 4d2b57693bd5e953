/*
 * Runs a dialog as a set of control values, with an optional native window that mirrors them.
 * Creation builds the controls from the template, asks the back end for the window and then lets
 * the dialog initialise itself. The modal loop takes messages from the queue and dispatches them;
 * WindowProc sorts those that reach the dialog into handlers, until EndDialog sets the flag the
 * loop tests. The native side may be null, so each use of it is guarded and the logic runs the
 * same without a window.
 */
#include "platform/Dialog.h"

#include "platform/ErrorText.h"

#include "platform/MessageQueue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

Dialog::Dialog(const DialogTemplate& tmpl, Dialog* parent) : m_template(tmpl), m_parent(parent) {
}

Dialog::~Dialog() = default;

bool Dialog::Create() {
    // A second call changes nothing and returns false. DoModal ignores that result, so a dialog
    // that was created beforehand can still be run modally.
    if (m_created)
        return false;
    m_created = true;
    // Cleared before OnInitDialog runs: an EndDialog called during initialisation then stays in
    // force, and DoModal leaves without handling a message.
    m_ended = false;
    for (const ControlTemplate& ct : m_template.controls) {
        // The typed getters below cast on Kind() alone, so each kind must be built here as the
        // class its getter returns.
        if (ct.kind == ControlKind::ProgressBar)
            m_controls.push_back(std::make_unique<ProgressControl>(*this, ct));
        else if (ct.kind == ControlKind::TileMap)
            m_controls.push_back(std::make_unique<TileMapControl>(*this, ct));
        else if (ct.kind == ControlKind::ResultsList)
            m_controls.push_back(std::make_unique<ResultsListControl>(*this, ct));
        else
            m_controls.push_back(std::make_unique<Control>(*this, ct));
    }
    // The controls exist by now, so the back end can read them from the dialog. OnInitDialog comes
    // after, so that values it sets reach the native window through ControlChanged.
    m_native = GetBackend().CreateNativeDialog(*this, m_template, m_parent);
    OnInitDialog();
    return true;
}

void Dialog::ShowWindow() {
    if (m_native)
        m_native->Show();
    GetBackend().DialogShown(*this);
}

int Dialog::DoModal() {
    Create();
    if (m_parent && m_parent->Native())
        m_parent->Native()->SetInputEnabled(false);
    ShowWindow();
    while (!m_ended) {
        Message msg;
        if (!PeekMessage(msg)) {
            // Serving the toolkit's events may itself have ended the dialog.
            if (!m_ended)
                WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit request belongs to the outermost loop: end this one and pass it on.
            PostQuitMessage(static_cast<int>(msg.wParam));
            m_result = IDCANCEL;
            break;
        }
        DispatchMessage(msg);
    }
    // Both ways out of the loop pass here, or the parent would stay without input. It is enabled
    // before this dialog hides because a window system may otherwise activate some other window.
    if (m_parent && m_parent->Native())
        m_parent->Native()->SetInputEnabled(true);
    if (m_native)
        m_native->Hide();
    return m_result;
}

// Only records the outcome. The loop sees it once the running handler has returned, and a further
// call before then replaces the result.
void Dialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
}

// Returns the first match in template order, so a repeated id reaches only its first control. The
// dialog keeps ownership of the control.
Control* Dialog::GetDlgItem(int id) const {
    for (const auto& control : m_controls)
        if (control->GetDlgCtrlID() == id)
            return control.get();
    return nullptr;
}

ProgressControl* Dialog::GetProgressItem(int id) const {
    Control* control = GetDlgItem(id);
    if (!control || control->Kind() != ControlKind::ProgressBar)
        return nullptr;
    return static_cast<ProgressControl*>(control);
}

TileMapControl* Dialog::GetTileMapItem(int id) const {
    Control* control = GetDlgItem(id);
    if (!control || control->Kind() != ControlKind::TileMap)
        return nullptr;
    return static_cast<TileMapControl*>(control);
}

ResultsListControl* Dialog::GetResultsListItem(int id) const {
    Control* control = GetDlgItem(id);
    if (!control || control->Kind() != ControlKind::ResultsList)
        return nullptr;
    return static_cast<ResultsListControl*>(control);
}

void Dialog::SetDlgItemText(int id, const std::string& text) {
    if (Control* control = GetDlgItem(id))
        control->SetWindowText(text);
}

// An empty string can mean an empty control or an id that does not exist.
std::string Dialog::GetDlgItemText(int id) const {
    Control* control = GetDlgItem(id);
    return control ? control->GetWindowText() : std::string();
}

// Goes by id range, whatever the kind of control or its group. A checkedId outside the range
// clears every check in it.
void Dialog::CheckRadioButton(int firstId, int lastId, int checkedId) {
    for (const auto& control : m_controls) {
        const int id = control->GetDlgCtrlID();
        if (id >= firstId && id <= lastId)
            control->SetCheck(id == checkedId);
    }
}

bool Dialog::IsDlgButtonChecked(int id) const {
    Control* control = GetDlgItem(id);
    return control && control->GetCheck();
}

void Dialog::CheckDlgButton(int id, bool checked) {
    if (Control* control = GetDlgItem(id))
        control->SetCheck(checked);
}

std::vector<Control*> Dialog::RadioGroupOf(const Control& button) const {
    // A group is the run of radio buttons around `button` in template order.
    std::size_t index = 0;
    while (index < m_controls.size() && m_controls[index].get() != &button)
        ++index;
    if (index == m_controls.size() || button.Kind() != ControlKind::RadioButton)
        return {};
    std::size_t first = index;
    // The start flag is tested on the current button before stepping back. For radio buttons A, B,
    // C, D with A and C starting groups, D steps back to C and stops, giving C and D; B gives A
    // and B, as C's flag ends the forward walk.
    while (first > 0 && !m_controls[first]->Template().groupStart &&
           m_controls[first - 1]->Kind() == ControlKind::RadioButton)
        --first;
    std::vector<Control*> group;
    for (std::size_t i = first; i < m_controls.size(); ++i) {
        Control& control = *m_controls[i];
        if (control.Kind() != ControlKind::RadioButton ||
            (i > first && control.Template().groupStart))
            break;
        group.push_back(&control);
    }
    return group;
}

Control* Dialog::NextInRadioGroup(const Control& button, int step) const {
    const std::vector<Control*> group = RadioGroupOf(button);
    const auto self = std::find(group.begin(), group.end(), &button);
    if (self == group.end() || step == 0)
        return nullptr;
    const auto count = static_cast<std::ptrdiff_t>(group.size());
    const std::ptrdiff_t at = self - group.begin();
    // Stops short of count, so a step of 1 or -1 tries each other button once and never returns to
    // the starting one. Null means that no enabled button was found.
    for (std::ptrdiff_t i = 1; i < count; ++i) {
        // In C++ the remainder of a negative number is not positive, hence the added count. With 3
        // buttons, at 0 and step -1: -1 % 3 is -1, plus 3 is 2, the last button.
        Control* next = group[static_cast<std::size_t>(((at + step * i) % count + count) % count)];
        if (next->IsWindowEnabled())
            return next;
    }
    return nullptr;
}

const Control* Dialog::RadioGroupTabStop(const Control& button) const {
    const std::vector<Control*> group = RadioGroupOf(button);
    if (group.empty())
        return nullptr;
    const auto checked =
        std::find_if(group.begin(), group.end(), [](const Control* c) { return c->GetCheck(); });
    // With nothing checked the first button takes the focus, so the group can still be reached by
    // keyboard.
    return checked != group.end() ? *checked : group.front();
}

// Does nothing when `button` is not a radio button of this dialog, since its group is then empty.
void Dialog::CheckRadioGroup(Control& button) {
    for (Control* control : RadioGroupOf(button))
        control->SetCheck(control == &button);
}

void Dialog::SetTimer(unsigned id, unsigned periodMs) {
    // The qualification is needed: inside the class the plain name finds this member, not the free
    // function.
    platform::SetTimer(GetSafeHwnd(), id, std::chrono::milliseconds(periodMs));
}

void Dialog::KillTimer(unsigned id) {
    platform::KillTimer(GetSafeHwnd(), id);
}

void Dialog::ControlChanged(const Control& control) {
    if (m_native)
        m_native->ControlChanged(control);
}

void Dialog::WindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
    case WM_COMMAND:
        // Enter and Escape style commands are told from real clicks by the marker in lParam alone;
        // both carry IDOK or IDCANCEL with BN_CLICKED.
        if (lParam == kKeyboardCommand && CommandCode(wParam) == BN_CLICKED &&
            (CommandId(wParam) == IDOK || CommandId(wParam) == IDCANCEL))
            OnKeyboardCommand(CommandId(wParam));
        else
            OnCommand(CommandId(wParam), CommandCode(wParam));
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<unsigned>(wParam), lParam);
        break;
    case WM_TIMER:
        OnTimer(static_cast<unsigned>(wParam));
        break;
    case WM_PAINT:
        OnPaint();
        break;
    case WM_CLOSE:
        // The dialog manager turns the close box into Cancel.
        OnCommand(IDCANCEL, BN_CLICKED);
        break;
    default:
        OnMessage(message, wParam, lParam);
        break;
    }
}

void Dialog::OnCommand(int id, unsigned code) {
    // Other notifications, such as an edit's EN_CHANGE, must not be taken for a click on OK or
    // Cancel.
    if (code != BN_CLICKED)
        return;
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

void Dialog::OnSysCommand(unsigned id, std::intptr_t param) {
    DefaultSysCommand(id, param);
}

void Dialog::DefaultSysCommand(unsigned id, std::intptr_t param) {
    (void)param;
    // The window system may use the low four bits of a system command for itself, so they are
    // masked off: 0xF063 becomes 0xF060. Menu ids that differ only in those bits look alike here.
    switch (id & 0xFFF0u) {
    case SC_CLOSE:
        OnCommand(IDCANCEL, BN_CLICKED);
        break;
    case SC_MINIMIZE:
        if (m_native)
            m_native->Minimize();
        break;
    default:
        break;
    }
}

void MessageBox(WindowHandle owner, const std::string& text, const std::string& title) {
    GetBackend().MessageBox(owner, text, title);
}

bool AskYesNo(WindowHandle owner, const std::string& text, const std::string& title) {
    return GetBackend().AskYesNo(owner, text, title);
}

void ShowLastError(const std::string& operation) {
    // Saved first, because building the text below may change errno. For the same reason, call
    // this straight after the operation that failed.
    const int error = errno;
    MessageBox(NoWindow,
               operation + " failed with error " + std::to_string(error) + ": " +
                   SystemErrorText(error),
               "Error");
}

void SetCursor(Cursor cursor) {
    GetBackend().SetCursor(cursor);
}

} // namespace platform
