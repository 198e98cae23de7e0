// The settings dialog's Network page, driven by keys and clicks as a user would: the values shown
// from the settings, Apply taking them back, Cancel leaving them, the interfaces offered.
#include "FormSettings.h"

#include "support/ModalDriver.h"
#include "udp/UdpSocket.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixture with one Settings record and the dialog that edits it through a pointer. A test prepares
// `edited`, then calls Open; its callback acts while the dialog runs and ends by clicking Apply or
// Cancel. What the dialog did to the record is checked after Open has returned.
class NetworkPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        edited.udpClient.port = 5151;
        // The dialog gets the address, so a test can still change `edited` up to the call of Open
        // and see those values on the page.
        dialog.editedSettings = &edited;
    }

    template <class T> T* Find(const char* name) {
        // A missing child is reported by name but does not end the test: the null pointer goes
        // back to the caller.
        T* child = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void Open(const std::function<void()>& whileOpen) {
        ExecWith(dialog, whileOpen, &closedByTest);
    }
    // The page by its access letter, Alt+N.
    void ShowNetworkPage() {
        // The key goes to the widget that has the focus, so this works only inside the Open
        // callback, while the dialog is shown.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        // ASSERT returns from this helper only; the calling test body goes on after a failure
        // here.
        ASSERT_EQ(Find<QTabWidget>("pages")->currentWidget()->objectName(), "tsNetwork");
    }
    // Goes to a control by its access letter and types `text` over its value.
    void TypeByLetter(Qt::Key letter, const char* text) {
        // The access letter moves the focus, so the focus widget is asked for again afterwards;
        // the earlier one would take the text meant for the new control.
        QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
        QWidget* focused = QApplication::focusWidget();
        // Selecting all makes the first typed character replace the old value. With an empty
        // `text` nothing is typed and the old value stays, selected.
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused, text);
    }
    void Click(QAbstractButton* button) {
        // Clicks 8 pixels from the left edge at half height, e.g. (8, 12) on a button 24 high. A
        // check box reacts only over its box and text, so the middle of a wide one could miss.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    Settings edited;
    TfrmSettings dialog;
    bool closedByTest = false;
};

TEST_F(NetworkPageTest, ShowsTheValuesWithLabelsAndAccessibleNames) {
    edited.udpClient.unicastTtl = 0;
    edited.udpClient.multicastTtl = 32;
    edited.udpClient.multicastLoop = false;
    // A name that is not among the host's interfaces: it has to appear as the current text without
    // being added to the list, which is compared whole below.
    edited.udpClient.multicastInterface = "not-here0";
    Open([&] {
        ShowNetworkPage();
        auto* unicast = Find<QSpinBox>("edUnicastTtl");
        auto* multicast = Find<QSpinBox>("edMulticastTtl");
        auto* loop = Find<QCheckBox>("chbMulticastLoop");
        auto* interfaces = Find<QComboBox>("cmbMulticastInterface");
        // At its minimum, 0, the box shows words in place of the number. The multicast box starts
        // at 1 and cannot hold 0.
        EXPECT_EQ(unicast->text(), "System default");
        EXPECT_EQ(unicast->minimum(), 0);
        EXPECT_EQ(unicast->maximum(), 255);
        EXPECT_EQ(multicast->value(), 32);
        EXPECT_EQ(multicast->minimum(), 1);
        EXPECT_EQ(multicast->maximum(), 255);
        EXPECT_FALSE(loop->isChecked());
        EXPECT_EQ(interfaces->currentText(), "not-here0");
        EXPECT_TRUE(interfaces->isEditable());
        // This host's interfaces, after the empty choice "by route or bind address".
        QStringList offered;
        for (int i = 0; i < interfaces->count(); ++i) {
            offered << interfaces->itemText(i);
        }
        // The comparison covers order and count too: one empty entry, then the names just as
        // InterfaceNames gives them.
        QStringList expected{QString()};
        for (const std::string& name : UdpSocket::InterfaceNames()) {
            expected << QString::fromStdString(name);
        }
        EXPECT_EQ(offered, expected);
        EXPECT_TRUE(offered.contains("lo"));

        EXPECT_EQ(Find<QLabel>("lblUnicastTtl")->buddy(), unicast);
        EXPECT_EQ(Find<QLabel>("lblMulticastTtl")->buddy(), multicast);
        EXPECT_EQ(Find<QLabel>("lblMulticastInterface")->buddy(), interfaces);
        EXPECT_EQ(unicast->accessibleName(), "Unicast TTL / hop limit");
        EXPECT_EQ(multicast->accessibleName(), "Multicast TTL / hop limit");
        EXPECT_EQ(interfaces->accessibleName(), "Multicast interface");
        // The casts give the braced list a single element type; from three different pointer types
        // none could be deduced.
        for (QWidget* w : {static_cast<QWidget*>(unicast), static_cast<QWidget*>(multicast),
                           static_cast<QWidget*>(loop), static_cast<QWidget*>(interfaces)}) {
            EXPECT_FALSE(w->accessibleDescription().isEmpty()) << w->objectName().toStdString();
        }
        Click(Find<QAbstractButton>("btnCancel"));
    });
    EXPECT_FALSE(closedByTest);
}

