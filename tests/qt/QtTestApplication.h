#pragma once
// One QApplication for a Qt test executable, on the offscreen platform, with the Qt back end
// installed for the test's duration.

#include "platform/qt/QtBackend.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace testing_support {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kestrune-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down during static destruction races its own globals.
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

class QtBackendScope {
public:
    QtBackendScope() {
        TestApplication();
        m_backend = std::make_unique<platform::QtBackend>();
        platform::SetBackend(m_backend.get());
    }
    ~QtBackendScope() { platform::SetBackend(nullptr); }
    platform::QtBackend& Backend() { return *m_backend; }

private:
    std::unique_ptr<platform::QtBackend> m_backend;
};

} // namespace testing_support
