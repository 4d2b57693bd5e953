// Each kind of control: prepared once after the dialog manager made it, then kept showing the
// control's values, and the user's input read back into them.

#include "platform/win32/Win32Dialog.h"

#include "platform/win32/Win32Map.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform::win32 {
namespace {

// Sets up the native windows behind a dialog's controls, writes the model's values into them, and
// turns what the user does there back into calls on the model. PrepareControls has to run before
// ShowControl, which relies on the tooltip and list columns made there. Input returns through
// FilterTyping, ControlCommand, ControlNotify and TakeArrowKey. Writing to a window can raise the
// same change message as typing, so ControlCommand ignores edits while m_updating is set. The
// sorted column and its direction are kept in the dialog object, so refilling the results list
// does not lose the user's order.
constexpr UINT_PTR kTypingFilter = 1;

// Typed characters pass the control's filter before the edit inserts them; pasted text goes in
// unfiltered, as on Linux.
LRESULT CALLBACK FilterTyping(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                              DWORD_PTR data) {
    // Control codes, such as backspace (0x08) or Ctrl+V (0x16), also arrive as WM_CHAR. They skip
    // the filter and go on to the edit, or editing keys would stop working.
    if (message == WM_CHAR) {
        auto* control = reinterpret_cast<Control*>(data);
        const auto typed = static_cast<wchar_t>(wParam);
        if (typed >= 0x20 && typed != 0x7F) {
            DWORD start = 0, end = 0;
            ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                           reinterpret_cast<LPARAM>(&end));
            // The model learns the selection first, so that AcceptsChar can judge the character by
            // the place where it would go.
            control->UserSelected(static_cast<int>(start), static_cast<int>(end));
            // The filter takes a single byte, so every character outside ASCII is handed over as
            // 0x80. Returning 0 below drops a refused character before the edit sees it.
            const unsigned char c = typed < 0x80 ? static_cast<unsigned char>(typed) : 0x80;
            if (!control->AcceptsChar(c))
                return 0;
        }
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(edit, &FilterTyping, id);
    }
    // Reached by accepted characters and by every other message, WM_NCDESTROY included: the edit
    // still has to do its own work after the subclass is removed.
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

// A dotted quad as the address control holds it; nullopt for any other text.
std::optional<DWORD> ParseAddress(const std::string& text) {
    // Fields start at zero and grow digit by digit: "192" goes 1, 19, 192. The range is tested
    // after each digit, so a long run of digits stops at the first value over 255 and cannot
    // overflow.
    std::array<int, 4> fields{};
    std::size_t field = 0;
    for (char c : text) {
        if (c == '.') {
            // A fourth dot would move past the last field, so it ends the parse before anything is
            // written there.
            if (++field == fields.size())
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            fields[field] = fields[field] * 10 + (c - '0');
            if (fields[field] > 255)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Exactly three dots have been seen when field is 3; "10.0.1" stops at 2 and is refused.
    if (field != 3)
        return std::nullopt;
    return static_cast<DWORD>(MAKEIPADDRESS(fields[0], fields[1], fields[2], fields[3]));
}

// Rewriting equal text would move the caret of an edit the user is typing in and repaint the
// window for nothing, so the window's present text is compared first.
void SetTextIfDiffers(HWND window, const std::string& text) {
    if (WindowTextOf(window) != text)
        ::SetWindowTextW(window, WideText(text).c_str());
}

// The position in this array is the column number used everywhere: ResultCell and CompareRows
// switch on it, and PrepareControls right-aligns 2 and 3. Reordering the titles means changing
// those places too.
constexpr std::array<const wchar_t*, 5> kResultColumns = {L"Tile", L"Outcome", L"Size", L"Seconds",
                                                          L"Reason"};

// Text of one cell. Sizes are in decimal megabytes, so 2500000 bytes read "2.5 MB"; a size or time
// that is not above zero is not formatted at all.
std::wstring ResultCell(const ResultRow& row, int column) {
    char number[32] = "";
    switch (column) {
    case 0:
        return WideText(row.code);
    case 1:
        return WideText(row.outcome);
    case 2:
        if (row.bytes > 0)
            std::snprintf(number, sizeof number, "%.1f MB", static_cast<double>(row.bytes) / 1e6);
        return WideText(number);
    case 3:
        if (row.seconds > 0)
            std::snprintf(number, sizeof number, "%.1f", row.seconds);
        return WideText(number);
    default:
        return WideText(row.reason);
    }
}

// Passed by address through the list's sort message. It only borrows the rows, which must stay
// unchanged until the sort returns.
struct SortOrder {
    const std::vector<ResultRow>* rows;
    int column;
    bool ascending;
};

// Rows sort by their numbers where the column has them, else by their text.
int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM order) {
    // The list hands over each item's lParam, which ShowResults set to the row's index in Rows(),
    // not its present place on screen.
    const auto& sort = *reinterpret_cast<const SortOrder*>(order);
    const ResultRow& a = (*sort.rows)[static_cast<std::size_t>(first)];
    const ResultRow& b = (*sort.rows)[static_cast<std::size_t>(second)];
    int result = 0;
    switch (sort.column) {
    // Compared as bytes, not as shown: by text, "10.0 MB" would come before "9.5 MB". Subtracting
    // the two comparisons gives 1, 0 or -1 without the overflow a plain difference could have.
    case 2:
        result = (a.bytes > b.bytes) - (a.bytes < b.bytes);
        break;
    case 3:
        result = (a.seconds > b.seconds) - (a.seconds < b.seconds);
        break;
    default: {
        const std::string& x = sort.column == 0 ? a.code : sort.column == 1 ? a.outcome : a.reason;
        const std::string& y = sort.column == 0 ? b.code : sort.column == 1 ? b.outcome : b.reason;
        result = x.compare(y);
        break;
    }
    }
    // The tie-break is not reversed for a descending sort, so equal rows keep ascending index
    // order in both directions.
    if (result == 0) // plan order among equals
        result = (first > second) - (first < second);
    else if (!sort.ascending)
        result = -result;
    return result;
}

// Empties the list and fills it again from the model. Redrawing is off meanwhile, so the user does
// not see the rows come and go one by one; it has to be switched on again before the final
// repaint.
void ShowResults(const ResultsListControl& results, HWND list) {
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    const auto& rows = results.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::wstring code = ResultCell(rows[i], 0);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = code.data();
        // The row's index travels with the item through any later sort. CompareRows, the double
        // click and the info tip all find their row through it.
        item.lParam = static_cast<LPARAM>(i);
        // The list answers with the place it gave the item, and the other cells are written to
        // that place. Column 0 is set by the insertion itself, so the loop below starts at 1.
        const int at = static_cast<int>(
            ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column < static_cast<int>(kResultColumns.size()); ++column) {
            std::wstring cell = ResultCell(rows[i], column);
            LVITEMW sub{};
            sub.iSubItem = column;
            sub.pszText = cell.data();
            ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at),
                           reinterpret_cast<LPARAM>(&sub));
        }
    }
    // The short columns are shown whole; the reason takes the rest.
    for (int column = 0; column < static_cast<int>(kResultColumns.size()); ++column)
        ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE_USEHEADER);
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

