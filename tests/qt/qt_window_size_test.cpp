#include "app/AboutDlg.h"
#include "app/KestruneDlg.h"
#include "app/ResultsDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "resources/Resources.h"
#include "settings/settingsDlg.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

using namespace resources;
using platform::ControlKind;

namespace {

// Its presence marks a child run, and its value carries the size limit.
constexpr const char* kChildVariable = "KESTRUNE_WINDOW_SIZE_LIMIT";

// The screens the window is made for, each in a process of its own (Qt reads the scale factor
// once, when the application starts), on an offscreen screen of that many pixels. The smallest
// window must fit with its frame and the desktop's panel: at most `limit` logical pixels.
TEST(QtWindowSizeTest, EveryWindowFitsEveryScreenItIsMadeFor) {
    struct Screen {
        const char* scale;
        int width, height; // device pixels
        const char* limit; // width x height, logical pixels
    };
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    testing_support::Sandbox sandbox;
    for (Screen screen : {Screen{"1.25", 1366, 768, "1080x560"}, Screen{"2", 1280, 1024, "620x470"},
                          Screen{"1", 1920, 1080, "1900x1040"}, Screen{"1", 1366, 768, "1346x728"},
                          Screen{"2", 3840, 2160, "1900x1060"}}) {
        SCOPED_TRACE(std::string(screen.scale) + " " + std::to_string(screen.width));
        const std::filesystem::path config =
            sandbox.Root() /
            (std::string("screen-") + screen.scale + "-" + std::to_string(screen.width) + ".json");
        std::ofstream(config) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )"
                              << screen.width << R"(, "height": )" << screen.height
                              << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        const std::string command = std::string("QT_QPA_PLATFORM=offscreen:configfile=") +
                                    config.string() + " QT_SCALE_FACTOR=" + screen.scale + " " +
                                    kChildVariable + "=" + screen.limit + " '" + self +
                                    "' --gtest_filter='QtWindowAtOneScale.*'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    }
}

// Every control of the window lies inside it, whole (its text not cut off) and apart from the
// others.
void ExpectEveryControlWholeAndApart(platform::QtDialogWidget* window, platform::Dialog& dlg) {
    // Widgets are found by comparing their geometry with the template, which also reaches controls
    // whose id is -1. The window must therefore have the size at which ToPixels gives the real
    // places, so callers shrink it to its minimum first.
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
        // A button needs 8 pixels more than its text. A wrapping label is judged by the height its
        // text takes at that width, and a label with an elided path is left out, as its text may
        // be cut.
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
}

platform::QtDialogWidget* Shown(platform::Dialog& dlg) {
    dlg.Create();
    dlg.ShowWindow();
    return static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(dlg));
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
    auto* window = Shown(dlg);
    ASSERT_NE(window, nullptr);
    EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), std::atof(std::getenv("QT_SCALE_FACTOR")));

    // It opens as large as a good part of the screen, and never past it.
    const QSize room = window->screen()->availableGeometry().size();
    EXPECT_LE(window->width(), room.width());
    EXPECT_LE(window->height(), room.height());
    EXPECT_GE(window->width(), std::min(room.width() * 2 / 3, room.width()));
    EXPECT_GE(window->height(), std::min(room.height() * 2 / 3, window->minimumHeight()));
    // Opened, most of the window is map: the controls keep their column and the map the rest.
    const QSize map = window->ControlWidget(IDC_TILE_MAP)->size();
    const double share = static_cast<double>(map.width()) * map.height() /
                         (static_cast<double>(window->width()) * window->height());
    std::printf("%dx%d at %s: map %dx%d of %dx%d, %.0f%% of the window\n", room.width(),
                room.height(), std::getenv("QT_SCALE_FACTOR"), map.width(), map.height(),
                window->width(), window->height(), share * 100);
    // Where the screen leaves room beside the controls' column.
    if (room.width() >= 1000) {
        EXPECT_GE(share, 0.5);
    }

    window->resize(1, 1);
    const QSize smallest = window->size();
    std::printf("smallest %dx%d (at most %dx%d)\n", smallest.width(), smallest.height(), maxWidth,
                maxHeight);
    EXPECT_EQ(smallest, window->minimumSize());
    EXPECT_LE(smallest.width(), maxWidth);
    EXPECT_LE(smallest.height(), maxHeight);
    ExpectEveryControlWholeAndApart(window, dlg);
    // The raster's file reads whole when it is a path into a folder of the user's.
    auto* file = qobject_cast<QLineEdit*>(window->ControlWidget(IDC_MOSAIC_FILE));
    ASSERT_NE(file, nullptr);
    const QString path = QStringLiteral("/home/someone/gis/colorado/srtm1_38_40_-106_-104.tif");
    EXPECT_LE(file->fontMetrics().horizontalAdvance(path) + 8, file->width());

    // Grown, the map takes all the new room and every other control stays where it was, but
    // Settings, which stays above the map's right corner.
    window->resize(smallest + QSize(300, 200));
    for (const auto& control : dlg.Controls()) {
        const auto& t = control->Template();
        QRect expected = window->ToPixels(t.rect);
        if (t.id == IDC_TILE_MAP)
            expected.setSize(expected.size() + QSize(300, 200));
        if (t.id == IDC_SETTINGS)
            expected.translate(300, 0);
        if (t.id != -1) {
            EXPECT_EQ(window->ControlWidget(t.id)->geometry(), expected) << t.id;
        }
    }

    // The dialogs it opens, at the same scale.
    settingsDlg settings(&dlg);
    CAboutDlg about(&dlg);
    CResultsDlg results(&dlg, {{"N38W105", "failed", "HTTP 503"}}, [](const std::string&) {});
    for (platform::Dialog* child :
         std::initializer_list<platform::Dialog*>{&settings, &about, &results}) {
        SCOPED_TRACE(child->Template().title);
        auto* widget = Shown(*child);
        ASSERT_NE(widget, nullptr);
        widget->resize(1, 1);
        EXPECT_LE(widget->width(), maxWidth);
        EXPECT_LE(widget->height(), maxHeight);
        ExpectEveryControlWholeAndApart(widget, *child);
    }
}

} // namespace
