#pragma once
// A dialog built from a template: controls addressed by id, handlers reached through messages,
// modal or modeless. The logic of every Kestrune window derives from this.

#include "platform/Backend.h"
#include "platform/Control.h"
#include "platform/DialogTemplate.h"
#include "platform/ResultsList.h"
#include "platform/TileMap.h"
#include "platform/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Dialog : public Window {
public:
    Dialog(const DialogTemplate& tmpl, Dialog* parent = nullptr);
    ~Dialog() override;

    // Builds the controls and the native window, runs OnInitDialog, shows the dialog and serves
    // messages until EndDialog. A quit request also ends it (and is queued again, so outer loops
    // end too); the result is then IDCANCEL.
    int DoModal();
    // Builds the controls and the native window and runs OnInitDialog, without a loop of its
    // own. Returns false when it was already created.
    bool Create();
    void ShowWindow();
    void EndDialog(int result);
    bool IsModalLoopEnded() const { return m_ended; }

    const DialogTemplate& Template() const { return m_template; }
    Dialog* Parent() const { return m_parent; }
    NativeDialog* Native() const { return m_native.get(); }

    Control* GetDlgItem(int id) const;
    ProgressControl* GetProgressItem(int id) const;
    TileMapControl* GetTileMapItem(int id) const;
    ResultsListControl* GetResultsListItem(int id) const;
    const std::vector<std::unique_ptr<Control>>& Controls() const { return m_controls; }
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkedId);
    bool IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, bool checked);
    // Checks `button` and clears the other radio buttons of its group, as a click does.
    void CheckRadioGroup(Control& button);
    // The radio buttons of `button`'s group, in template order; empty for another kind.
    std::vector<Control*> RadioGroupOf(const Control& button) const;
    // Where an arrow key goes from `button`: the next enabled button of its group (step 1) or
    // the previous one (step -1), round at the ends; nullptr when no other is enabled.
    Control* NextInRadioGroup(const Control& button, int step) const;
    // The one button of `button`'s group that Tab reaches: the checked one, the first while none
    // is.
    const Control* RadioGroupTabStop(const Control& button) const;

    void SetTimer(unsigned id, unsigned periodMs);
    void KillTimer(unsigned id);

    void WindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

    // Called by Control when one of its values changed, so the native side can show it.
    void ControlChanged(const Control& control);

protected:
    virtual bool OnInitDialog() { return true; }
    // WM_COMMAND: control id and notification code. The default routes IDOK and IDCANCEL.
    virtual void OnCommand(int id, unsigned code);
    // IDOK or IDCANCEL sent by the Enter or Escape key rather than by a button (WM_COMMAND
    // with kKeyboardCommand as lParam). The default treats it as the button.
    virtual void OnKeyboardCommand(int id) { OnCommand(id, BN_CLICKED); }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnTimer(unsigned id) { (void)id; }
    // The default serves the window's own commands: minimise, restore, close.
    virtual void OnSysCommand(unsigned id, std::intptr_t param);
    virtual void OnPaint() {}
    // Anything else, e.g. private messages; the default ignores it.
    virtual void OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
        (void)message, (void)wParam, (void)lParam;
    }
    // Default processing of WM_SYSCOMMAND, for overrides that pass a command on.
    void DefaultSysCommand(unsigned id, std::intptr_t param);

private:
    const DialogTemplate& m_template;
    Dialog* m_parent;
    std::vector<std::unique_ptr<Control>> m_controls;
    std::unique_ptr<NativeDialog> m_native;
    bool m_created = false;
    bool m_ended = false;
    int m_result = 0;
};

// Shows a modal message box with an OK button. owner may be NoWindow.
void MessageBox(WindowHandle owner, const std::string& text, const std::string& title);
// Asks a question with Yes and No buttons; true for Yes. owner may be NoWindow.
[[nodiscard]] bool AskYesNo(WindowHandle owner, const std::string& text, const std::string& title);

// Reports the calling thread's last system error (errno) for a failed operation:
// "<operation> failed with error <n>: <system text>", titled "Error", no owner.
void ShowLastError(const std::string& operation);

void SetCursor(Cursor cursor);

} // namespace platform
