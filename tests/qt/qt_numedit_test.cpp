/*
 * Sends key events to the live edit of the north field and compares what the edit shows with what
 * the dialog's member holds. Typed characters pass through a filter that keeps the text a number,
 * while a paste goes in whole. The edit changes at once, but the member is compared only after
 * PumpUntilIdle has let the dialog handle the change.
 */
#include "app/KestruneDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "resources/Resources.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace resources;
using testing_support::PumpUntilIdle;

namespace {

class QtNumEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg.Create();
        dlg.ShowWindow();
        auto* widget = static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(dlg));
        ASSERT_NE(widget, nullptr);
        north = qobject_cast<QLineEdit*>(widget->ControlWidget(IDC_NORTH));
        ASSERT_NE(north, nullptr);
        north->setFocus();
    }

    // Members are destroyed in reverse order, so the dialog goes before the backend scope it was
    // created under.
    testing_support::Sandbox sandbox;
    testing_support::QtBackendScope qt;
    CKestruneDlg dlg;
    QLineEdit* north = nullptr;
};

TEST_F(QtNumEditTest, TypingThroughTheRealEditObeysTheFilter) {
    // The first minus, the digits and the first point are kept; the second minus, the second
    // point, e, plus, space and x are dropped, which leaves -12.53.
    QTest::keyClicks(north, "-1-2.5.e+ 3x");
    EXPECT_EQ(north->text(), "-12.53");
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_north, "-12.53");

    // Caret at the start, in front of the minus: digits stay out.
    QTest::keyClick(north, Qt::Key_Home);
    QTest::keyClicks(north, "7-");
    EXPECT_EQ(north->text(), "-12.53");

    // The editing keys work as in any edit.
    QTest::keyClick(north, Qt::Key_Delete);
    EXPECT_EQ(north->text(), "12.53");
    QTest::keyClick(north, Qt::Key_Right);
    QTest::keyClick(north, Qt::Key_Backspace);
    EXPECT_EQ(north->text(), "2.53");
    QTest::keyClick(north, Qt::Key_Home);
    QTest::keyClicks(north, "-");
    EXPECT_EQ(north->text(), "-2.53");

    // A selection that starts at 0 is replaced by whatever may begin a number.
    north->selectAll();
    QTest::keyClicks(north, "4");
    EXPECT_EQ(north->text(), "4");
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_north, "4");
}

TEST_F(QtNumEditTest, PasteGoesInUnfilteredAndReachesTheMember) {
    QApplication::clipboard()->setText("+5e3 x");
    north->selectAll();
    QTest::keyClick(north, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(north->text(), "+5e3 x");
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_north, "+5e3 x");

    north->selectAll();
    QTest::keyClick(north, Qt::Key_C, Qt::ControlModifier);
    // End drops the selection and puts the caret last, so the second paste appends instead of
    // replacing.
    QTest::keyClick(north, Qt::Key_End);
    QTest::keyClick(north, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(north->text(), "+5e3 x+5e3 x");
}

} // namespace
