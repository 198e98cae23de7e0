#include "LogUnit.h"

#include "DesktopFonts.h"

#include "core/log/UnrtfText.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "support/ModalDriver.h"
#include "support/TempDir.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class LogWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings = Settings();
        window = std::make_unique<TfrmLog>(*CLog::Instance(), settings, dir.File("korvane.log"));
        window->maxLines = 10000;
        CLog::Instance()->SetCallback(LogCallback::Bind<&TfrmLog::OnLog>(window.get()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Ticks are driven by hand, so a test decides what arrives between two of them.
        Find<QTimer>("tmrUpdate")->stop();
    }
    void TearDown() override {
        window.reset();
        CLog::Instance()->SetLogFile("");
        settings = Settings();
    }

    template <class T> T* Find(const char* name) {
        T* child = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QTextEdit* View() { return Find<QTextEdit>("redMain"); }
    QStringList Lines() {
        const QString text = View()->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    static void Log(const std::string& text) { CLog::Instance()->Print("%s", text.c_str()); }
    void Tick() { window->tmrUpdateTimer(); }
    void LogAndTick(int from, int to) {
        for (int i = from; i < to; ++i) {
            Log("text " + std::to_string(i));
        }
        Tick();
    }
    static QStringList Texts(int from, int to) {
        QStringList texts;
        for (int i = from; i < to; ++i) {
            texts << QStringLiteral("text %1").arg(i);
        }
        return texts;
    }
    void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
    // The save dialog lists its folder on a thread of its own, and a listing that arrives while
    // a name is being typed can change the typed text or leave "Save" disabled, so a busy
    // machine loses the Return. Opened in a folder it has listed already, as a dialog used
    // before is, a name typed there and Return are taken as they are.
    void OpenTheSaveDialogInTheTestFolder() {
        auto* dialog = Find<QFileDialog>("saveDialog");
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QSignalSpy listed(model, &QFileSystemModel::directoryLoaded);
        dialog->setDirectory(QString::fromStdString(dir.Path().string()));
        ASSERT_TRUE(listed.wait(10000)) << "the save dialog did not list its folder";
    }

    // The context menu as a right click opens it, then a click on one of its items.
    void ChooseFromContextMenu(const char* item) {
        QWidget* viewport = View()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &event);
        auto* menu = Find<QMenu>("pmenuRichEdit");
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        auto* action = Find<QAction>(item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    Settings settings;
    TempDir dir;
    std::unique_ptr<TfrmLog> window;
};

// A screen reader finds a window named "Log" (not a filler inside the main window) holding a
// view named "Log".
TEST_F(LogWindowTest, ScreenReadersSeeAWindowWithANamedView) {
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), "Log");
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(View());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(QAccessible::Name), "Log");
    EXPECT_FALSE(view->text(QAccessible::Description).isEmpty());
}

TEST_F(LogWindowTest, TheTimerMovesTextsIntoTheViewEvenWhileHidden) {
    window->hide();
    Find<QTimer>("tmrUpdate")->start();
    Log("Application started");
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return Lines() == QStringList{"Application started"}; }, 3000));
    EXPECT_EQ(Find<QTimer>("tmrUpdate")->interval(), 500);
}

TEST_F(LogWindowTest, TextsFromManyThreadsArriveWholeInOrderEachOnItsLine) {
    Find<QTimer>("tmrUpdate")->start(); // ticks run while the threads log
    constexpr int kThreads = 8;
    constexpr int kTexts = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kTexts; ++i) {
                Log("thread " + std::to_string(t) + " text " + std::to_string(i) + " " +
                    std::string(static_cast<std::size_t>(i % 40), 'x'));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    Tick();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), kThreads * kTexts);
    std::vector<int> next(kThreads, 0);
    const QRegularExpression form(QStringLiteral("^thread (\\d) text (\\d+) (x*)$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int t = m.captured(1).toInt();
        const int i = m.captured(2).toInt();
        EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
        EXPECT_EQ(m.captured(3).size(), i % 40);
    }
}