// The range is sent before the position because the bar limits a position to the range it has at
// that moment; the other way round, a position above the old range would be cut.
void ShowProgress(const ProgressControl& progress, HWND bar) {
    // An empty range is an empty bar.
    if (progress.RangeHigh() <= progress.RangeLow()) {
        ::SendMessageW(bar, PBM_SETRANGE32, 0, 1);
        ::SendMessageW(bar, PBM_SETPOS, 0, 0);
        return;
    }
    ::SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(progress.RangeLow()),
                   static_cast<LPARAM>(progress.RangeHigh()));
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(progress.GetPos()), 0);
}

// Loads the icon at the exact pixel size asked for, so that it is not stretched on a scaled
// screen. If the program has no such icon, the system's standard one is used.
HICON LoadProgramIcon(int id, int size) {
    HICON icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                                 IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    return icon ? icon : ::LoadIconW(nullptr, IDI_APPLICATION);
}

} // namespace

std::string AddressTextOf(HWND control) {
    DWORD address = 0;
    const LRESULT filled =
        ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    if (filled == 0)
        return {};
    return std::to_string(FIRST_IPADDRESS(address)) + "." +
           std::to_string(SECOND_IPADDRESS(address)) + "." +
           std::to_string(THIRD_IPADDRESS(address)) + "." +
           std::to_string(FOURTH_IPADDRESS(address));
}

