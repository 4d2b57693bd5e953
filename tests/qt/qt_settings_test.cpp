/*
 * Drives the settings window with Qt key and mouse events, then compares what its widgets show
 * with the main window's members and the settings store. A test hands RunSettings a callback;
 * RunSettings arms a timer and clicks the Settings button, and the timer runs the callback while
 * the dialog's modal loop is going. The callback has to end the dialog itself, or control does not
 * come back to the test. Checks on what was or wasn't saved follow RunSettings, once the dialog
 * has gone. The fixture seeds the store before it creates the main window, so the tests start from
 * the same proxy values.
 */
#include "app/KestruneDlg.h"
#include "planning/TileSources.h"
#include "platform/qt/QtDialogWidget.h"
#include "resources/Templates.h"
#include "settings/SettingsStore.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/qt/qt_settings_driver.h"
#include "tests/support/TestEnvironment.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace resources;
using platform::QtDialogWidget;
using qt_testing::WhenShown;
using testing_support::PumpUntilIdle;

namespace {

// The fallback is an empty string, so a setting that was never written and one stored as empty
// look the same to the caller.
std::string Stored(const char* name) {
    return settings::ReadSetting(settings::kKey, name, "");
}

// The real widgets: Settings is clicked in the main window, and the test acts on the settings
// window from inside its modal loop.
class QtSettingsTest : public ::testing::Test {
protected:
    // The settings are written before Create, so the main window comes up with them already in
    // place. The proxy starts switched off but with an address and port, which lets the tests tell
    // kept values from typed ones.
    void SetUp() override {
        settings::WriteSetting(settings::kKey, settings::kDirectoryName, "");
        settings::WriteSetting(settings::kKey, settings::kProxyIpName, "10.1.2.3");
        settings::WriteSetting(settings::kKey, settings::kProxyPortName, "3128");
        settings::WriteSetting(settings::kKey, settings::kUseProxyName, "false");
        main.Create();
        main.ShowWindow();
        window = static_cast<QtDialogWidget*>(platform::QtBackend::WidgetOf(main));
    }

    // Opens Settings; `user` acts on the shown window and must close it.
    void RunSettings(std::function<void(QtDialogWidget*)> user) {
        bool seen = false;
        // Armed before the click, because the click leads into the modal loop and the test gets no
        // other turn until that ends. The title is needed too: the main window is also a visible
        // QtDialogWidget and would match without it.
        WhenShown<QtDialogWidget>(
            [&](QtDialogWidget* settingsWindow) {
                seen = true;
                user(settingsWindow);
            },
            "Kestrune settings");
        QTest::mouseClick(window->ControlWidget(IDC_SETTINGS), Qt::LeftButton);
        PumpUntilIdle();
        // If the window never appeared, the expectations inside the callback would never run and
        // the test would pass unnoticed; this makes that case fail.
        EXPECT_TRUE(seen);
    }
    // A click whose handler has run when this returns.
    static void Click(QtDialogWidget* w, int id) {
        QTest::mouseClick(w->ControlWidget(id), Qt::LeftButton);
        PumpUntilIdle();
    }
    // The click that ends the dialog is left to the dialog's own loop: ending it from a
    // nested pump would leave that loop waiting for a message that never comes.
    static void Finish(QtDialogWidget* w, int id) {
        QTest::mouseClick(w->ControlWidget(id), Qt::LeftButton);
    }
    static QLineEdit* Address(QtDialogWidget* w) {
        return static_cast<QLineEdit*>(w->ControlWidget(IDC_PROXY_ADDRESS));
    }
    static QLineEdit* Port(QtDialogWidget* w) {
        return static_cast<QLineEdit*>(w->ControlWidget(IDC_PROXY_PORT));
    }

