#pragma once
// The real window: Qt 6 Widgets behind the layer. Dialogs are top-level widgets laid out from
// their templates; the layer's own message loop drives Qt's event processing, so a handler that
// pumps (a fetch) keeps the window painted and responsive.

#include "platform/Backend.h"

#include <map>

class QAbstractEventDispatcher;
class QWidget;

namespace platform {

class QtBackend : public Backend {
public:
    QtBackend();
    ~QtBackend() override;

    std::unique_ptr<NativeDialog> CreateNativeDialog(Dialog& dialog, const DialogTemplate& tmpl,
                                                     Dialog* parent) override;
    void MessageBox(WindowHandle owner, const std::string& text, const std::string& title) override;
    bool AskYesNo(WindowHandle owner, const std::string& text, const std::string& title) override;
    std::optional<std::string> BrowseForFolder(const std::string& title) override;
    std::optional<std::string> BrowseForFile(const std::string& title,
                                             const std::string& start) override;
    bool OpenWithDesktop(const std::string& path) override;
    void SetCursor(Cursor cursor) override;
    void ServeEvents() override;
    void WaitForEvents(std::chrono::milliseconds timeout) override;
    void Wake() override;

    // The widget of a dialog, for tests and for owners of boxes; nullptr when there is none.
    static QWidget* WidgetOf(const Dialog& dialog);

private:
    QAbstractEventDispatcher* m_dispatcher;
    bool m_waitCursor = false;
};

} // namespace platform
