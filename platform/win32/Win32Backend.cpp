// The back end's system-wide parts: the pump that serves the system's messages inside the
// layer's loop, the wake-up other threads use, message boxes, the file and folder choosers, the
// cursor and the desktop's default programs.

#include "platform/win32/Win32Backend.h"

#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32Map.h"
#include "platform/win32/Win32Support.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <stdexcept>

namespace platform {

using namespace win32;

// The layer's messages are served while a chooser of the system's runs its own loop, as on
// Linux: a window of the back end's own takes a note when one is posted, and its ticks stand in
// for the layer's timers.
struct Win32Backend::System {
    HANDLE wake = nullptr;
    HWND pump = nullptr;
    bool comStarted = false;
    bool mapsStarted = false;
    // Set while a chooser runs; read by Wake() on any thread.
    std::atomic<bool> serving{false};
    std::atomic<bool> servePending{false};
    IFileDialog* chooser = nullptr;
    bool quitSeen = false;

    static LRESULT CALLBACK PumpProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void ServeLayerMessages();
};

namespace {

constexpr UINT kServeLayer = WM_APP + 1;
constexpr UINT_PTR kLayerTimerTick = 1;
constexpr wchar_t kPumpClass[] = L"KestrunePump";

Win32Backend::System* g_serving = nullptr;

HWND OwnerWindow(WindowHandle owner) {
    if (auto* dialog = dynamic_cast<Dialog*>(FindWindow(owner)))
        return WindowOf(*dialog);
    return nullptr;
}

// The Enter and Escape keys of a dialog say where they came from: a dialog may treat them
// unlike its buttons. A control that takes Enter for itself (the map's place search) keeps it.
bool TakeDialogKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE))
        return false;
    HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    Win32NativeDialog* dialog = root ? Win32NativeDialog::FromWindow(root) : nullptr;
    if (!dialog)
        return false;
    if (msg.wParam == VK_RETURN && (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0 ||
                                    ::GetKeyState(VK_SHIFT) < 0))
        return false;
    // Escape empties such a field first; only an empty one passes it on.
    if (::GetPropW(msg.hwnd, kOwnsEnterKey) &&
        (msg.wParam == VK_RETURN || ::GetWindowTextLengthW(msg.hwnd) > 0))
        return false;
    const int id = msg.wParam == VK_RETURN ? IDOK : IDCANCEL;
    PostMessage(dialog->Model().GetSafeHwnd(), WM_COMMAND, MakeCommandParam(id, BN_CLICKED),
                kKeyboardCommand);
    return true;
}

} // namespace

LRESULT CALLBACK Win32Backend::System::PumpProcedure(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) {
    if ((message == kServeLayer || message == WM_TIMER) && g_serving) {
        g_serving->ServeLayerMessages();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void Win32Backend::System::ServeLayerMessages() {
    servePending = false;
    Message msg;
    while (!quitSeen && platform::PeekMessage(msg)) {
        if (msg.message == WM_QUIT) {
            // The quit request belongs to the outermost loop: close the chooser and pass it on.
            quitSeen = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            if (chooser)
                chooser->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
            break;
        }
        platform::DispatchMessage(msg);
    }
}

Win32Backend::Win32Backend() : m_system(std::make_unique<System>()) {
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    m_system->comStarted = SUCCEEDED(com);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_INTERNET_CLASSES |
                     ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES;
    ::InitCommonControlsEx(&controls);
    m_system->mapsStarted = StartTileMaps();
    m_system->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &System::PumpProcedure;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = kPumpClass;
    ::RegisterClassExW(&cls);
    m_system->pump = ::CreateWindowExW(0, kPumpClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       cls.hInstance, nullptr);
    if (!m_system->wake || !m_system->pump)
        throw std::runtime_error("the window system's message pump could not be made (error " +
                                 std::to_string(::GetLastError()) + ")");
}

Win32Backend::~Win32Backend() {
    if (m_waitCursor)
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    ::DestroyWindow(m_system->pump);
    ::CloseHandle(m_system->wake);
    if (m_system->mapsStarted)
        StopTileMaps();
    if (m_system->comStarted)
        ::CoUninitialize();
}

std::unique_ptr<NativeDialog>
Win32Backend::CreateNativeDialog(Dialog& dialog, const DialogTemplate& tmpl, Dialog* parent) {
    return std::make_unique<Win32NativeDialog>(*this, dialog, tmpl, parent);
}

void Win32Backend::MessageBox(WindowHandle owner, const std::string& text,
                              const std::string& title) {
    HWND window = OwnerWindow(owner);
    ::MessageBoxW(window, WideText(text).c_str(), WideText(title).c_str(),
                  MB_OK | (window ? 0u : MB_TASKMODAL));
}

bool Win32Backend::AskYesNo(WindowHandle owner, const std::string& text, const std::string& title) {
    HWND window = OwnerWindow(owner);
    // Enter alone must not start what the question holds back.
    return ::MessageBoxW(window, WideText(text).c_str(), WideText(title).c_str(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 |
                             (window ? 0u : MB_TASKMODAL)) == IDYES;
}

namespace {

// Runs a chooser without an owner, as the one it stands in for: the main window stays usable,
// and the layer's messages are served while it is open.
std::optional<std::string> RunChooser(Win32Backend::System& system, IFileDialog& chooser) {
    Win32Backend::System* outer = g_serving;
    IFileDialog* outerChooser = system.chooser;
    g_serving = &system;
    system.chooser = &chooser;
    system.quitSeen = false;
    system.serving = true;
    ::SetTimer(system.pump, kLayerTimerTick, 50, nullptr);
    const HRESULT shown = chooser.Show(nullptr);
    ::KillTimer(system.pump, kLayerTimerTick);
    system.serving = outer != nullptr;
    system.chooser = outerChooser;
    g_serving = outer;
    if (FAILED(shown))
        return std::nullopt;
    IShellItem* item = nullptr;
    if (FAILED(chooser.GetResult(&item)) || !item)
        return std::nullopt;
    wchar_t* path = nullptr;
    std::optional<std::string> chosen;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
        chosen = Utf8Text(path);
        ::CoTaskMemFree(path);
    }
    item->Release();
    return chosen;
}

IFileDialog* MakeChooser(const std::string& title, FILEOPENDIALOGOPTIONS options) {
    IFileDialog* chooser = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileDialog, reinterpret_cast<void**>(&chooser))))
        return nullptr;
    FILEOPENDIALOGOPTIONS present = 0;
    chooser->GetOptions(&present);
    chooser->SetOptions(present | options | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    chooser->SetTitle(WideText(title).c_str());
    return chooser;
}

IShellItem* ItemOf(const std::string& path) {
    if (path.empty())
        return nullptr;
    IShellItem* item = nullptr;
    const std::wstring wide = WidePath(path);
    if (wide.empty() || FAILED(::SHCreateItemFromParsingName(wide.c_str(), nullptr, IID_IShellItem,
                                                             reinterpret_cast<void**>(&item))))
        return nullptr;
    return item;
}

} // namespace

