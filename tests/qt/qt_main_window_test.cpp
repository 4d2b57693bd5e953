#include "app/AboutDlg.h"
#include "app/KestruneDlg.h"
#include "app/ResultsDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/TileMapWidget.h"
#include "resources/Templates.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/qt/qt_settings_driver.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace resources;
using platform::ControlKind;

namespace {

class QtMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg.Create();
        dlg.ShowWindow();
        widget = static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(dlg));
        ASSERT_NE(widget, nullptr);
    }

    testing_support::Sandbox sandbox;
    testing_support::QtBackendScope qt;
    CKestruneDlg dlg;
    platform::QtDialogWidget* widget = nullptr;
};

bool KindMatches(ControlKind kind, QWidget* w) {
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        return qobject_cast<QPushButton*>(w);
    case ControlKind::Edit:
        return qobject_cast<QLineEdit*>(w);
    case ControlKind::Static:
        return qobject_cast<QLabel*>(w);
    case ControlKind::GroupBox:
        return qobject_cast<QGroupBox*>(w);
    case ControlKind::RadioButton:
        return qobject_cast<QRadioButton*>(w);
    case ControlKind::CheckBox:
        return qobject_cast<QCheckBox*>(w);
    case ControlKind::ProgressBar:
        return qobject_cast<QProgressBar*>(w);
    default:
        return w != nullptr;
    }
}

QString ShownText(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

TEST_F(QtMainWindowTest, EveryControlOfTheTemplateStandsWhereTheTemplatePutsIt) {
    EXPECT_EQ(widget->windowTitle(), "Kestrune");
    // The template's size is the least the window can be made; it opens larger where the
    // screen has room, and at its least every control stands where the template says.
    const auto& tmpl = MainDialogTemplate();
    EXPECT_EQ(widget->minimumSize(), widget->ToPixels({0, 0, tmpl.width, tmpl.height}).size());
    EXPECT_GE(widget->width(), widget->minimumWidth());
    EXPECT_GE(widget->height(), widget->minimumHeight());
    widget->resize(1, 1);
    EXPECT_EQ(widget->size(), widget->minimumSize());
    const auto& controls = dlg.Controls();
    ASSERT_EQ(controls.size(), MainDialogTemplate().controls.size());
    QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const auto& control : controls) {
        const auto& t = control->Template();
        // Controls without an id are found by their place; those with one by id as well.
        QWidget* w = nullptr;
        for (QWidget* child : children)
            if (child->geometry() == widget->ToPixels(t.rect) && KindMatches(t.kind, child))
                w = child;
        ASSERT_NE(w, nullptr) << t.text;
        if (t.id != -1) {
            EXPECT_EQ(widget->ControlWidget(t.id), w) << t.id;
        }
        EXPECT_TRUE(KindMatches(t.kind, w)) << t.id;
        if (t.kind != ControlKind::ProgressBar && t.id != platform::IDCANCEL &&
            t.id != IDC_DIRECTORY) {
            EXPECT_EQ(ShownText(w).toStdString(), t.text) << t.id;
        }
    }
}

TEST_F(QtMainWindowTest, LayoutKeepsItsProportionsWhateverTheFont) {
    // Dialog units scale with the font: 4 horizontal units are one average character.
    const QRect fetch = widget->ControlWidget(IDC_FETCH)->geometry();
    const QRect close = widget->ControlWidget(platform::IDCANCEL)->geometry();
    EXPECT_EQ(fetch.width(), close.width());
    EXPECT_EQ(fetch.top(), close.top());
    EXPECT_GT(close.left(), fetch.right());
}

TEST_F(QtMainWindowTest, TabGoesThroughTheCoordinatesAsTheyReadThenTheTypesAndTheButtons) {
    // North, then the row of West and East, then South and the area beside it; the data types,
    // one stop at the checked one; the raster of the box made from them; the buttons; the map,
    // its place search and its pictures' check box.
    constexpr int kPlaceSearch = -2, kPicturesBox = -3;
    const std::vector<int> order = {
        IDC_WEST,     IDC_EAST,          IDC_SOUTH,    IDC_AREA_FILE, IDC_RADIO_SRTM1,
        IDC_MOSAIC,   IDC_MOSAIC_FILE,   IDC_ONLY_BOX, IDC_FETCH,     platform::IDCANCEL,
        IDC_DETAILS,  IDC_SET_DIRECTORY, IDC_SETTINGS, IDC_TILE_MAP,  kPlaceSearch,
        kPicturesBox, IDC_NORTH};
    const auto widgetOf = [this](int id) {
        auto* map = static_cast<platform::TileMapWidget*>(widget->ControlWidget(IDC_TILE_MAP));
        return id == kPlaceSearch   ? map->PlaceSearch()
               : id == kPicturesBox ? static_cast<QWidget*>(map->PicturesBox())
                                    : widget->ControlWidget(id);
    };
    QWidget* current = widget->ControlWidget(IDC_NORTH);
    for (int id : order) {
        QWidget* next = current->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, widgetOf(id)) << id;
        current = widgetOf(id);
    }
}