TEST_F(LogWindowTest, AFullQueueKeepsTheNewestTexts) {
    window->maxLines = 1000;
    LogAndTick(0, 1500);
    EXPECT_EQ(Lines(), Texts(500, 1500));
    EXPECT_EQ(window->DisplayedLineCount(), 1000);
}

TEST_F(LogWindowTest, CapacityZeroShowsNothingNewAndKeepsTheView) {
    LogAndTick(0, 3);
    window->maxLines = 0;
    LogAndTick(3, 6);
    EXPECT_EQ(Lines(), Texts(0, 3));
}

TEST_F(LogWindowTest, ALowerCapacityTrimsOnlyAtTheNextTickWithTexts) {
    LogAndTick(0, 10);
    window->maxLines = 5;
    Tick();
    EXPECT_EQ(Lines(), Texts(0, 10));
    LogAndTick(10, 11);
    EXPECT_EQ(Lines(), Texts(6, 11));
}

TEST_F(LogWindowTest, AWrappedTextCountsAsSeveralLines) {
    const std::string wrapped(600, 'w');
    Log("first");
    Log(wrapped);
    Tick();
    const int wrappedLines = window->DisplayedLineCount() - 1;
    ASSERT_GE(wrappedLines, 2);

    // One line over capacity: only "first" goes.
    window->maxLines = static_cast<std::uint32_t>(wrappedLines + 1);
    Log("last");
    Tick();
    EXPECT_EQ(Lines(), (QStringList{QString::fromStdString(wrapped), "last"}));

    // Two over: the wrapped text loses its first displayed line.
    window->maxLines = static_cast<std::uint32_t>(wrappedLines);
    Log("end");
    Tick();
    EXPECT_EQ(window->DisplayedLineCount(), wrappedLines);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_LT(lines[0].size(), static_cast<int>(wrapped.size()));
    EXPECT_EQ(lines.mid(1), (QStringList{"last", "end"}));
}

TEST_F(LogWindowTest, AutoScrollFollowsTheNewestText) {
    EXPECT_TRUE(Find<QCheckBox>("chbAutoScroll")->isChecked());
    LogAndTick(0, 100);
    QTextCursor selection = View()->textCursor();
    selection.setPosition(3);
    selection.setPosition(12, QTextCursor::KeepAnchor);
    View()->setTextCursor(selection);
    LogAndTick(100, 200);
    EXPECT_GT(window->FirstVisibleLine(), 150);
    EXPECT_TRUE(View()->viewport()->rect().contains(View()->cursorRect()));
    EXPECT_FALSE(View()->textCursor().hasSelection());
    EXPECT_EQ(View()->textCursor().position(), View()->document()->characterCount() - 1);
}

TEST_F(LogWindowTest, WithoutAutoScrollSelectionAndTopLineStay) {
    Click("chbAutoScroll");
    ASSERT_FALSE(Find<QCheckBox>("chbAutoScroll")->isChecked());
    window->maxLines = 200;
    LogAndTick(0, 200);
    QTextCursor selection = View()->textCursor();
    selection.setPosition(50);
    selection.setPosition(80, QTextCursor::KeepAnchor);
    View()->setTextCursor(selection);
    View()->verticalScrollBar()->setValue(View()->verticalScrollBar()->maximum() / 3);
    const int top = window->FirstVisibleLine();
    ASSERT_GT(top, 20);

    LogAndTick(200, 220); // 20 lines go at the top
    EXPECT_EQ(Lines().first(), "text 20");
    EXPECT_EQ(View()->textCursor().selectionStart(), 50);
    EXPECT_EQ(View()->textCursor().selectionEnd(), 80);
    EXPECT_EQ(window->FirstVisibleLine(), top);
}

TEST_F(LogWindowTest, ClearEmptiesTheViewAndQueuedTextsFollow) {
    LogAndTick(0, 2);
    Log("queued 1");
    Log("queued 2");
    Click("btnClear");
    EXPECT_TRUE(Lines().isEmpty());
    Tick();
    EXPECT_EQ(Lines(), (QStringList{"queued 1", "queued 2"}));
}