// One-time setup by kind of control. Controls whose window was not found are skipped, and kinds
// without a case need no preparation.
void Win32NativeDialog::PrepareControls() {
    const int dpi = static_cast<int>(DpiOf(m_window));
    for (const auto& [control, window] : m_controls) {
        if (!window)
            continue;
        switch (control->Kind()) {
        // The control's address goes along as the subclass data, and FilterTyping casts it back.
        // The control must therefore live as long as its edit window.
        case ControlKind::Edit:
            ::SetWindowSubclass(window, &FilterTyping, kTypingFilter,
                                reinterpret_cast<DWORD_PTR>(control));
            break;
        case ControlKind::GroupBox:
            // A frame stays behind the controls it frames.
            ::SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        case ControlKind::Icon: {
            // The template's text holds the icon's resource number in digits. The size follows the
            // screen: 32 pixels at 96 dpi, 48 at 144.
            const int id = std::atoi(control->Template().text.c_str());
            ::SendMessageW(window, STM_SETICON,
                           reinterpret_cast<WPARAM>(LoadProgramIcon(id, ::MulDiv(32, dpi, 96))), 0);
            break;
        }
        case ControlKind::ResultsList: {
            ListView_SetExtendedListViewStyle(window, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP |
                                                          LVS_EX_DOUBLEBUFFER);
            for (std::size_t column = 0; column < kResultColumns.size(); ++column) {
                LVCOLUMNW header{};
                header.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
                header.fmt = column == 2 || column == 3 ? LVCFMT_RIGHT : LVCFMT_LEFT;
                // The cast only satisfies the structure's type: inserting a column reads the title
                // and does not write to it.
                header.pszText = const_cast<wchar_t*>(kResultColumns[column]);
                header.iSubItem = static_cast<int>(column);
                ::SendMessageW(window, LVM_INSERTCOLUMNW, column,
                               reinterpret_cast<LPARAM>(&header));
            }
            break;
        }
        // The font is made for the first text view and shared by later ones; the destructor
        // deletes it. Its height is negative to ask for character height: 9 points at 144 dpi give
        // -18. A limit of 0 lets the edit hold as much as it can.
        case ControlKind::TextView:
            // The licences are laid out for a fixed-width font, and are longer than an edit's
            // default limit.
            if (!m_fixedFont)
                m_fixedFont =
                    ::CreateFontW(-::MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
            ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_fixedFont), FALSE);
            ::SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
            break;
        case ControlKind::TileMap:
            AttachTileMap(window, static_cast<TileMapControl&>(*control));
            break;
        case ControlKind::Static:
            if (control->Template().elidedPath) {
                // However it is cut, the whole text is one hover away.
                if (!m_tooltip)
                    m_tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                                  WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                                                  0, m_window, nullptr, nullptr, nullptr);
                // One tooltip window serves all such paths. With TTF_IDISHWND the tool is known by
                // the static's own handle, and TTF_SUBCLASS lets the tooltip watch the mouse over
                // it by itself. ShowControl fills in the text later.
                TOOLINFOW tool{};
                tool.cbSize = sizeof tool;
                tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
                tool.hwnd = m_window;
                tool.uId = reinterpret_cast<UINT_PTR>(window);
                tool.lpszText = const_cast<wchar_t*>(L"");
                if (m_tooltip)
                    ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            }
            break;
        default:
            break;
        }
    }
}

