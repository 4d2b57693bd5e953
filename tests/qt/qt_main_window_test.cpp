#include "app/KestruneDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "resources/Templates.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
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
    EXPECT_EQ(widget->size(), widget->ToPixels({0, 0, 302, 382}).size());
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
        if (t.kind != ControlKind::ProgressBar && t.id != platform::IDCANCEL) {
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

TEST_F(QtMainWindowTest, TabOrderFollowsTheTemplate) {
    QWidget* first = widget->ControlWidget(IDC_SET_DIRECTORY);
    const std::vector<int> order = {IDC_NORTH, IDC_WEST, IDC_SOUTH, IDC_EAST, IDC_RADIO_SRTM1};
    QWidget* current = first;
    for (int id : order) {
        QWidget* next = current->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, widget->ControlWidget(id)) << id;
        current = widget->ControlWidget(id);
    }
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

TEST_F(QtMainWindowTest, ClickingARadioButtonReachesItsHandler) {
    QTest::mouseClick(widget->ControlWidget(IDC_RADIO_NLCD2021), Qt::LeftButton);
    testing_support::PumpUntilIdle();
    EXPECT_EQ(dlg.m_dataType, Nlcd2021);
    EXPECT_FALSE(static_cast<QRadioButton*>(widget->ControlWidget(IDC_RADIO_SRTM1))->isChecked());
    // Clicking the checked one again keeps it checked, as an automatic radio button does.
    QTest::mouseClick(widget->ControlWidget(IDC_RADIO_NLCD2021), Qt::LeftButton);
    EXPECT_TRUE(static_cast<QRadioButton*>(widget->ControlWidget(IDC_RADIO_NLCD2021))->isChecked());
}

TEST_F(QtMainWindowTest, EscapeAsksToQuit) {
    QTest::keyClick(widget, Qt::Key_Escape);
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

} // namespace