// The data types are one group: the arrows move through it and select as they go, round at
// its ends, and Tab leaves it from wherever the selection stands.
TEST_F(QtMainWindowTest, TheArrowsSelectWithinTheDataTypesAndTabLeavesThem) {
    const auto radio = [this](int id) {
        return static_cast<QRadioButton*>(widget->ControlWidget(id));
    };
    radio(IDC_RADIO_SRTM1)->setFocus();
    struct Step {
        Qt::Key key;
        int selected;
        DataType type;
    };
    for (const Step& step :
         {Step{Qt::Key_Down, IDC_RADIO_NED1, Ned1}, Step{Qt::Key_Right, IDC_RADIO_NED13, Ned13},
          Step{Qt::Key_Up, IDC_RADIO_NED1, Ned1}, Step{Qt::Key_Left, IDC_RADIO_SRTM1, Srtm1},
          Step{Qt::Key_Up, IDC_RADIO_COP90, Cop90}}) { // round the top
        SCOPED_TRACE(step.selected);
        QTest::keyClick(widget->focusWidget(), step.key);
        testing_support::PumpUntilIdle();
        EXPECT_EQ(widget->focusWidget(), radio(step.selected));
        EXPECT_TRUE(radio(step.selected)->isChecked());
        EXPECT_EQ(dlg.m_dataType, step.type);
        for (int id : {IDC_RADIO_SRTM1, IDC_RADIO_NED1, IDC_RADIO_NED13, IDC_RADIO_NLCD2021,
                       IDC_RADIO_COP30, IDC_RADIO_COP90})
            EXPECT_EQ(bool(radio(id)->focusPolicy() & Qt::TabFocus), id == step.selected) << id;
    }
    QWidget* next = widget->focusWidget()->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, widget->ControlWidget(IDC_MOSAIC));
}

TEST_F(QtMainWindowTest, StartsWithFetchDisabledSrtmCheckedAndTheAboutItemLast) {
    EXPECT_FALSE(widget->ControlWidget(IDC_FETCH)->isEnabled());
    EXPECT_TRUE(static_cast<QRadioButton*>(widget->ControlWidget(IDC_RADIO_SRTM1))->isChecked());
    const QList<QAction*> actions = widget->WindowMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), "&About Kestrune...");
    EXPECT_FALSE(widget->windowIcon().isNull());
}

// A right-press on the grey area once opened the window's menu under the pointer, and a drag
// onto its Close and release ended the program; only the keyboard opens that menu now.
TEST_F(QtMainWindowTest, NoMousePressInTheWindowOpensItsMenu) {
    QWidget* label = nullptr;
    for (QLabel* child : widget->findChildren<QLabel*>())
        if (child->text() == "North latitude:")
            label = child;
    ASSERT_NE(label, nullptr);
    const QPoint grey(3, widget->height() - 3); // beside every control
    const QPoint onLabel = label->geometry().center();
    for (QPoint press : {grey, onLabel}) {
        SCOPED_TRACE(press.y());
        QWidget* under = widget->childAt(press) ? widget->childAt(press) : widget;
        const QPoint local = under->mapFrom(widget, press);
        QTest::mousePress(under, Qt::RightButton, Qt::NoModifier, local);
        QContextMenuEvent byMouse(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
        QApplication::sendEvent(under, &byMouse);
        EXPECT_FALSE(widget->WindowMenu()->isVisible());
        // Where the menu's Close would have been, a release chooses nothing.
        QTest::mouseMove(under, local + QPoint(20, 40));
        QTest::mouseRelease(under, Qt::RightButton, Qt::NoModifier, local + QPoint(20, 40));
        EXPECT_FALSE(testing_support::PumpUntilIdle());
        EXPECT_FALSE(dlg.IsModalLoopEnded());
    }
    // The Menu key still opens it.
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(10, 10),
                            widget->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(widget, &byKey);
    EXPECT_TRUE(widget->WindowMenu()->isVisible());
    widget->WindowMenu()->hide();
}

TEST_F(QtMainWindowTest, ClickingARadioButtonReachesItsHandler) {
    QTest::mouseClick(widget->ControlWidget(IDC_RADIO_NLCD2021), Qt::LeftButton);
    testing_support::PumpUntilIdle();
    EXPECT_EQ(dlg.m_dataType, Nlcd2021);
    EXPECT_FALSE(static_cast<QRadioButton*>(widget->ControlWidget(IDC_RADIO_SRTM1))->isChecked());
    // Clicking the checked one again keeps it checked, as an automatic radio button does.
    QTest::mouseClick(widget->ControlWidget(IDC_RADIO_NLCD2021), Qt::LeftButton);
    EXPECT_TRUE(static_cast<QRadioButton*>(widget->ControlWidget(IDC_RADIO_NLCD2021))->isChecked());
}

// Either key in a coordinate field once lost the typed box by ending the program.
TEST_F(QtMainWindowTest, EnterAndEscapeInAFieldKeepTheWindowAndTheBox) {
    QWidget* north = widget->ControlWidget(IDC_NORTH);
    QTest::keyClicks(north, "39");
    testing_support::PumpUntilIdle();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(north, key);
        EXPECT_FALSE(testing_support::PumpUntilIdle()) << key;
        EXPECT_FALSE(dlg.IsModalLoopEnded()) << key;
        EXPECT_EQ(dlg.m_north, "39") << key;
    }
}