std::optional<std::string> Win32Backend::BrowseForFolder(const std::string& title) {
    IFileDialog* chooser = MakeChooser(title, FOS_PICKFOLDERS | FOS_PATHMUSTEXIST);
    if (!chooser)
        return std::nullopt;
    std::optional<std::string> chosen = RunChooser(*m_system, *chooser);
    chooser->Release();
    return chosen;
}

std::optional<std::string> Win32Backend::BrowseForFile(const std::string& title,
                                                       const std::string& start) {
    IFileDialog* chooser = MakeChooser(title, FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    if (!chooser)
        return std::nullopt;
    // Every file first: the same chooser picks area files and certificate authorities.
    const COMDLG_FILTERSPEC types[] = {{L"All files", L"*.*"},
                                       {L"Certificates", L"*.pem;*.crt;*.cer"}};
    chooser->SetFileTypes(2, types);
    if (!start.empty()) {
        const DWORD attributes = ::GetFileAttributesW(WidePath(start).c_str());
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        std::string where = start;
        if (!folder) {
            const std::size_t slash = start.find_last_of("/\\");
            where = slash == std::string::npos ? std::string() : start.substr(0, slash);
            const std::string name = slash == std::string::npos ? start : start.substr(slash + 1);
            chooser->SetFileName(WideText(name).c_str());
        }
        if (IShellItem* item = ItemOf(where)) {
            chooser->SetFolder(item);
            item->Release();
        }
    }
    std::optional<std::string> chosen = RunChooser(*m_system, *chooser);
    chooser->Release();
    return chosen;
}

bool Win32Backend::OpenWithDesktop(const std::string& path) {
    const std::wstring wide = WidePath(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

void Win32Backend::SetCursor(Cursor cursor) {
    m_waitCursor = cursor == Cursor::Wait;
    ::SetCursor(::LoadCursorW(nullptr, m_waitCursor ? IDC_WAIT : IDC_ARROW));
}

void Win32Backend::ServeEvents() {
    // Inside a chooser's own loop, that loop serves the system's messages.
    if (m_system->serving)
        return;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            continue;
        }
        if (TakeDialogKey(msg))
            continue;
        HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        Win32NativeDialog* dialog = root ? Win32NativeDialog::FromWindow(root) : nullptr;
        if (dialog && msg.message == WM_KEYDOWN && dialog->TakeArrowKey(msg.hwnd, msg.wParam))
            continue;
        if (dialog && ::IsDialogMessageW(root, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void Win32Backend::WaitForEvents(std::chrono::milliseconds timeout) {
    const DWORD limit =
        timeout.count() < 0
            ? INFINITE
            : static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
    ::MsgWaitForMultipleObjectsEx(1, &m_system->wake, limit, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void UseParentConsole() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE)
        return; // redirected to a file or a pipe: kept there
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::FILE* reopened = nullptr;
    if (_wfreopen_s(&reopened, L"CONOUT$", L"w", stdout) != 0)
        return;
    _wfreopen_s(&reopened, L"CONOUT$", L"w", stderr);
}

void Win32Backend::Wake() {
    ::SetEvent(m_system->wake);
    if (m_system->serving && !m_system->servePending.exchange(true))
        ::PostMessageW(m_system->pump, kServeLayer, 0, 0);
}

} // namespace platform
