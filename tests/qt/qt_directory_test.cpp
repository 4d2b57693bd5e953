/*
 * Clicks the main dialog's Set Directory button and follows the folder chooser through a choice, a
 * cancellation and a folder that cannot be entered. Each test registers its WhenShown callback
 * before the click, because the callback plays the user once the chooser is up; pumping events
 * then carries the exchange through. Afterwards the tests compare the process's current directory,
 * the directory label and the stored setting, which do not always change together.
 */
#include "app/KestruneDlg.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtDialogWidget.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/qt/qt_settings_driver.h"
#include "tests/support/TestEnvironment.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace resources;
using qt_testing::WhenShown;
using testing_support::PumpUntilIdle;

namespace {

class QtDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg.Create();
        dlg.ShowWindow();
        window = static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(dlg));
    }

    QWidget* Widget(int id) const { return window->ControlWidget(id); }
    void ClickSetDirectory() {
        QTest::mouseClick(Widget(IDC_SET_DIRECTORY), Qt::LeftButton);
        PumpUntilIdle();
    }
    // The chooser as the user fills it: a path in its field, then the accept button. (The text
    // goes in at once: synthetic keystrokes race the chooser's completer, which reads the
    // folders as they are typed.)
    static void TypeAndAccept(QFileDialog* chooser, const fs::path& folder) {
        // The fields are found by the object names Qt gives the parts of its own file dialog; a
        // native chooser would have none of them.
        auto* field = chooser->findChild<QLineEdit*>("fileNameEdit");
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromStdString(folder.string()));
        auto* buttons = chooser->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    }

    // Members are built in this order and destroyed in reverse: the back end is installed before
    // the dialog exists and is removed only after the dialog is gone.
    testing_support::Sandbox sandbox;
    testing_support::QtBackendScope qt;
    CKestruneDlg dlg;
    platform::QtDialogWidget* window = nullptr;
};

TEST_F(QtDirectoryTest, TheChooserIsAnOwnerlessFolderChooserAndItsChoiceTakesTheTiles) {
    const fs::path tiles = sandbox.MakeDirectory("tiles");
    // The checks on the chooser sit in a callback, so without this flag a chooser that never
    // opened would go unnoticed.
    bool seen = false;
    WhenShown<QFileDialog>([&](QFileDialog* chooser) {
        seen = true;
        EXPECT_EQ(chooser->windowTitle(), "Please select a folder.");
        EXPECT_EQ(chooser->parentWidget(), nullptr);
        EXPECT_FALSE(chooser->isModal());
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
        auto* newFolder = chooser->findChild<QToolButton*>("newFolderButton");
        ASSERT_NE(newFolder, nullptr);
        EXPECT_TRUE(newFolder->isVisibleTo(chooser));

        // The main window stays usable while the chooser is open.
        EXPECT_TRUE(window->isEnabled());
        QTest::mouseClick(Widget(IDC_RADIO_NED1), Qt::LeftButton);
        // Accepting later lets this callback return while the chooser is still open. The chooser
        // is the timer's context, so the timer dies with it, and the captures are copies because
        // the callback's own variables are gone by then.
        QTimer::singleShot(50, chooser, [chooser, tiles] { TypeAndAccept(chooser, tiles); });
    });
    ClickSetDirectory();

    EXPECT_TRUE(seen);
    EXPECT_EQ(dlg.m_dataType, Ned1);
    EXPECT_EQ(dlg.m_outputDirectory, tiles);
    // The choice changes where tiles go, not the process's current directory.
    EXPECT_EQ(fs::current_path(), sandbox.Root());
    EXPECT_EQ(static_cast<QLabel*>(Widget(IDC_DIRECTORY))->text().toStdString(), tiles.string());
    EXPECT_EQ(settings::ReadSetting(settings::kKey, settings::kDirectoryName, ""), tiles.string());
}

TEST_F(QtDirectoryTest, ACancelledChooserChangesNothing) {
    const std::string before = settings::ReadSetting(settings::kKey, settings::kDirectoryName, "");
    WhenShown<QFileDialog>([&](QFileDialog* chooser) {
        // Moving to another folder first shows that rejecting drops even a changed selection.
        chooser->setDirectory(QString::fromStdString(sandbox.MakeDirectory("unused").string()));
        chooser->reject();
    });
    ClickSetDirectory();

    EXPECT_EQ(fs::current_path(), sandbox.Root());
    EXPECT_EQ(static_cast<QLabel*>(Widget(IDC_DIRECTORY))->toolTip().toStdString(),
              sandbox.Root().string());
    EXPECT_EQ(settings::ReadSetting(settings::kKey, settings::kDirectoryName, ""), before);
}

TEST_F(QtDirectoryTest, AFolderWithoutTheExecuteRightIsReportedAndStored) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root enters any folder";
    const fs::path locked = sandbox.MakeDirectory("locked");
    // Without the execute right the folder can be listed but not entered, so changing into it
    // fails with EACCES, 13.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    QString title, text;
    WhenShown<QFileDialog>([&](QFileDialog* chooser) {
        // Registered before the folder is accepted, since accepting it brings up the error box,
        // which needs someone to close it.
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        TypeAndAccept(chooser, locked);
    });
    ClickSetDirectory();

    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "SetCurrentDirectory failed with error 13: Permission denied");
    EXPECT_EQ(fs::current_path(), sandbox.Root());
    EXPECT_EQ(static_cast<QLabel*>(Widget(IDC_DIRECTORY))->toolTip().toStdString(),
              sandbox.Root().string());
    // The setting takes the chosen folder although entering it failed; the current directory and
    // the label stay at the old one.
    EXPECT_EQ(settings::ReadSetting(settings::kKey, settings::kDirectoryName, ""), locked.string());
}

} // namespace