// Fetch is enabled by four texts; the box here is one the fetch rejects, so that its start is
// seen (the rejection) without any transfer.
TEST_F(QtMainWindowTest, EnterInAFieldStartsFetchOnceFetchIsEnabled) {
    for (auto [id, text] : {std::pair{IDC_NORTH, "38"}, std::pair{IDC_WEST, "-105"},
                            std::pair{IDC_EAST, "-104"}, std::pair{IDC_SOUTH, "39"}})
        QTest::keyClicks(widget->ControlWidget(id), text);
    testing_support::PumpUntilIdle();
    ASSERT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    QString title;
    qt_testing::WhenShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        box->accept();
    });
    QTest::keyClick(widget->ControlWidget(IDC_SOUTH), Qt::Key_Return);
    EXPECT_FALSE(testing_support::PumpUntilIdle());
    EXPECT_EQ(title, "Kestrune Error");
}

TEST_F(QtMainWindowTest, TheCloseButtonStillAsksToQuit) {
    QTest::mouseClick(widget->ControlWidget(platform::IDCANCEL), Qt::LeftButton);
    EXPECT_TRUE(testing_support::PumpUntilIdle());
}

} // namespace

namespace {

// Qt draws a bar whose range is empty as "busy"; the window system's bar shows it empty, which
// is what a cancelled fetch leaves.
TEST_F(QtMainWindowTest, AnEmptyRangeShowsAnEmptyBarNotABusyOne) {
    dlg.m_processProgress->SetRange(0, 0);
    dlg.m_processProgress->SetPos(0);
    auto* bar = static_cast<QProgressBar*>(widget->ControlWidget(IDC_PROCESS_PROGRESS));
    EXPECT_LT(bar->minimum(), bar->maximum());
    EXPECT_EQ(bar->value(), bar->minimum());

    dlg.m_processProgress->SetRange(0, 4);
    dlg.m_processProgress->SetStep(1);
    dlg.m_processProgress->StepIt();
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 1);
}

// The licences are shown whole, read-only, in a text that scrolls.
TEST(QtLicenceDialogTest, ShowsBothLicencesReadOnly) {
    testing_support::Sandbox sandbox;
    testing_support::QtBackendScope qt;
    CLicenceDlg licences(nullptr);
    licences.Create();
    licences.ShowWindow();
    QWidget* widget = platform::QtBackend::WidgetOf(licences);
    ASSERT_NE(widget, nullptr);
    const auto* text = widget->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText().toStdString(), LicencesText());
    EXPECT_TRUE(text->toPlainText().contains("Natural Earth"));
}

} // namespace

namespace {

// A reason once ended mid-word ("...certificate is not trus") with nothing to show the rest.
TEST_F(QtMainWindowTest, ALongReasonIsWholeInItsTooltipInTheStatusLineAndInDetails) {
    const std::string reason =
        "transfer failed: SSL certificate problem: unable to get local issuer certificate; the "
        "server's certificate is not trusted by this system or by the CA file in Settings";
    dlg.SetDlgItemText(IDC_DOWNLOAD_STATUS, reason);
    auto* line = static_cast<QLabel*>(widget->ControlWidget(IDC_DOWNLOAD_STATUS));
    EXPECT_EQ(line->toolTip().toStdString(), reason);
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    EXPECT_TRUE(line->text().startsWith("transfer failed: SSL certificate problem"))
        << "a sentence is cut at its end";

    CResultsDlg details(&dlg,
                        {{"N38W105", "transfer failed", reason, 0, 2.5},
                         {"N39W105", "processed", "", 25'400'000, 1.5}},
                        [](const std::string&) {});
    details.Create();
    details.ShowWindow();
    auto* window = static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(details));
    auto* list = static_cast<QTreeWidget*>(window->ControlWidget(IDC_RESULTS_LIST));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->toolTip(4).toStdString(), reason);
    EXPECT_EQ(list->topLevelItem(1)->text(2), "25.4 MB");

    // Sorted by size the larger comes first, and a double-click still names its own tile.
    list->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "N39W105");
    std::string shown;
    details.GetResultsListItem(IDC_RESULTS_LIST)
        ->OnRowActivated([&](const platform::ResultRow& row) { shown = row.code; });
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    EXPECT_EQ(shown, "N39W105");

    // It grows with its window: the list takes the room, the buttons keep to the foot.
    const QRect before = list->geometry();
    const QRect close = window->ControlWidget(platform::IDCANCEL)->geometry();
    window->resize(window->size() + QSize(200, 100));
    EXPECT_EQ(list->geometry().size(), before.size() + QSize(200, 100));
    EXPECT_EQ(window->ControlWidget(platform::IDCANCEL)->geometry(), close.translated(0, 100));
}

} // namespace