TEST_F(LogWindowTest, CopyPutsTheSelectionOnTheClipboard) {
    LogAndTick(0, 2);
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
    ChooseFromContextMenu("miCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), "text 0\ntext 1");

    View()->moveCursor(QTextCursor::End);
    ChooseFromContextMenu("miCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

TEST_F(LogWindowTest, LogToFileOpensClosesAndReopensForAppending) {
    const std::string file = window->logFileName;
    Click("chbLogToFile");
    EXPECT_TRUE(settings.LogToFile);
    EXPECT_EQ(CLog::Instance()->FileName(), file);
    Log("one");
    Click("chbLogToFile");
    EXPECT_FALSE(settings.LogToFile);
    EXPECT_EQ(CLog::Instance()->FileName(), "");
    EXPECT_EQ(ReadWholeFile(file), "one\n"); // closed, so written out at once

    Click("chbLogToFile");
    Log("two");
    Click("chbLogToFile");
    EXPECT_EQ(ReadWholeFile(file), "one\ntwo\n");
}

// With "Log to file" on, a log rotation of each kind, one after the other, by the clock as it
// runs: every text from a second after the rotation on is in the file at the path, and a file
// renamed away or deleted is followed by a new one that says so, as the log window does.
TEST_F(LogWindowTest, LogToFileFollowsEveryKindOfRotation) {
    using Clock = std::chrono::steady_clock;
    const std::string file = window->logFileName;
    Click("chbLogToFile");
    ASSERT_EQ(CLog::Instance()->FileName(), file);
    const struct {
        const char* name;
        std::function<void()> rotate;
        bool reopens;
    } rotations[] = {
        {"rename and create",
         [&] {
             std::filesystem::rename(file, file + ".1");
             WriteWholeFile(file, "");
         },
         true},
        {"copy and truncate",
         [&] {
             std::filesystem::copy_file(file, file + ".2");
             std::filesystem::resize_file(file, 0);
         },
         false},
        {"delete", [&] { std::filesystem::remove(file); }, true},
    };
    int next = 0;
    for (const auto& rotation : rotations) {
        SCOPED_TRACE(rotation.name);
        Log("before " + std::string(rotation.name));
        const Clock::time_point rotated = Clock::now();
        rotation.rotate();
        std::vector<int> due; // logged a second or more after the rotation
        while (Clock::now() - rotated < std::chrono::milliseconds(1500)) {
            const bool late = Clock::now() - rotated >= std::chrono::milliseconds(1100);
            Log("text " + std::to_string(next));
            if (late) {
                due.push_back(next);
            }
            ++next;
            std::this_thread::sleep_for(std::chrono::milliseconds(25)); // texts over time
        }
        const std::string content = ReadWholeFile(file);
        ASSERT_FALSE(due.empty());
        for (const int i : due) {
            EXPECT_NE(content.find("text " + std::to_string(i) + "\n"), std::string::npos)
                << "text " << i << " in:\n"
                << content;
        }
        EXPECT_EQ(content.find("Log file reopened: " + file) != std::string::npos, rotation.reopens)
            << content;
    }
    Tick();
    EXPECT_EQ(View()->toPlainText().count("Log file reopened: " + QString::fromStdString(file)), 2);
}

TEST_F(LogWindowTest, ShowingTakesTheBoxFromTheSettings) {
    window->hide();
    settings.LogToFile = true;
    window->show();
    EXPECT_TRUE(Find<QCheckBox>("chbLogToFile")->isChecked());
    EXPECT_EQ(CLog::Instance()->FileName(), window->logFileName);
}

TEST_F(LogWindowTest, EscapeAndCloseOnlyHide) {
    LogAndTick(0, 1);
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    LogAndTick(1, 2);
    EXPECT_EQ(Lines(), Texts(0, 2));
}

TEST_F(LogWindowTest, SavesTheViewAsRtfThroughTheDialog) {
    const std::vector<std::string> texts = {"Application started",
                                            "Gr\xc3\xbc\xc3\x9f"
                                            "e {x} \\par",
                                            "}{\\rtf1 \\b not bold", "last"};
    for (const std::string& text : texts) {
        Log(text);
    }
    Tick();
    const QString before = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    QString proposed;
    QStringList filters;
    QString suffix;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        // Keys reach a dialog once it is the active window, as a user's do; a dialog that has
        // just been made may take a few milliseconds longer to get there.
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The path completer pops up asynchronously while the folder loads; a Return that lands
        // on its popup would pick a completion instead of accepting the dialog.
        name->setCompleter(nullptr);
        proposed = name->text();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("saved")); // in the folder the dialog shows
        QTest::keyClick(name, Qt::Key_Return);
    });
    OpenTheSaveDialogInTheTestFolder();
    ChooseFromContextMenu("miSaveToFile");
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return QFile::exists(QString::fromStdString(dir.File("saved.log"))); }));
    const QString after = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");

    EXPECT_EQ(filters, (QStringList{"Log files (*.log)", "Text files (*.txt)", "Any files (*)"}));
    EXPECT_EQ(suffix, "log");
    EXPECT_TRUE(proposed == before || proposed == after) << proposed.toStdString();
    const std::string saved = dir.File("saved.log");
    EXPECT_EQ(ReadWholeFile(saved).rfind("{\\rtf1", 0), 0u);
    // The entries' face: the designed one where installed, else the desktop's fixed font.
    const QString face = IsFontFamilyInstalled("Courier New")
                             ? QStringLiteral("Courier New")
                             : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_NE(ReadWholeFile(saved).find(" " + face.toStdString() + ";"), std::string::npos);
    EXPECT_EQ(UnrtfLines(saved), texts);
}

