// Every window used from the keyboard alone: access letters on the menus and on the labelled
// controls, Alt+letter that is no shortcut typing nothing, and Tab following the layout.
#include "FormAbout.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "FormUdpClient.h"
#include "KeyboardAccess.h"
#include "LogUnit.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "support/FormControls.h"
#include "support/TempDir.h"
#include "udp/UdpClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// The access letter of a caption ("Data&grams" gives 'G'), or 0.
QChar AccessLetter(const QString& caption) {
    // The loop stops one short of the end so that caption[i + 1] exists; a lone '&' as the last
    // character therefore gives no letter, and an empty caption never enters the loop.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                return caption[i + 1].toUpper();
            }
            // A doubled '&' is a literal ampersand, so both characters are passed over. In "Fish
            // && &Chips" the pair at 5 and 6 is skipped and the '&' at 8 gives 'C'.
            ++i;
        }
    }
    return QChar();
}

// Takes null because QApplication::focusWidget() returns null when nothing has the focus, and a
// failure message must still be printable then.
std::string NameOf(const QWidget* w) {
    return w != nullptr ? w->objectName().toStdString() : std::string("nothing");
}

// Presses Tab from the focused widget `count` times and lists where the focus went.
std::vector<QWidget*> TabThrough(int count, Qt::KeyboardModifiers modifiers = {}) {
    std::vector<QWidget*> visited;
    for (int i = 0; i < count; ++i) {
        // Each key goes to whatever the previous step focused, so the caller has to put the focus
        // on a known starting widget first. With Qt::ShiftModifier the same key walks backwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        visited.push_back(QApplication::focusWidget());
    }
    return visited;
}

void ExpectFocusOrder(const std::vector<QWidget*>& visited, const std::vector<QWidget*>& expected) {
    // Stops here on different lengths, because the loop below indexes both lists by the size of
    // `expected`.
    ASSERT_EQ(visited.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(visited[i], expected[i]) << "step " << i << ": expected " << NameOf(expected[i])
                                           << ", focus is on " << NameOf(visited[i]);
    }
}

void Activate(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    // Only an active window gives its widgets the keyboard focus; before that, focusWidget() can
    // be null and the key clicks would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

class KeyboardAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings are complete before the window is built on them. The fixed address is the
        // starting text that the typing tests compare with.
        settings.SetDefaults();
        settings.udpClient = UdpClientConf();
        settings.udpClient.address = "127.0.0.1";
        window = std::make_unique<TfrmMain>(settings, *CLog::Instance(), client,
                                            dir.File("korvane.json"), dir.File("korvane.log"));
        Activate(window.get());
    }

    void TearDown() override {
        // The window was built on the logger's instance, so it has to go before that instance is
        // destroyed. Leaving it to the fixture's destructor would be too late, as that runs after
        // TearDown.
        window.reset();
        CLog::DestroyInstance();
    }

    // Looks the controls up afresh on each call, so it may only be used while the window exists.
    PanelControls Panel() const { return PanelControls(*Named<QWidget>(*window, "frmUdpClient")); }

    Settings settings;
    UdpClient client;
    TempDir dir;
    // Declared last so that it would be destroyed before the settings, client and folder it was
    // built with.
    std::unique_ptr<TfrmMain> window;
};

TEST_F(KeyboardAccessTest, AltAndTheLetterOpensEachMenu) {
    const MainControls controls(*window);
    // This list and `items` run in parallel: the item at an index belongs to the menu at the same
    // index. The settings menu answers to C, since S in this window belongs to the label of the
    // send type list.
    const std::vector<std::pair<QMenu*, Qt::Key>> menus{{controls.miFile, Qt::Key_F},
                                                        {controls.miView, Qt::Key_V},
                                                        {controls.miSettings, Qt::Key_C},
                                                        {controls.miHelp, Qt::Key_H}};
    const std::vector<std::pair<QAction*, QChar>> items{{controls.FileExit, 'X'},
                                                        {controls.actShowLog, 'L'},
                                                        {controls.actShowSettings, 'S'},
                                                        {controls.actShowAbout, 'A'}};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        const auto [menu, key] = menus[i];
        // Every round starts in the address edit, the place where a letter not taken by the menu
        // bar would show up as text.
        Panel().edAddress->setFocus();
        QTest::keyClick(Panel().edAddress, key, Qt::AltModifier);
        // The init-capture is needed because a structured binding can't be captured by name before
        // C++20.
        EXPECT_TRUE(QTest::qWaitFor([menu = menu] { return menu->isVisible(); }))
            << menu->title().toStdString();
        // The item's letter is only read from its caption; the item itself is not triggered, so
        // the loop can go on with the window open.
        EXPECT_EQ(AccessLetter(items[i].first->text()), items[i].second);
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([menu = menu] { return !menu->isVisible(); }));
        // Closing a menu can leave the menu bar in keyboard mode, so a second Escape goes to the
        // bar itself before the next round.
        QTest::keyClick(window->menuBar(), Qt::Key_Escape);
        EXPECT_EQ(Panel().edAddress->text(), "127.0.0.1") << "Alt+letter typed into the edit";
    }
}