// Brings one window in line with its control. ControlChanged calls it with m_updating set, so the
// changes made here are not taken for the user's.
void Win32NativeDialog::ShowControl(const Control& control, HWND window) {
    const BOOL enabled = control.IsWindowEnabled() ? TRUE : FALSE;
    // Both sides are brought to TRUE or FALSE first, since IsWindowEnabled may answer with any
    // nonzero value.
    if ((::IsWindowEnabled(window) ? TRUE : FALSE) != enabled)
        ::EnableWindow(window, enabled);
    const std::string& text = control.GetWindowText();
    switch (control.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::GroupBox:
    case ControlKind::Edit:
        SetTextIfDiffers(window, text);
        break;
    case ControlKind::Static:
        SetTextIfDiffers(window, text);
        // The tooltip finds its tool by hwnd and uId together, so both must be the same as in
        // PrepareControls.
        if (control.Template().elidedPath && m_tooltip) {
            std::wstring whole = WideText(text);
            TOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.hwnd = m_window;
            tool.uId = reinterpret_cast<UINT_PTR>(window);
            tool.lpszText = whole.data();
            ::SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        break;
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
        SetTextIfDiffers(window, text);
        ::SendMessageW(window, BM_SETCHECK, control.GetCheck() ? BST_CHECKED : BST_UNCHECKED, 0);
        if (control.Kind() == ControlKind::RadioButton)
            ShowRadioGroupTabStop(control);
        break;
    case ControlKind::ProgressBar:
        ShowProgress(static_cast<const ProgressControl&>(control), window);
        break;
    case ControlKind::IpAddress:
        // Compared first, so that an address the user is still typing is not set again under the
        // caret. Text that is no full address, empty text included, blanks the fields.
        if (AddressTextOf(window) != text) {
            if (const auto address = ParseAddress(text))
                ::SendMessageW(window, IPM_SETADDRESS, 0, static_cast<LPARAM>(*address));
            else
                ::SendMessageW(window, IPM_CLEARADDRESS, 0, 0);
        }
        break;
    case ControlKind::Icon:
        break;
    case ControlKind::TileMap:
        ::InvalidateRect(window, nullptr, FALSE);
        break;
    case ControlKind::ResultsList:
        ShowResults(static_cast<const ResultsListControl&>(control), window);
        // A negative column means that no header has been clicked, and the rows stay in the
        // model's order.
        if (m_sortColumn >= 0) {
            const int column = m_sortColumn;
            // SortResults flips the direction when the column stays the same, so it is flipped
            // once beforehand: ascending becomes descending here and ascending again there.
            m_sortAscending = !m_sortAscending; // sorting again keeps the user's order
            SortResults(window, column);
        }
        break;
    case ControlKind::TextView: {
        // A multi-line edit breaks lines only at CR LF, so the text is converted before it is
        // compared as well as before it is set. Setting it only on a difference keeps the reader's
        // scroll position.
        const std::wstring shown = WithCrLf(WideText(text));
        if (WideText(WindowTextOf(window)) != shown)
            ::SetWindowTextW(window, shown.c_str());
        break;
    }
    }
}

// Leaves WS_TABSTOP on one button of the group, the one the dialog names, so that Tab enters the
// group there and the next Tab leaves it. Checking a button moves the stop, so ShowControl calls
// this for each radio button it shows.
void Win32NativeDialog::ShowRadioGroupTabStop(const Control& button) {
    const Control* stop = m_dialog.RadioGroupTabStop(button);
    for (const Control* member : m_dialog.RadioGroupOf(button)) {
        HWND window = ControlWindow(member->GetDlgCtrlID());
        if (!window)
            continue;
        const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
        const LONG_PTR wanted = member == stop ? style | WS_TABSTOP : style & ~WS_TABSTOP;
        if (wanted != style)
            ::SetWindowLongPtrW(window, GWL_STYLE, wanted);
    }
}

// Moves the choice inside a radio group, with Down and Right as +1 and Up and Left as -1. False
// means the key was not used: it is no arrow, or the window is not in a radio group.
bool Win32NativeDialog::TakeArrowKey(HWND window, WPARAM key) {
    const int step = key == VK_DOWN || key == VK_RIGHT ? 1
                     : key == VK_UP || key == VK_LEFT  ? -1
                                                       : 0;
    Control* button = ControlOf(window);
    if (step == 0 || !button || m_dialog.RadioGroupOf(*button).empty())
        return false;
    if (Control* next = m_dialog.NextInRadioGroup(*button, step)) {
        // Checked before it takes the focus: the system's button reports a click of its own
        // when an unchecked radio button gets the focus from the keyboard.
        next->UserClicked();
        if (HWND to = ControlWindow(next->GetDlgCtrlID()))
            ::SetFocus(to);
    }
    // Inside a group the arrow counts as used even if there was no button to move to.
    return true;
}

// Hands the window's text and selection to the model. The address control has no single selection
// to ask for, so 0 and 0 are passed.
void Win32NativeDialog::ReadUserText(Control& control, HWND window) {
    if (control.Kind() == ControlKind::IpAddress) {
        control.UserEditedText(AddressTextOf(window), 0, 0);
        return;
    }
    DWORD start = 0, end = 0;
    ::SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    control.UserEditedText(WindowTextOf(window), static_cast<int>(start), static_cast<int>(end));
}

void Win32NativeDialog::ControlCommand(HWND window, unsigned code) {
    Control* control = ControlOf(window);
    if (!control) {
        // A child of a control (the address control's fields, the map's search) speaks
        // through its parent.
        HWND parent = ::GetParent(window);
        // If the parent is the dialog itself, the sender was a direct child that belongs to no
        // control, and the command is dropped.
        if (parent && parent != m_window)
            control = ControlOf(parent);
        if (!control)
            return;
        window = parent;
    }
    switch (control->Kind()) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
        if (code == BN_CLICKED)
            control->UserClicked();
        break;
    case ControlKind::Edit:
    case ControlKind::IpAddress:
        // Edits send EN_CHANGE for text set by the program too. Without the m_updating test,
        // ShowControl's own writing would come back as the user's typing.
        if (code == EN_CHANGE && !m_updating)
            ReadUserText(*control, window);
        break;
    default:
        break;
    }
}

