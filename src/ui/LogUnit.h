#pragma once

#include "log/Mutex.h"

#include <QColor>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class QFileDialog;
class QMenu;
class QTimer;

namespace Ui {
class TfrmLog;
}

// The log window: receives logged texts on any thread into a bounded queue and moves them into a
// read-only rich text view every 500 ms on the GUI thread.
class CLog;
class Settings;

class TfrmLog final : public QWidget {
    Q_OBJECT
  public:
    struct LogEntry {
        QColor color; // invalid: the view's own text colour, looked up on the GUI thread
        std::string text;
    };

    // Shows what `log` delivers once it is connected (Connect); "Log to file" sets
    // settings.LogToFile and opens `logFileName` (empty: no file). `log` and `settings` must
    // outlive the window.
    TfrmLog(CLog& log, Settings& settings, std::string logFileName, QWidget* parent = nullptr);
    // Takes the window's callback back from the logger, so no text reaches a destroyed window.
    ~TfrmLog() override;

    // Registers the window as the logger's callback.
    void Connect();

    // The logger's callback target: queues a copy of the text. Any thread, inside the logger's
    // lock; takes only the window's own lock.
    void OnLog(const char* text);
    // Queues one entry, dropping the oldest when the queue then exceeds maxLines. The caller
    // holds the window's lock.
    void AddEntry(const QColor& color, const std::string& text);

    // Capacity of the queue in entries and of the view in displayed lines. Written on the GUI
    // thread, read by logging threads.
    std::atomic<std::uint32_t> maxLines{1000};

    // The log file the "Log to file" box opens.
    std::string logFileName;

    // Lines as displayed (a wrapped text counts as several); an empty view has none.
    int DisplayedLineCount() const;
    // Index of the displayed line at the top of the view.
    int FirstVisibleLine() const;
    // Texts waiting for the next tick. Takes the window's lock.
    std::size_t QueuedCount();

    void tmrUpdateTimer();
    void btnClearClick();
    void chbLogToFileClick();
    void miCopyClick();
    void miSaveToFileClick();
    // Writes the view to `path` as RTF. On failure shows the error in a message box and returns
    // false; the view is unchanged either way.
    bool SaveToFile(const QString& path);

  signals:
    // "Log to file" changed the settings.
    void settingsEdited();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QFileDialog* SaveDialog();
    void FormShow();
    void TrimToCapacity();
    void SetFirstVisibleLine(int line);
    int DocumentEnd() const;

    CLog& log;
    Settings& settings;
    Mutex mutex;
    std::deque<LogEntry> entries;

    std::unique_ptr<Ui::TfrmLog> ui;
    // Made here rather than in the form: a context menu outside a menu bar and a timer have no
    // place in a widget's form, and the file dialog is made at its first use.
    QMenu* pmenuRichEdit = nullptr;
    QTimer* tmrUpdate = nullptr;
    QFileDialog* saveDialog = nullptr; // made by SaveDialog() at its first use
    // The face of the logged texts.
    QString entryFamily;
    // The next entry starts the view's first line rather than a new one.
    bool viewEmpty = true;
};
