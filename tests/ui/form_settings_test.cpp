/*
 * Drives the settings dialog through simulated clicks and keys and checks what it shows and what
 * it writes back. A fixture owns one settings object and one dialog that points at it. A test
 * adjusts the settings, opens the dialog modally with a callback that plays the user, and compares
 * the settings after the dialog has closed. Changes to the settings must come before the opening
 * if the controls are to show them. Parameterized suites repeat the same steps for several limits
 * and for the ways to dismiss the dialog.
 */
#include "FormSettings.h"

#include "support/ModalDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class FormSettingsTest : public ::testing::Test {
  protected:
    // Distinctive values for fields the dialog has no control for, so a test notices if Apply
    // resets them. MaxUiLogLines is left at its default, which later tests rely on being 5000.
    void SetUp() override {
        edited.AppWidth = 777;
        edited.Flush = true;
        edited.udpClient.port = 5151;
        dialog.editedSettings = &edited;
    }

    // A missing child is reported by name but does not stop the test. The null pointer is still
    // returned, and most callers use it at once.
    template <class T> T* Find(const char* name) {
        T* child = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Shows the dialog modally, as the main window does, and runs `whileOpen` on it; returns
    // when the dialog has closed.
    void Open(const std::function<void()>& whileOpen) {
        ExecWith(dialog, whileOpen, &closedByTest);
    }
    // Near the left edge: a check box takes clicks on its box and caption only.
    void Click(const char* name) {
        // QAbstractButton is the common base of check boxes and push buttons, so one helper serves
        // both.
        QAbstractButton* button = Find<QAbstractButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    // Clicks the tab itself, as a user would. Controls on a page that is not current are hidden
    // and cannot take focus, so call this before using them.
    void ShowPage(int index) {
        QTabBar* bar = Find<QTabWidget>("pages")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QComboBox* Capacity() { return Find<QComboBox>("cmbMaxUiLogLines"); }

    // Declared before the dialog, so it is destroyed after it and the dialog's pointer stays valid
    // for the dialog's whole life.
    Settings edited;
    TfrmSettings dialog;
    bool closedByTest = false;
};

struct CapacityCase {
    std::uint32_t setting;
    const char* shown;
};

class FormSettingsCapacityTest : public FormSettingsTest,
                                 public ::testing::WithParamInterface<CapacityCase> {};

// The list has fixed steps, so a setting of 300 is shown as 500. Applying without touching the
// list must still leave 300, not round the setting to the entry shown.
TEST_P(FormSettingsCapacityTest, ShowsTheFirstEntryNotBelowAndApplyKeepsTheValue) {
    edited.MaxUiLogLines = GetParam().setting;
    QString shown;
    Open([&] {
        shown = Capacity()->currentText();
        Click("btnApply");
    });
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_FALSE(closedByTest);
    EXPECT_EQ(edited.MaxUiLogLines, GetParam().setting);
}

// 50 and 0 lie below the first entry, 20000 above the last, and 100 and 10000 exactly on the ends.
// 4294967295 would turn into -1 in a signed 32-bit comparison and wrongly select "100".
INSTANTIATE_TEST_SUITE_P(Values, FormSettingsCapacityTest,
                         ::testing::Values(CapacityCase{5000, "5000"}, CapacityCase{300, "500"},
                                           CapacityCase{50, "100"}, CapacityCase{0, "100"},
                                           CapacityCase{100, "100"}, CapacityCase{10000, "10000"},
                                           CapacityCase{20000, "10000"},
                                           CapacityCase{4294967295u, "10000"}));

struct FileSizeCase {
    std::int32_t setting;
    const char* shown;
};

class FormSettingsFileSizeTest : public FormSettingsTest,
                                 public ::testing::WithParamInterface<FileSizeCase> {};

// The log file's size limit is shown beside "Log to file", in MiB with its unit.
TEST_P(FormSettingsFileSizeTest, ShowsTheLogFileLimitBesideLogToFile) {
    edited.MaxFileSize = GetParam().setting;
    QString shown;
    bool beside = false;
    Open([&] {
        ShowPage(1);
        auto* label = Find<QLabel>("lblMaxFileSize");
        auto* box = Find<QCheckBox>("chbLogToFile");
        shown = label->text();
        // The label counts as visible only while its page is current, hence the page switch above.
        // The geometries are compared directly, which needs both widgets to have the same parent.
        // The 10000 wide rectangle makes the last test one of vertical overlap alone.
        beside = label->isVisibleTo(&dialog) &&
                 label->geometry().left() >= box->geometry().right() &&
                 label->geometry().intersects(
                     QRect(0, box->geometry().top(), 10000, box->geometry().height()));
        Click("btnCancel");
    });
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_TRUE(beside);
}

// 10485760 is 10 * 1048576 and is shown without decimals; 1572864 is one and a half MiB and gets
// two. Zero means unlimited, not a limit of 0 MiB.
INSTANTIATE_TEST_SUITE_P(Values, FormSettingsFileSizeTest,
                         ::testing::Values(FileSizeCase{10485760, "up to 10 MiB"},
                                           FileSizeCase{1048576 * 3 / 2, "up to 1.50 MiB"},
                                           FileSizeCase{0, "no size limit"}));

TEST_F(FormSettingsTest, HasItsControls) {
    EXPECT_EQ(dialog.windowTitle(), "Settings");
    EXPECT_TRUE(dialog.isModal());
    // The designed size, grown where the fonts need it: no text is cut off.
    EXPECT_GE(dialog.width(), 341);
    EXPECT_GE(dialog.height(), 251);
    auto* pages = Find<QTabWidget>("pages");
    EXPECT_EQ(pages->tabText(0), "&General");
    EXPECT_EQ(pages->tabText(1), "L&ogging");
    EXPECT_EQ(Find<QCheckBox>("chbAlwaysOnTop")->text(), "&Window always on top");
    EXPECT_EQ(Find<QCheckBox>("chbLogToFile")->text(), "&Log to file");
    EXPECT_EQ(Find<QLabel>("lblUiCapacity")->text(),
              "&Visible (buffered) log lines in log window:");
    // The label's page must be current and the dialog shown, so that the layout has given the
    // label its real width before it is compared with the size hint.
    pages->setCurrentIndex(1);
    dialog.show();
    auto* label = Find<QLabel>("lblUiCapacity");
    EXPECT_GE(label->width(), label->sizeHint().width());
    // The buddy makes the label's mnemonic, Alt+V, move the focus to the list.
    EXPECT_EQ(label->buddy(), Capacity());
    dialog.hide();
    pages->setCurrentIndex(0);
    QStringList entries;
    for (int i = 0; i < Capacity()->count(); ++i) {
        entries << Capacity()->itemText(i);
    }
    EXPECT_EQ(entries, (QStringList{"100", "200", "500", "1000", "2000", "5000", "10000"}));
    EXPECT_FALSE(Capacity()->isEditable());
    EXPECT_EQ(Find<QPushButton>("btnApply")->text(), "&Apply");
    EXPECT_EQ(Find<QPushButton>("btnCancel")->text(), "&Cancel");
}

// The expectation starts as a copy of the settings, so the comparison also covers the fields Apply
// should leave alone.
TEST_F(FormSettingsTest, ApplyCopiesTheChoicesAndKeepsTheRest) {
    Settings expected = edited;
    expected.AlwaysOnTop = true;
    expected.LogToFile = true;
    expected.MaxUiLogLines = 10000;
    Open([&] {
        Click("chbAlwaysOnTop");
        ShowPage(1);
        Click("chbLogToFile");
        Capacity()->setFocus();
        QTest::keyClick(Capacity(), Qt::Key_Down); // the user's choice: 5000 -> 10000
        Click("btnApply");
    });
    EXPECT_FALSE(closedByTest);
    EXPECT_TRUE(edited == expected);
    // Checked by name as well, so these two do not depend on which fields the equality operator
    // compares.
    EXPECT_EQ(edited.AppWidth, 777);
    EXPECT_EQ(edited.udpClient.port, 5151);
}

// The main window goes on while the dialog is open: a run of automatic sending ends at its limit
// (its check box clears), a window is resized. Apply takes the dialog's own choices only and
// undoes none of that.
TEST_F(FormSettingsTest, ApplyKeepsWhatChangedElsewhereWhileItWasOpen) {
    edited.udpClient.autoSend = true;
    Open([&] {
        // Changed after the dialog has loaded its controls. Writing back a whole copy taken at
        // opening would bring back autoSend as true and the width as 777.
        edited.udpClient.autoSend = false;
        edited.AppWidth = 888;
        Click("chbAlwaysOnTop");
        Click("btnApply");
    });
    EXPECT_TRUE(edited.AlwaysOnTop);
    EXPECT_FALSE(edited.udpClient.autoSend);
    EXPECT_EQ(edited.AppWidth, 888);
}

// The opposite direction: Apply must also write a cleared box, while the box left alone keeps its
// true.
TEST_F(FormSettingsTest, UncheckingAlwaysOnTopAndApplying) {
    edited.AlwaysOnTop = true;
    edited.LogToFile = true;
    Open([&] {
        EXPECT_TRUE(Find<QCheckBox>("chbAlwaysOnTop")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>("chbLogToFile")->isChecked());
        Click("chbAlwaysOnTop");
        Click("btnApply");
    });
    EXPECT_FALSE(edited.AlwaysOnTop);
    EXPECT_TRUE(edited.LogToFile);
}

// Cancel, Escape and the close box all leave the settings as they were.
class FormSettingsDismissTest : public FormSettingsTest,
                                public ::testing::WithParamInterface<int> {};

// Alters a control on each page first, including the list from 5000 to 2000, so that a dismissal
// that saved anything would show in the comparison.
TEST_P(FormSettingsDismissTest, KeepsEverything) {
    const Settings before = edited;
    Open([&] {
        Click("chbAlwaysOnTop");
        ShowPage(1);
        Click("chbLogToFile");
        Capacity()->setFocus();
        QTest::keyClick(Capacity(), Qt::Key_Up);
        // The numbers match the values given to the suite below: 0 is the Cancel button, 1 is
        // Escape, and the rest close the window.
        switch (GetParam()) {
        case 0:
            Click("btnCancel");
            break;
        case 1:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        default:
            dialog.close();
            break;
        }
    });
    EXPECT_FALSE(closedByTest);
    EXPECT_TRUE(edited == before);

    // The next showing starts again from the settings.
    Open([&] {
        EXPECT_FALSE(Find<QCheckBox>("chbAlwaysOnTop")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>("chbLogToFile")->isChecked());
        EXPECT_EQ(Capacity()->currentText(), "5000");
        // Apply rather than Cancel: choices left over from the dismissed showing would be written
        // here and break the final comparison.
        Click("btnApply");
    });
    EXPECT_TRUE(edited == before);
}

INSTANTIATE_TEST_SUITE_P(Ways, FormSettingsDismissTest, ::testing::Values(0, 1, 2));

TEST_F(FormSettingsTest, EnterDoesNotCloseTheDialog) {
    bool stillOpen = false;
    Open([&] {
        Find<QCheckBox>("chbAlwaysOnTop")->setFocus();
        // A check box does not handle Return, so the key passes up to the dialog, where QDialog
        // would click a default button if there were one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Read before Cancel, because the dialog is closed in any case once Open returns.
        stillOpen = dialog.isVisible();
        Click("btnCancel");
    });
    EXPECT_TRUE(stillOpen);
}

TEST_F(FormSettingsTest, OpensOnThePageLastShown) {
    Open([&] {
        EXPECT_EQ(Find<QTabWidget>("pages")->currentIndex(), 0);
        ShowPage(1);
        Click("btnCancel");
    });
    // No tab has index -1 here, so the check fails if the second callback never runs.
    int page = -1;
    Open([&] {
        page = Find<QTabWidget>("pages")->currentIndex();
        Click("btnCancel");
    });
    EXPECT_EQ(page, 1);
}

} // namespace
