// The contract's probe for the headless back end: the window is nothing but the controls'
// values, so it shows them, and the user's acts are the calls a back end makes for them.

#include "tests/platform/contract/BackendProbe.h"

#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"

#include <cstdio>

namespace contract {
namespace {

using namespace platform;

class HeadlessProbe final : public BackendProbe {
public:
    HeadlessProbe() {
        m_backend.SetQuiet(true);
        SetBackend(&m_backend);
        // A window opens at its template's size.
        m_backend.OnDialogShown([this](Dialog& dialog) {
            if (dialog.Native() && dialog.Native()->GetWindowSize() == WindowSize{})
                dialog.Native()->SetWindowSize(TemplateSize(dialog));
            if (m_hook)
                m_hook(dialog);
        });
    }
    ~HeadlessProbe() override { SetBackend(nullptr); }

    void OnDialogShown(std::function<void(Dialog&)> hook) override { m_hook = std::move(hook); }
    std::string ShownText(const Dialog& dialog, int id) override {
        return dialog.GetDlgItemText(id);
    }
    bool ShownEnabled(const Dialog& dialog, int id) override {
        return dialog.GetDlgItem(id)->IsWindowEnabled();
    }
    bool ShownChecked(const Dialog& dialog, int id) override {
        return dialog.IsDlgButtonChecked(id);
    }
    int ShownProgress(const Dialog& dialog, int id) override {
        return dialog.GetProgressItem(id)->GetPos();
    }
    std::vector<std::vector<std::string>> ShownRows(const Dialog& dialog, int id) override {
        std::vector<std::vector<std::string>> rows;
        for (const ResultRow& row : dialog.GetResultsListItem(id)->Rows()) {
            char size[32] = "", seconds[32] = "";
            if (row.bytes > 0)
                std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(row.bytes) / 1e6);
            if (row.seconds > 0)
                std::snprintf(seconds, sizeof seconds, "%.1f", row.seconds);
            rows.push_back({row.code, row.outcome, size, seconds, row.reason});
        }
        return rows;
    }
    // Without a window, dialog units are the pixels of a font with 6 by 13 base units.
    Rect ShownRect(const Dialog& dialog, int id) override {
        const Rect& unit = dialog.GetDlgItem(id)->Template().rect;
        Rect rect{unit.x * 6 / 4, unit.y * 13 / 8, unit.width * 6 / 4, unit.height * 13 / 8};
        const WindowSize extra = Extra(dialog);
        if (dialog.GetDlgItem(id)->Template().fillsExtraSpace) {
            rect.width += extra.width;
            rect.height += extra.height;
        }
        if (dialog.GetDlgItem(id)->Template().followsBottom)
            rect.y += extra.height;
        return rect;
    }
    WindowSize ShownClientSize(const Dialog& dialog) override {
        const WindowSize base = TemplateSize(dialog);
        const WindowSize extra = Extra(dialog);
        return {base.width + extra.width, base.height + extra.height};
    }

    void Click(const Dialog& dialog, int id) override { dialog.GetDlgItem(id)->UserClicked(); }
    void Type(const Dialog& dialog, int id, const std::string& keys) override {
        for (char c : keys)
            dialog.GetDlgItem(id)->UserTyped(static_cast<unsigned char>(c));
    }
    void Paste(const Dialog& dialog, int id, const std::string& text) override {
        dialog.GetDlgItem(id)->UserEditedText(text, static_cast<int>(text.size()),
                                              static_cast<int>(text.size()));
    }
    void Press(const Dialog& dialog, int, Key key) override {
        PostMessage(dialog.GetSafeHwnd(), WM_COMMAND,
                    MakeCommandParam(key == Key::Enter ? IDOK : IDCANCEL, BN_CLICKED),
                    kKeyboardCommand);
    }
    void PressCloseBox(const Dialog& dialog) override {
        PostMessage(dialog.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE);
    }
    bool HasWindowMenu() const override { return false; }
    bool ChooseMenuItem(const Dialog&, const std::string&) override { return false; }
    void DoubleClickRow(const Dialog& dialog, int id, std::size_t row) override {
        dialog.GetResultsListItem(id)->UserActivatedRow(row);
    }
    void AnswerChooser(std::optional<std::string> folder) override {
        m_backend.SetFolderChoice(std::move(folder));
    }
    void AnswerBoxes(bool yes) override {
        m_backend.OnQuestion([yes](const HeadlessBackend::Box&) { return yes; });
    }
    std::vector<ShownBox> BoxesShown() override {
        std::vector<ShownBox> boxes;
        for (const auto& box : m_backend.Boxes())
            boxes.push_back({box.title, box.text, box.question});
        return boxes;
    }

private:
    static WindowSize TemplateSize(const Dialog& dialog) {
        return {dialog.Template().width * 6 / 4, dialog.Template().height * 13 / 8};
    }
    static WindowSize Extra(const Dialog& dialog) {
        const WindowSize base = TemplateSize(dialog);
        const WindowSize size = dialog.Native()->GetWindowSize();
        return {std::max(0, size.width - base.width), std::max(0, size.height - base.height)};
    }
    HeadlessBackend m_backend;
    std::function<void(Dialog&)> m_hook;
};

} // namespace

std::unique_ptr<BackendProbe> MakeProbe() {
    return std::make_unique<HeadlessProbe>();
}

} // namespace contract
