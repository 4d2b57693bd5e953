// The contract's probe for the Win32 back end: it reads the system's controls and acts on them
// with the messages the system itself sends for a user's click, key or close box. Message boxes
// are answered from a hook that sees each one as it is activated.

#include "tests/platform/contract/BackendProbe.h"

#include "platform/MessageQueue.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Dialog.h"

#include <commctrl.h>

#include <climits>
#include <cstdio>

namespace contract {
namespace {

using namespace platform;
using namespace platform::win32;

class ProbedBackend final : public Win32Backend {
public:
    void DialogShown(Dialog& dialog) override {
        if (hook)
            hook(dialog);
    }
    std::function<void(Dialog&)> hook;
};

class Win32Probe;
Win32Probe* g_probe = nullptr;

class Win32Probe final : public BackendProbe {
public:
    Win32Probe() {
        SetBackend(&m_backend);
        g_probe = this;
    }
    ~Win32Probe() override {
        if (m_hook)
            ::UnhookWindowsHookEx(m_hook);
        g_probe = nullptr;
        SetBackend(nullptr);
    }

    void OnDialogShown(std::function<void(Dialog&)> hook) override {
        m_backend.hook = std::move(hook);
    }
    std::string ShownText(const Dialog& dialog, int id) override {
        HWND window = Control(dialog, id);
        if (dialog.GetDlgItem(id)->Kind() == ControlKind::IpAddress)
            return AddressTextOf(window);
        std::string text = WindowTextOf(window);
        std::erase(text, '\r');
        return text;
    }
    bool ShownEnabled(const Dialog& dialog, int id) override {
        return ::IsWindowEnabled(Control(dialog, id));
    }
    bool ShownChecked(const Dialog& dialog, int id) override {
        return ::SendMessageW(Control(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    int ShownProgress(const Dialog& dialog, int id) override {
        return static_cast<int>(::SendMessageW(Control(dialog, id), PBM_GETPOS, 0, 0));
    }
    std::vector<std::vector<std::string>> ShownRows(const Dialog& dialog, int id) override {
        HWND list = Control(dialog, id);
        std::vector<std::vector<std::string>> rows;
        const int count = ListView_GetItemCount(list);
        for (int item = 0; item < count; ++item) {
            std::vector<std::string> cells;
            for (int column = 0; column < 5; ++column) {
                wchar_t cell[512] = L"";
                LVITEMW request{};
                request.iSubItem = column;
                request.pszText = cell;
                request.cchTextMax = 512;
                ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                               reinterpret_cast<LPARAM>(&request));
                cells.push_back(Utf8Text(cell));
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    }
    Rect ShownRect(const Dialog& dialog, int id) override {
        HWND window = Control(dialog, id);
        RECT rect;
        ::GetWindowRect(window, &rect);
        ::MapWindowPoints(nullptr, WindowOf(dialog), reinterpret_cast<POINT*>(&rect), 2);
        return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    }
    WindowSize ShownClientSize(const Dialog& dialog) override {
        RECT client;
        ::GetClientRect(WindowOf(dialog), &client);
        return WindowSize{client.right, client.bottom};
    }

    void Click(const Dialog& dialog, int id) override {
        ::SendMessageW(Control(dialog, id), BM_CLICK, 0, 0);
    }
    void Type(const Dialog& dialog, int id, const std::string& keys) override {
        HWND edit = Control(dialog, id);
        ::SetFocus(edit);
        for (char c : keys)
            ::SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    }
    void Paste(const Dialog& dialog, int id, const std::string& text) override {
        HWND window = Control(dialog, id);
        if (dialog.GetDlgItem(id)->Kind() == ControlKind::IpAddress) {
            // Typed into its first field: a dot moves on to the next, as for a user.
            HWND first = nullptr;
            LONG left = LONG_MAX;
            for (HWND field = ::GetWindow(window, GW_CHILD); field;
                 field = ::GetWindow(field, GW_HWNDNEXT)) {
                RECT place;
                ::GetWindowRect(field, &place);
                if (place.left < left)
                    first = field, left = place.left;
            }
            ::SetFocus(first);
            // Each key to the field that has the focus when it comes (a dot moves it on), as
            // the thread's own keyboard input would go; never through the desktop's input
            // queue, which test programs running side by side share.
            for (char c : text)
                ::SendMessageW(::GetFocus(), WM_CHAR, static_cast<WPARAM>(c), 1);
            return;
        }
        ::SendMessageW(window, EM_SETSEL, 0, -1);
        ::SendMessageW(window, EM_REPLACESEL, TRUE,
                       reinterpret_cast<LPARAM>(WideText(text).c_str()));
    }
    void Press(const Dialog& dialog, int id, Key key) override {
        HWND window = Control(dialog, id);
        ::SetFocus(window);
        ::PostMessageW(window, WM_KEYDOWN, key == Key::Enter ? VK_RETURN : VK_ESCAPE, 1);
    }
    void PressCloseBox(const Dialog& dialog) override {
        ::PostMessageW(WindowOf(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    bool ChooseMenuItem(const Dialog& dialog, const std::string& text) override {
        HWND window = WindowOf(dialog);
        HMENU menu = ::GetSystemMenu(window, FALSE);
        const int count = ::GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            wchar_t item[256] = L"";
            ::GetMenuStringW(menu, static_cast<UINT>(i), item, 256, MF_BYPOSITION);
            if (Utf8Text(item) == text) {
                ::PostMessageW(window, WM_SYSCOMMAND, ::GetMenuItemID(menu, i), 0);
                return true;
            }
        }
        return false;
    }
    void DoubleClickRow(const Dialog& dialog, int id, std::size_t row) override {
        HWND list = Control(dialog, id);
        NMITEMACTIVATE activate{};
        activate.hdr.hwndFrom = list;
        activate.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(list));
        activate.hdr.code = NM_DBLCLK;
        activate.iItem = static_cast<int>(row);
        ::SendMessageW(WindowOf(dialog), WM_NOTIFY, activate.hdr.idFrom,
                       reinterpret_cast<LPARAM>(&activate));
    }
    void AnswerChooser(std::optional<std::string> folder) override {
        m_folder = std::move(folder);
        Hook();
    }
    void AnswerBoxes(bool yes) override {
        m_yes = yes;
        Hook();
    }
    void Hook() {
        if (!m_hook)
            m_hook =
                ::SetWindowsHookExW(WH_CALLWNDPROCRET, &SeeBox, nullptr, ::GetCurrentThreadId());
    }
    std::vector<ShownBox> BoxesShown() override { return m_boxes; }

private:
    static HWND Control(const Dialog& dialog, int id) { return ControlWindowOf(dialog, id); }

    // A message box is a system dialog that is none of the layer's: its text is its static,
    // filled in once it has been initialised.
    static LRESULT CALLBACK SeeBox(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && g_probe && sent->message == WM_INITDIALOG) {
            HWND box = sent->hwnd;
            wchar_t cls[32] = L"";
            ::GetClassNameW(box, cls, 32);
            // The folder chooser: the folder typed into its name field, then its OK.
            HWND field = nullptr;
            ::EnumChildWindows(
                box,
                [](HWND child, LPARAM found) -> BOOL {
                    wchar_t name[16] = L"";
                    ::GetClassNameW(child, name, 16);
                    if (std::wstring_view(name) != L"Edit")
                        return TRUE;
                    *reinterpret_cast<HWND*>(found) = child;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&field));
            if (std::wstring_view(cls) == L"#32770" && field) {
                if (g_probe->m_folder)
                    ::SetWindowTextW(field, WideText(*g_probe->m_folder).c_str());
                ::PostMessageW(box, WM_COMMAND, g_probe->m_folder ? IDOK : IDCANCEL, 0);
            } else if (std::wstring_view(cls) == L"#32770" && !Win32NativeDialog::FromWindow(box)) {
                const bool question = ::GetDlgItem(box, IDYES) != nullptr;
                HWND text = ::GetDlgItem(box, 0xFFFF);
                g_probe->m_boxes.push_back(
                    {WindowTextOf(box), text ? WindowTextOf(text) : std::string(), question});
                const WPARAM answer = question ? (g_probe->m_yes ? IDYES : IDNO) : IDOK;
                ::PostMessageW(box, WM_COMMAND, answer, 0);
            }
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    ProbedBackend m_backend;
    HHOOK m_hook = nullptr;
    bool m_yes = false;
    std::optional<std::string> m_folder;
    std::vector<ShownBox> m_boxes;
};

} // namespace

std::unique_ptr<BackendProbe> MakeProbe() {
    return std::make_unique<Win32Probe>();
}

} // namespace contract
