// The window: Qt back end, then the application as it always runs.

#include "app/KestruneApp.h"
#include "app/WindowOptions.h"
#include "platform/qt/QtBackend.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    if (const auto status = AnswerWithoutWindow(argc, argv, stdout, kQtUsageNote))
        return *status;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Kestrune");
    QApplication::setDesktopFileName("kestrune");
    platform::QtBackend backend;
    platform::SetBackend(&backend);
    CKestruneApp app;
    app.InitInstance();
    platform::SetBackend(nullptr);
    return 0;
}