TEST_F(LogWindowTest, ConfirmedOverwriteWritesRtfWhateverTheExtension) {
    LogAndTick(0, 2);
    const std::string target = dir.File("old.txt");
    WriteWholeFile(target, "plain old text");
    bool asked = false;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        WhenModal<QMessageBox>([&](QMessageBox* question) {
            asked = true;
            QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
        });
        // Keys reach a dialog once it is the active window, as a user's do; a dialog that has
        // just been made may take a few milliseconds longer to get there.
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The path completer pops up asynchronously while the folder loads; a Return that lands
        // on its popup would pick a completion instead of accepting the dialog.
        name->setCompleter(nullptr);
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("old.txt")); // in the folder the dialog shows
        QTest::keyClick(name, Qt::Key_Return);
    });
    OpenTheSaveDialogInTheTestFolder();
    ChooseFromContextMenu("miSaveToFile");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadWholeFile(target).rfind("{\\rtf1", 0) == 0; }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(UnrtfLines(target), (std::vector<std::string>{"text 0", "text 1"}));
}

TEST_F(LogWindowTest, AFileThatCannotBeWrittenIsReportedAndTheViewStays) {
    LogAndTick(0, 2);
    QString message;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->close();
    });
    EXPECT_FALSE(window->SaveToFile(QString::fromStdString(dir.File("no/such/folder/x.log"))));
    EXPECT_TRUE(message.contains("No such file or directory")) << message.toStdString();
    EXPECT_EQ(Lines(), Texts(0, 2));
}

TEST_F(LogWindowTest, ADestroyedWindowTakesBackOnlyItsOwnCallback) {
    window.reset();
    EXPECT_FALSE(CLog::Instance()->Callback().IsSet());
    Log("reaches no window");

    TfrmLog registered(*CLog::Instance(), settings, "");
    CLog::Instance()->SetCallback(LogCallback::Bind<&TfrmLog::OnLog>(&registered));
    { TfrmLog other(*CLog::Instance(), settings, ""); }
    EXPECT_EQ(CLog::Instance()->Callback().object, &registered);
    CLog::Instance()->SetCallback({});
}

} // namespace
