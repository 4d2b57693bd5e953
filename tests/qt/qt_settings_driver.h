#pragma once
// Acting as the user of the windows that run their own loops (the folder chooser, modal
// dialogs, message boxes): a timer finds the window among the top-level widgets once it is
// shown and hands it to the test, from inside that window's loop.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qt_testing {

// The first visible top-level widget of type T with that title (any title when empty), or
// nullptr.
template <typename T> T* FindShown(const QString& title = {}) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<T*>(widget);
            found && found->isVisible() && (title.isEmpty() || found->windowTitle() == title))
            return found;
    return nullptr;
}

// Calls `act` once such a T is shown. The polling timer lives until then, so the call happens
// inside whatever loop runs at that moment.
template <typename T> void WhenShown(std::function<void(T*)> act, const QString& title = {}) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, title, act = std::move(act)] {
        if (T* widget = FindShown<T>(title)) {
            timer->stop();
            timer->deleteLater();
            act(widget);
        }
    });
    timer->start();
}

} // namespace qt_testing
