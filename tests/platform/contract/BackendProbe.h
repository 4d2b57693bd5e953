#pragma once
// What the layer's contract tests ask of a back end: to be installed, to show what the window
// shows, and to act as its user on the window itself (a click, keystrokes, the Enter and Escape
// keys, the close box, a menu item, a message box's button). One probe per back end is linked
// into its own test program, so the same tests run against each.

#include "platform/Dialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace contract {

struct ShownBox {
    std::string title;
    std::string text;
    bool question = false;
};

class BackendProbe {
public:
    virtual ~BackendProbe() = default;

    // Called when a dialog has been shown and its OnInitDialog has run.
    virtual void OnDialogShown(std::function<void(platform::Dialog&)> hook) = 0;

    // What a control shows. The text of an address control is its dotted quad ("" when blank);
    // a text view's lines end in "\n".
    virtual std::string ShownText(const platform::Dialog& dialog, int id) = 0;
    virtual bool ShownEnabled(const platform::Dialog& dialog, int id) = 0;
    virtual bool ShownChecked(const platform::Dialog& dialog, int id) = 0;
    virtual int ShownProgress(const platform::Dialog& dialog, int id) = 0;
    // A results list's rows as shown, each row's cells in column order.
    virtual std::vector<std::vector<std::string>> ShownRows(const platform::Dialog& dialog,
                                                            int id) = 0;
    // Where a control lies and how large the dialog's inside is, in the back end's pixels.
    virtual platform::Rect ShownRect(const platform::Dialog& dialog, int id) = 0;
    virtual platform::WindowSize ShownClientSize(const platform::Dialog& dialog) = 0;

    virtual void Click(const platform::Dialog& dialog, int id) = 0;
    // Types the characters one key at a time into the control, which has the focus.
    virtual void Type(const platform::Dialog& dialog, int id, const std::string& keys) = 0;
    // Replaces a field's whole text as a paste would; an address control's is typed into its
    // fields.
    virtual void Paste(const platform::Dialog& dialog, int id, const std::string& text) = 0;
    enum class Key { Enter, Escape };
    virtual void Press(const platform::Dialog& dialog, int id, Key key) = 0;
    virtual void PressCloseBox(const platform::Dialog& dialog) = 0;
    // Whether the window has a menu of its own to choose from.
    virtual bool HasWindowMenu() const { return true; }
    // Chooses the item with that text from the window's menu; false when there is none.
    virtual bool ChooseMenuItem(const platform::Dialog& dialog, const std::string& text) = 0;
    virtual void DoubleClickRow(const platform::Dialog& dialog, int id, std::size_t row) = 0;

    // The folder chooser from now on picks `folder` (an existing one) or, for nullopt, is
    // cancelled.
    virtual void AnswerChooser(std::optional<std::string> folder) = 0;

    // Every message box from now on is answered (Yes or No for a question, OK otherwise) and
    // kept, as the user saw it.
    virtual void AnswerBoxes(bool yes) = 0;
    virtual std::vector<ShownBox> BoxesShown() = 0;
};

// The probe of the back end this program is linked with; it installs that back end.
std::unique_ptr<BackendProbe> MakeProbe();

} // namespace contract