    // Members are built in this order and destroyed in reverse, so the dialog goes first, then the
    // Qt backend, then the sandbox.
    testing_support::Sandbox sandbox;
    testing_support::QtBackendScope qt;
    CKestruneDlg main;
    QtDialogWidget* window = nullptr;
};

// The dialog opens wide enough for the longest source (the coverage service's URL), and its
// controls stand where the template puts them, the fields and buttons moved by that widening.
TEST_F(QtSettingsTest, ControlsStandWhereTheTemplatePutsThemInsideTheWindowWithoutOverlap) {
    RunSettings([](QtDialogWidget* w) {
        const platform::DialogTemplate& tmpl = SettingsDialogTemplate();
        // The template's size converted to pixels is the smallest window allowed. Height must
        // match it exactly, while width may exceed it: with a least width of 600 and a window of
        // 680, extra is 80.
        const QSize least = w->ToPixels({0, 0, tmpl.width, tmpl.height}).size();
        EXPECT_EQ(w->height(), least.height());
        EXPECT_GE(w->width(), least.width());
        const int extra = w->width() - least.width();
        auto* nlcd = static_cast<QLineEdit*>(w->ControlWidget(IDC_NLCD_SOURCE));
        EXPECT_GE(nlcd->width(), nlcd->fontMetrics().horizontalAdvance(nlcd->text()))
            << nlcd->text().toStdString();
        const QRect inside = w->rect();
        std::vector<QRect> fields;
        for (const auto& control : w->Model().Controls()) {
            const auto& t = control->Template();
            const QRect at = w->ToPixels(t.rect);
            // The control's rectangle is converted to pixels first and then adjusted for the extra
            // width; the 0 says that nothing was gained in height.
            const platform::Rect placed = platform::PlaceInWindow(
                t, platform::Rect{at.x(), at.y(), at.width(), at.height()}, extra, 0);
            const QRect place(placed.x, placed.y, placed.width, placed.height);
            EXPECT_TRUE(inside.contains(place)) << t.text;
            // Controls with the id -1 are not looked up by id; they still take part in the
            // containment and overlap checks.
            if (t.id != -1) {
                EXPECT_EQ(w->ControlWidget(t.id)->geometry(), place) << t.id;
            }
            // A group box surrounds other controls, so it would count as overlapping them.
            if (t.kind != platform::ControlKind::GroupBox)
                fields.push_back(place);
        }
        // Starting j at i + 1 compares each pair once and never a field with itself: three fields
        // give 0-1, 0-2 and 1-2.
        for (std::size_t i = 0; i < fields.size(); ++i)
            for (std::size_t j = i + 1; j < fields.size(); ++j)
                EXPECT_FALSE(fields[i].intersects(fields[j])) << i << " and " << j;
        QTest::keyClick(w, Qt::Key_Escape);
    });
}

TEST_F(QtSettingsTest, TypingAnAddressAndPortWithTheProxySwitchedOnStoresThem) {
    RunSettings([](QtDialogWidget* w) {
        auto* useProxy = static_cast<QCheckBox*>(w->ControlWidget(IDC_USE_PROXY));
        EXPECT_FALSE(useProxy->isChecked());
        EXPECT_FALSE(Address(w)->isEnabled());
        EXPECT_FALSE(Port(w)->isEnabled());
        EXPECT_EQ(Address(w)->text(), "10.1.2.3");
        EXPECT_EQ(Port(w)->text(), "3128");

        // The fields must be enabled before typing, since a disabled widget ignores key events.
        Click(w, IDC_USE_PROXY);
        EXPECT_TRUE(useProxy->isChecked());
        ASSERT_TRUE(Address(w)->isEnabled());
        ASSERT_TRUE(Port(w)->isEnabled());
        // Most company proxies are known by name.
        Address(w)->selectAll();
        QTest::keyClicks(Address(w), "proxy.example.com");
        // Selecting the old text makes the typing replace it; otherwise 8080 would be added to the
        // 3128 already there.
        Port(w)->selectAll();
        QTest::keyClicks(Port(w), "8080");
        Finish(w, platform::IDOK);
    });
    EXPECT_TRUE(main.m_useProxy);
    EXPECT_EQ(main.m_proxyIp, "proxy.example.com");
    EXPECT_EQ(main.m_proxyPort, "8080");
    EXPECT_EQ(Stored(settings::kUseProxyName), "true");
    EXPECT_EQ(Stored(settings::kProxyIpName), "proxy.example.com");
    EXPECT_EQ(Stored(settings::kProxyPortName), "8080");
}

TEST_F(QtSettingsTest, EscapeAndTheCloseBoxStoreNothing) {
    const std::pair<const char*, std::function<void(QtDialogWidget*)>> ways[] = {
        {"Escape", [](QtDialogWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close box", [](QtDialogWidget* w) { w->close(); }},
    };
    // Both ways run against the same main window and store, so the second pass also relies on the
    // first having left the proxy off and the port at 3128.
    for (const auto& [name, dismiss] : ways) {
        SCOPED_TRACE(name);
        RunSettings([&dismiss](QtDialogWidget* w) {
            Click(w, IDC_USE_PROXY);
            Port(w)->selectAll();
            QTest::keyClicks(Port(w), "1");
            dismiss(w);
        });
        EXPECT_FALSE(main.m_useProxy);
        EXPECT_EQ(main.m_proxyPort, "3128");
        EXPECT_EQ(Stored(settings::kUseProxyName), "false");
        EXPECT_EQ(Stored(settings::kProxyPortName), "3128");
    }
}

TEST_F(QtSettingsTest, AnUnusableSourceIsReportedOverTheDialogWhichStaysOpen) {
    // These outlive the dialog and the message box, so what the callbacks saw can be checked after
    // both are closed.
    QString title, text;
    bool openAfterBox = false;
    RunSettings([&](QtDialogWidget* w) {
        auto* srtm = static_cast<QLineEdit*>(w->ControlWidget(IDC_SRTM_SOURCE));
        EXPECT_EQ(srtm->text(), planning::kSrtmSourceDefault);
        srtm->selectAll();
        QTest::keyClicks(srtm, "http://mirror.test/");
        // Armed before OK is clicked, for the same reason as in RunSettings: the box runs a loop
        // of its own, and only a timer can act inside it.
        WhenShown<QMessageBox>([&, w](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->parentWidget(), w);
            box->accept();
            // Back in the dialog, which the box left open: leave it with Escape.
            QTimer::singleShot(0, w, [&, w] {
                // Runs from a zero-delay timer, after the box's callback has returned, so
                // visibility is read once the box has been accepted and Escape goes to the dialog
                // rather than the box.
                openAfterBox = w->isVisible();
                QTest::keyClick(w, Qt::Key_Escape);
            });
        });
        Finish(w, platform::IDOK);
    });
    EXPECT_EQ(title, "Kestrune Error");
    EXPECT_EQ(text.toStdString(), "The \"SRTM source\" field " +
                                      *planning::SourcePrefixProblem("http://mirror.test/") + ".");
    EXPECT_TRUE(openAfterBox);
    // Nothing was seeded for this source, so an empty result shows that the rejected text did not
    // reach the store.
    EXPECT_EQ(Stored(planning::kSrtmSourceName), "");
}

} // namespace

namespace {

// Tab once started at OK; it starts at the first field and ends at OK and Cancel.
TEST_F(QtSettingsTest, TabStartsAtTheFirstFieldAndEndsAtOkAndCancel) {
    RunSettings([&](QtDialogWidget* w) {
        std::vector<QWidget*> chain;
        QWidget* next = w->nextInFocusChain();
        // Qt's focus chain is a ring, so the walk ends on coming back to the window; the size
        // limit stops it at 40 collected widgets.
        while (next && next != w && chain.size() < 40) {
            // The chain also holds widgets that Tab skips, such as labels, so only those whose
            // policy includes Tab are kept.
            if (next->focusPolicy() & Qt::TabFocus)
                chain.push_back(next);
            next = next->nextInFocusChain();
        }
        // Guards the indexing below, where size() - 2 would wrap around on a shorter chain. With
        // ten entries, OK is expected at index 8 and Cancel at 9.
        ASSERT_GE(chain.size(), 3u);
        EXPECT_EQ(chain.front(), w->ControlWidget(IDC_USE_PROXY));
        EXPECT_EQ(chain[chain.size() - 2], w->ControlWidget(platform::IDOK));
        EXPECT_EQ(chain.back(), w->ControlWidget(platform::IDCANCEL));
        Finish(w, platform::IDCANCEL);
    });
}

} // namespace
