#include "app/KestruneDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "resources/Resources.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

using namespace resources;
using platform::ControlKind;

namespace {

constexpr const char* kChildVariable = "KESTRUNE_WINDOW_SIZE_LIMIT";

// The smallest window must fit, with its frame and the desktop's panel, on a 1366x768 screen
// at 125% and on a 1280x1024 screen at 200%: at most these logical sizes. Qt reads the scale
// factor once, when the application starts, so each runs in a process of its own.
TEST(QtWindowSizeTest, TheSmallestWindowFitsEveryScreenItIsMadeFor) {
    struct Screen {
        const char* scale;
        const char* limit; // width x height, logical pixels
    };
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (Screen screen : {Screen{"1.25", "1080x560"}, Screen{"2", "620x470"}}) {
        SCOPED_TRACE(screen.scale);
        const std::string command = std::string("QT_SCALE_FACTOR=") + screen.scale + " " +
                                    kChildVariable + "=" + screen.limit + " '" + self +
                                    "' --gtest_filter='QtWindowAtOneScale.*'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    }
}

TEST(QtWindowAtOneScale, AtItsSmallestEveryControlIsInsideWholeAndApart) {
    const char* limit = std::getenv(kChildVariable);
    if (!limit)
        GTEST_SKIP() << "run by QtWindowSizeTest with a scale factor of its own";
    int maxWidth = 0, maxHeight = 0;
    ASSERT_EQ(std::sscanf(limit, "%dx%d", &maxWidth, &maxHeight), 2);

    testing_support::Sandbox sandbox;
    testing_support::QtBackendScope qt;
    CKestruneDlg dlg;
    dlg.Create();
    dlg.ShowWindow();
    auto* window = static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(dlg));
    ASSERT_NE(window, nullptr);
    EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), std::atof(std::getenv("QT_SCALE_FACTOR")));

    window->resize(1, 1);
    const QSize smallest = window->size();
    EXPECT_EQ(smallest, window->minimumSize());
    EXPECT_LE(smallest.width(), maxWidth);
    EXPECT_LE(smallest.height(), maxHeight);

    std::vector<std::pair<int, QRect>> placed;
    for (const auto& control : dlg.Controls()) {
        const auto& t = control->Template();
        QWidget* w = nullptr;
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->geometry() == window->ToPixels(t.rect))
                w = child;
        ASSERT_NE(w, nullptr) << t.text;
        const QRect place = w->geometry();
        EXPECT_TRUE(window->rect().contains(place)) << t.id << " " << t.text;
        // Whole: its text is not cut off.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, place.width())
                << t.text;
        } else if (auto* label = qobject_cast<QLabel*>(w);
                   label && !label->wordWrap() && !t.elidedPath) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), place.width())
                << t.text;
        } else if (label && label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(place.width()), place.height()) << t.text;
        }
        if (t.kind != ControlKind::GroupBox)
            placed.emplace_back(t.id, place);
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                << placed[i].first << " and " << placed[j].first;

    // Grown, the map takes all the new room and every other control stays where it was.
    window->resize(smallest + QSize(300, 200));
    for (const auto& control : dlg.Controls()) {
        const auto& t = control->Template();
        QRect expected = window->ToPixels(t.rect);
        if (t.id == IDC_TILE_MAP)
            expected.setSize(expected.size() + QSize(300, 200));
        if (t.id != -1) {
            EXPECT_EQ(window->ControlWidget(t.id)->geometry(), expected) << t.id;
        }
    }
}

} // namespace