TEST_F(NetworkPageTest, ApplyTakesTheTypedValuesAndKeepsTheRest) {
    // Copied before the dialog opens, so the comparison of whole records also notices a field
    // Apply should leave alone, such as the port 5151.
    Settings expected = edited;
    expected.udpClient.unicastTtl = 7;
    expected.udpClient.multicastTtl = 64;
    expected.udpClient.multicastLoop = false;
    expected.udpClient.multicastInterface = "lo";
    Open([&] {
        ShowNetworkPage();
        TypeByLetter(Qt::Key_U, "7");
        TypeByLetter(Qt::Key_M, "64");
        // One click toggles the box, so the expected false relies on the setting being on by
        // default.
        Click(Find<QAbstractButton>("chbMulticastLoop"));
        TypeByLetter(Qt::Key_I, "lo");
        Click(Find<QAbstractButton>("btnApply"));
    });
    EXPECT_FALSE(closedByTest);
    EXPECT_EQ(edited.udpClient.unicastTtl, 7u);
    EXPECT_EQ(edited.udpClient.multicastTtl, 64u);
    EXPECT_FALSE(edited.udpClient.multicastLoop);
    EXPECT_EQ(edited.udpClient.multicastInterface, "lo");
    EXPECT_TRUE(edited == expected);

    // Shown again as applied; an emptied interface goes back to "by route".
    Open([&] {
        ShowNetworkPage();
        EXPECT_EQ(Find<QSpinBox>("edUnicastTtl")->value(), 7);
        EXPECT_EQ(Find<QComboBox>("cmbMulticastInterface")->currentText(), "lo");
        // Types nothing; it only focuses the list and selects "lo", which the Backspace below then
        // deletes.
        TypeByLetter(Qt::Key_I, "");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        Click(Find<QAbstractButton>("btnApply"));
    });
    EXPECT_EQ(edited.udpClient.multicastInterface, "");
}

// Values outside the ranges cannot be typed: the spin boxes keep them in.
TEST_F(NetworkPageTest, TypedValuesStayInTheirRanges) {
    Open([&] {
        ShowNetworkPage();
        // Typed digit by digit: 9 and 99 fit below 255, 999 does not, so the box stays at 99.
        TypeByLetter(Qt::Key_U, "999");
        TypeByLetter(Qt::Key_M, "0");
        Click(Find<QAbstractButton>("btnApply"));
    });
    EXPECT_EQ(edited.udpClient.unicastTtl, 99u) << "the third digit is refused";
    EXPECT_EQ(edited.udpClient.multicastTtl, 1u) << "0 is refused";
}

TEST_F(NetworkPageTest, CancelLeavesTheValues) {
    // A spin box, an editable list and a check box are all changed before Cancel, so a value
    // written back by any of them breaks the comparison with this copy.
    const Settings before = edited;
    Open([&] {
        ShowNetworkPage();
        TypeByLetter(Qt::Key_U, "9");
        TypeByLetter(Qt::Key_I, "lo");
        Click(Find<QAbstractButton>("chbMulticastLoop"));
        Click(Find<QAbstractButton>("btnCancel"));
    });
    EXPECT_TRUE(edited == before);
}

} // namespace