// Handles the results list's notifications. True means handled, and result is then passed back to
// the list by Procedure.
bool Win32NativeDialog::ControlNotify(const NMHDR& header, LRESULT& result) {
    Control* control = ControlOf(header.hwndFrom);
    if (!control || control->Kind() != ControlKind::ResultsList)
        return false;
    auto& results = static_cast<ResultsListControl&>(*control);
    switch (header.code) {
    case NM_DBLCLK: {
        const auto& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
        // A double click on the empty part of the list comes with item -1.
        if (activate.iItem < 0)
            return false;
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = activate.iItem;
        // Sorted, a row's place is no longer its index: each item keeps its own.
        if (::SendMessageW(header.hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
            results.UserActivatedRow(static_cast<std::size_t>(item.lParam));
        return true;
    }
    case LVN_COLUMNCLICK:
        SortResults(header.hwndFrom, reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return true;
    case LVN_GETINFOTIPW: {
        // The answer is written into the structure that came with the notification, so its const
        // has to be cast away.
        auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = tip.iItem;
        if (!::SendMessageW(header.hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ||
            static_cast<std::size_t>(item.lParam) >= results.Rows().size() || tip.cchTextMax <= 0)
            return false;
        // The whole reason, however narrow its column.
        const std::wstring reason =
            WideText(results.Rows()[static_cast<std::size_t>(item.lParam)].reason);
        // One place is kept for the closing zero: with room for 80 characters, at most 79 are
        // copied. The test for cchTextMax above keeps this subtraction from going below zero.
        const std::size_t room = static_cast<std::size_t>(tip.cchTextMax) - 1;
        const std::size_t length = std::min(room, reason.size());
        std::copy_n(reason.data(), length, tip.pszText);
        tip.pszText[length] = L'\0';
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

// A click on the sorted column turns its direction round; another column starts ascending. The
// order is a local variable, which is enough because SendMessage returns only after the list has
// been sorted.
void Win32NativeDialog::SortResults(HWND list, int column) {
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    auto* control = static_cast<ResultsListControl*>(ControlOf(list));
    SortOrder order{&control->Rows(), column, m_sortAscending};
    ::SendMessageW(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&order),
                   reinterpret_cast<LPARAM>(&CompareRows));
}

} // namespace platform::win32
