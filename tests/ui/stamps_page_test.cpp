// The settings dialog's Stamps page, driven by keys and clicks as a user would, and the panel's
// byte count and sends with stamps on.
#include "FormSettings.h"
#include "FormUdpClient.h"

#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/ModalDriver.h"
#include "support/UdpTestSupport.h"
#include "udp/Stamps.h"
#include "udp/UdpClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class StampsPageTest : public ::testing::Test {
  protected:
    void SetUp() override { dialog.editedSettings = &edited; }

    template <class T> T* Find(const char* name) { return Named<T>(dialog, name); }
    void Open(const std::function<void()>& whileOpen) {
        ExecWith(dialog, whileOpen, &closedByTest);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    }
    // The page by its access letter, Alt+S.
    void ShowStampsPage() {
        Key(Qt::Key_S, Qt::AltModifier);
        ASSERT_EQ(Find<QTabWidget>("pages")->currentWidget()->objectName(), "tsStamps");
    }
    // Types `text` over the value of the control that has the focus.
    void TypeOver(const char* text) {
        Key(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // A check box by its access letter: the toolkit clicks it a moment later, as it shows the
    // press.
    void ToggleByLetter(Qt::Key letter, const char* box) {
        auto* check = Find<QCheckBox>(box);
        const bool before = check->isChecked();
        Key(letter, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return check->isChecked() != before; })) << box;
    }
    void Click(const char* button) {
        auto* b = Find<QAbstractButton>(button);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }

    Settings edited;
    TfrmSettings dialog;
    bool closedByTest = false;
};

TEST_F(StampsPageTest, StampsOffShowDisabledOffsetsWithNamesAndDescriptions) {
    Open([&] {
        ShowStampsPage();
        auto* sequence = Find<QCheckBox>("chbSequence");
        auto* time = Find<QCheckBox>("chbSendTime");
        auto* sequenceOffset = Find<QSpinBox>("edSequenceOffset");
        auto* timeOffset = Find<QSpinBox>("edTimestampOffset");
        auto* size = Find<QComboBox>("cmbSequenceBytes");
        EXPECT_FALSE(sequence->isChecked());
        EXPECT_FALSE(time->isChecked());
        EXPECT_FALSE(sequenceOffset->isEnabled());
        EXPECT_FALSE(timeOffset->isEnabled());
        EXPECT_FALSE(size->isEnabled());
        EXPECT_EQ(size->currentText(), "4 bytes");
        EXPECT_EQ(sequenceOffset->maximum(), 65527);
        EXPECT_EQ(timeOffset->maximum(), 65527);
        EXPECT_EQ(Find<QLabel>("lblSequenceBytes")->buddy(), size);
        EXPECT_EQ(sequenceOffset->accessibleName(), "Sequence number offset");
        EXPECT_EQ(timeOffset->accessibleName(), "Send time offset");
        EXPECT_EQ(size->accessibleName(), "Sequence number size");
        for (QWidget* w : {static_cast<QWidget*>(sequence), static_cast<QWidget*>(time),
                           static_cast<QWidget*>(sequenceOffset), static_cast<QWidget*>(timeOffset),
                           static_cast<QWidget*>(size)}) {
            EXPECT_FALSE(w->accessibleDescription().isEmpty()) << w->objectName().toStdString();
        }
        Click("btnCancel");
    });
    EXPECT_FALSE(closedByTest);
}

// Everything by keyboard: the access letters reach the check boxes, Tab the offsets after them.
TEST_F(StampsPageTest, ApplyTakesTheStampsTypedAndAnUncheckedOneGoesOff) {
    Open([&] {
        ShowStampsPage();
        ToggleByLetter(Qt::Key_Q, "chbSequence");
        Key(Qt::Key_Tab);
        TypeOver("12");
        Key(Qt::Key_Z, Qt::AltModifier);
        Key(Qt::Key_Down);
        ToggleByLetter(Qt::Key_T, "chbSendTime");
        Key(Qt::Key_Tab);
        TypeOver("20");
        Click("btnApply");
    });
    EXPECT_FALSE(closedByTest);
    EXPECT_EQ(edited.udpClient.sequenceOffset, 12);
    EXPECT_EQ(edited.udpClient.sequenceBytes, 8u);
    EXPECT_EQ(edited.udpClient.timestampOffset, 20);

    Open([&] {
        ShowStampsPage();
        EXPECT_EQ(Find<QSpinBox>("edSequenceOffset")->value(), 12);
        EXPECT_EQ(Find<QComboBox>("cmbSequenceBytes")->currentText(), "8 bytes");
        EXPECT_EQ(Find<QSpinBox>("edTimestampOffset")->value(), 20);
        ToggleByLetter(Qt::Key_Q, "chbSequence"); // off again
        EXPECT_FALSE(Find<QSpinBox>("edSequenceOffset")->isEnabled());
        Click("btnApply");
    });
    EXPECT_EQ(edited.udpClient.sequenceOffset, -1);
    EXPECT_EQ(edited.udpClient.timestampOffset, 20);
}

