#pragma once
// One QApplication for a Qt test executable, on the offscreen platform, with the Qt back end
// installed for the test's duration.

#include "platform/qt/QtBackend.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <map>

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

// The colour most of a small square round `point` of the widget shows: a place name or a line
// may cross the point itself.
inline QColor DrawnAround(QWidget* widget, QPoint point) {
    const QImage image = widget->grab().toImage();
    std::map<QRgb, int> counts;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            ++counts[image.pixel(point + QPoint(dx, dy))];
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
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