// Alt+letter on a label moves to the control it names.
TEST_F(KeyboardAccessTest, AltAndALabelsLetterMovesToItsControl) {
    const PanelControls p = Panel();
    const std::vector<std::pair<Qt::Key, QWidget*>> letters{{Qt::Key_P, p.edPort},
                                                            {Qt::Key_D, p.memo},
                                                            {Qt::Key_S, p.cbSendType},
                                                            {Qt::Key_I, p.edIntervalMin},
                                                            {Qt::Key_T, p.edIntervalMax},
                                                            {Qt::Key_G, p.cbDatagramsPerTickMin},
                                                            {Qt::Key_O, p.cbDatagramsPerTickMax},
                                                            {Qt::Key_A, p.edAddress}};
    for (const auto& [key, control] : letters) {
        // The key is sent to the control reached in the previous step, so the letters are tried
        // from edits, lists and the memo alike, not just from one place.
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), control)
            << "Alt+" << QKeySequence(key).toString().toStdString() << " went to "
            << NameOf(QApplication::focusWidget());
    }
    // The check box and the button act on their letter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    // A button's access letter starts an animated click, which toggles the box a moment later. The
    // wait also keeps the second Alt+U from arriving while the first click is still running, when
    // it would be ignored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.chbSendAutomatically->isChecked(); }));
    EXPECT_TRUE(settings.udpClient.autoSend);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.chbSendAutomatically->isChecked(); }));
    EXPECT_FALSE(settings.udpClient.autoSend);
    // The button's letter is checked by its caption alone, so no message is sent here.
    EXPECT_EQ(AccessLetter(p.btnSend->text()), 'M');
}

// Every letter is used once per window, and every caption still reads as designed.
TEST_F(KeyboardAccessTest, AccessLettersAreUniqueAndLeaveTheCaptionsAsDesigned) {
    std::map<QChar, QString> seen;
    const auto claim = [&](const QString& caption) {
        const QChar letter = AccessLetter(caption);
        // Leaves only the lambda, so the remaining captions are still checked and a null letter
        // never enters the map.
        ASSERT_FALSE(letter.isNull()) << caption.toStdString() << " has no access letter";
        // emplace doesn't replace an existing entry, so on a clash seen[letter] still holds the
        // earlier caption and the message can name both.
        EXPECT_TRUE(seen.emplace(letter, caption).second)
            << caption.toStdString() << " and " << seen[letter].toStdString() << " share "
            << QString(letter).toStdString();
    };
    for (QAction* menu : window->menuBar()->actions()) {
        claim(menu->text());
    }
    const PanelControls p = Panel();
    for (QLabel* label : {p.lblAddress, p.lblPort, p.lblData, p.lblDataToSend, p.lblInterval,
                          p.lblTo, p.lblDatagramsPerTick, p.lblTo2}) {
        claim(label->text());
        // QLabel treats '&' as an access mark only when it has a buddy, so the caption alone
        // doesn't prove that the letter works.
        EXPECT_NE(label->buddy(), nullptr) << NameOf(label);
    }
    claim(p.chbSendAutomatically->text());
    claim(p.btnSend->text());

    // Keyed by the marked caption. The two labels reading "to" stay separate entries because their
    // marks differ: T for the interval, O for the datagrams.
    const std::map<QString, QString> designed{
        {p.lblAddress->text(), "Address"},
        {p.lblPort->text(), "Port"},
        {p.lblData->text(), "Data to send (hex string, e.g. ABCDEF0123456789)"},
        {p.lblDataToSend->text(), "Send"},
        {p.lblInterval->text(), "Interval (random) from"},
        {p.lblTo->text(), "to"},
        {p.lblDatagramsPerTick->text(), "Datagrams sent per tick from"},
        {p.lblTo2->text(), "to"},
        {p.chbSendAutomatically->text(), "Send automatically at specified interval"},
        {p.btnSend->text(), "Send single message"}};
    for (const auto& [caption, plain] : designed) {
        EXPECT_EQ(WithoutAccessMark(caption), plain);
    }
    EXPECT_EQ(WithoutAccessMark("Fish && &Chips"), "Fish & Chips");
}