TEST_F(StampsPageTest, CancelLeavesTheStamps) {
    edited.udpClient.timestampOffset = 3;
    const Settings before = edited;
    Open([&] {
        ShowStampsPage();
        ToggleByLetter(Qt::Key_Q, "chbSequence");
        ToggleByLetter(Qt::Key_T, "chbSendTime");
        Click("btnCancel");
    });
    EXPECT_TRUE(edited == before);
}

class StampedPanelTest : public ::testing::Test {
  protected:
    StampedPanelTest() {
        conf.address = "127.0.0.1";
        conf.port = receiver.Port();
        conf.sequenceOffset = 0;
        conf.timestampOffset = 8;
    }

    TfrmUdpClient& ShowPanel() {
        panel = std::make_unique<TfrmUdpClient>(conf, client);
        panel->resize(470, 371);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        return *panel;
    }
    template <class T> T* Find(const char* name) { return Named<T>(*panel, name); }
    void ClickSend() { QTest::mouseClick(Find<QPushButton>("btnSend"), Qt::LeftButton); }

    UdpClientConf conf;
    UdpClient client;
    UdpReceiver receiver;
    StatusRecorder status;
    std::unique_ptr<TfrmUdpClient> panel;
};

TEST_F(StampedPanelTest, TheByteCountSaysStampedAndASendCarriesTheStamps) {
    ShowPanel();
    auto* bytes = Find<QLabel>("lblBytes");
    const QColor normal = panel->palette().color(QPalette::WindowText);
    EXPECT_EQ(bytes->text(), "266 B, stamped");
    EXPECT_EQ(bytes->toolTip(), "Every datagram is stamped: sequence number (4 bytes) at byte 0, "
                                "send time (8 bytes) at byte 8");
    EXPECT_EQ(bytes->palette().color(QPalette::WindowText), normal);
    ClickSend();
    ClickSend();
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 2u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].bytes.size(), 266u);
        EXPECT_EQ(ReadBigEndian(got[i].bytes.data(), 4), i);
    }
    EXPECT_EQ(status.Last(), "Sent 266 byte(s)");
}

// Stamps the payload cannot carry: the status line and the byte count say why, in the error
// colour, and nothing is sent until the stamps change.
TEST_F(StampedPanelTest, APayloadTooShortForTheStampsIsToldAndNothingIsSent) {
    ShowPanel();
    auto* bytes = Find<QLabel>("lblBytes");
    const QColor normal = bytes->palette().color(QPalette::WindowText);
    auto* memo = Find<QPlainTextEdit>("memo");
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(memo, "0011");
    const std::string told = "The sequence number at byte 0 needs a payload of at least 16 bytes";
    EXPECT_EQ(status.Last(), told);
    EXPECT_EQ(bytes->text(), "2 B, stamped");
    EXPECT_EQ(bytes->toolTip().toStdString(), told);
    EXPECT_NE(bytes->palette().color(QPalette::WindowText), normal);
    ClickSend();
    EXPECT_EQ(status.Last(), told);
    EXPECT_TRUE(receiver.ReceiveUntilMarker().empty());

    // As after the settings dialog: the stamps off, the count and the status line mended.
    conf.sequenceOffset = conf.timestampOffset = StampLayout::kOff;
    panel->StampsChanged();
    EXPECT_EQ(status.Last(), "");
    EXPECT_EQ(bytes->text(), "2 B");
    EXPECT_TRUE(bytes->toolTip().isEmpty());
    EXPECT_EQ(bytes->palette().color(QPalette::WindowText), normal);
    ClickSend();
    const std::vector<ReceivedDatagram> got = receiver.ReceiveUntilMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (ByteBuffer{0x00, 0x11}));
}

} // namespace