TEST_F(KeyboardAccessTest, AltWithALetterThatIsNoShortcutTypesNothing) {
    const PanelControls p = Panel();
    for (QWidget* edit :
         std::vector<QWidget*>{p.edAddress, p.edPort, p.memo, p.edIntervalMin, p.edIntervalMax}) {
        edit->setFocus();
        // The memo is the one widget in the list that is not a QLineEdit, so a failed cast means
        // its text is wanted.
        const QString before = qobject_cast<QLineEdit*>(edit) != nullptr
                                   ? qobject_cast<QLineEdit*>(edit)->text()
                                   : p.memo->toPlainText();
        // None of these keys is an access letter in the main window; a key that became one would
        // move the focus or open a menu instead.
        for (Qt::Key key : {Qt::Key_Z, Qt::Key_Q, Qt::Key_W, Qt::Key_1, Qt::Key_B}) {
            QTest::keyClick(edit, key, Qt::AltModifier);
        }
        const QString after = qobject_cast<QLineEdit*>(edit) != nullptr
                                  ? qobject_cast<QLineEdit*>(edit)->text()
                                  : p.memo->toPlainText();
        EXPECT_EQ(after, before) << NameOf(edit);
        // Plain typing still works.
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        // Typed at the end after Ctrl+End, so the expected text is simply the old one plus "7", a
        // digit valid in decimal and hexadecimal fields alike.
        QTest::keyClicks(edit, "7");
        const QString typed = qobject_cast<QLineEdit*>(edit) != nullptr
                                  ? qobject_cast<QLineEdit*>(edit)->text()
                                  : p.memo->toPlainText();
        EXPECT_EQ(typed, before + "7") << NameOf(edit);
    }
    EXPECT_EQ(settings.udpClient.address, "127.0.0.17");
}

TEST_F(KeyboardAccessTest, TabInTheMainWindowFollowsTheLayout) {
    const PanelControls p = Panel();
    p.edAddress->setFocus();
    // Fourteen steps make one full round back to the address. Tab also has to leave the memo
    // instead of being typed into it.
    ExpectFocusOrder(TabThrough(14),
                     {p.edPort, p.memo, p.cbSendType, p.chbSendAutomatically, p.edIntervalMin,
                      p.edIntervalMax, p.cbDatagramsPerTickMin, p.cbDatagramsPerTickMax, p.btnSend,
                      p.cbSendMode, p.edStopAfterCount, p.edStopAfterSeconds, p.edRandomSeed,
                      p.edAddress});
    // Continues from the address edit, where the round above ended, so going backwards first wraps
    // to the last control.
    ExpectFocusOrder(TabThrough(2, Qt::ShiftModifier), {p.edRandomSeed, p.edStopAfterSeconds});
}

TEST(KeyboardAccessDialogs, TabInTheSettingsDialogFollowsTheLayout) {
    TfrmSettings dialog;
    Settings edited;
    edited.SetDefaults();
    dialog.editedSettings = &edited;
    Activate(&dialog);
    auto* pages = dialog.findChild<QTabWidget*>("pages");
    auto* tabs = pages->findChild<QTabBar*>();
    auto* onTop = dialog.findChild<QCheckBox*>("chbAlwaysOnTop");
    auto* toFile = dialog.findChild<QCheckBox*>("chbLogToFile");
    auto* capacity = dialog.findChild<QComboBox*>("cmbMaxUiLogLines");
    auto* apply = dialog.findChild<QPushButton*>("btnApply");
    auto* cancel = dialog.findChild<QPushButton*>("btnCancel");
    tabs->setFocus();
    // Controls on the page that isn't showing are skipped, so this round has four stops and the
    // one on the logging page five.
    ExpectFocusOrder(TabThrough(4), {onTop, apply, cancel, tabs});
    // Alt+O turns to the logging page; Alt+V reaches the list by its label.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), "tsLogging");
    // The shortcut that changed the page may leave the focus elsewhere, so the round starts from
    // the tab bar again.
    tabs->setFocus();
    ExpectFocusOrder(TabThrough(5), {toFile, capacity, apply, cancel, tabs});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), capacity);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toFile->isChecked(); }));
    EXPECT_EQ(capacity->accessibleName(), "Visible (buffered) log lines in log window:");
    // Hidden while `edited` still exists: declared after the dialog, it is destroyed first.
    dialog.hide();
}

TEST(KeyboardAccessDialogs, TabInTheLogWindowFollowsTheLayout) {
    // The logger goes after the log window, which takes its callback back from it.
    const struct LoggerGoesLast {
        // Being declared first, this object is destroyed last, even when the test returns early.
        ~LoggerGoesLast() { CLog::DestroyInstance(); }
    } loggerGoesLast;
    Settings settings;
    settings.SetDefaults();
    TfrmLog log(*CLog::Instance(), settings, std::string());
    Activate(&log);
    auto* view = log.findChild<QTextEdit*>("redMain");
    auto* clear = log.findChild<QPushButton*>("btnClear");
    auto* autoScroll = log.findChild<QCheckBox*>("chbAutoScroll");
    auto* toFile = log.findChild<QCheckBox*>("chbLogToFile");
    view->setFocus();
    ExpectFocusOrder(TabThrough(4), {clear, autoScroll, toFile, view});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    // The box starts out checked, so one press of its letter clears it, again after the animated
    // click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !autoScroll->isChecked(); }));
    log.hide();
}

} // namespace
