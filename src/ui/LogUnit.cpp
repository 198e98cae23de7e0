#include "LogUnit.h"

#include "DesktopFonts.h"
#include "KeyboardAccess.h"
#include "LogFileSetup.h"
#include "log/CLog.h"
#include "log/RtfWriter.h"
#include "settings/Settings.h"
#include "ui_LogUnit.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include <algorithm>

namespace {

constexpr int kUpdateIntervalMs = 500;

// Logged texts are 8-bit: taken as UTF-8 where they are valid UTF-8, else byte for byte.
QString TextOf(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // The logger ends every text with a line feed; the view starts each entry on a line of its
    // own instead, so that no empty last line counts against the capacity.
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text;
}

int LineCountOf(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    const int lines = layout != nullptr ? layout->lineCount() : 0;
    return lines > 0 ? lines : 1;
}

// A plain widget with a frame of its own is otherwise reported to screen readers as a filler
// inside the main window; the log window is a window.
QAccessibleInterface* LogWindowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TfrmLog") && object != nullptr && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

std::uint32_t Rgb(const QColor& color) {
    return color.rgb() & 0xFFFFFFu;
}

} // namespace

TfrmLog::TfrmLog(CLog& log, Settings& settings, std::string logFileName, QWidget* parent)
    : QWidget(parent, Qt::Window), logFileName(std::move(logFileName)), log(log),
      settings(settings), ui(std::make_unique<Ui::TfrmLog>()) {
    static const bool accessibleAsWindow = (QAccessible::installFactory(LogWindowAccessible), true);
    Q_UNUSED(accessibleAsWindow);
    ui->setupUi(this);
    setFont(DesignedFont("Tahoma", 8));
    // Closing the log window never ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    // The entries' face; where it is missing the view shows the desktop's fixed font at the
    // desktop's size instead of the window's font.
    const QFont entryFont = DesignedFont("Courier New", 8, QFontDatabase::FixedFont);
    const bool designedFace = entryFont.family() == QLatin1String("Courier New");
    entryFamily = entryFont.family();
    QFont viewFont = designedFace ? ui->redMain->font() : entryFont;
    viewFont.setStyleStrategy(QFont::PreferNoShaping);
    ui->redMain->setFont(viewFont);

    pmenuRichEdit = new QMenu(this);
    pmenuRichEdit->setObjectName(QStringLiteral("pmenuRichEdit"));
    pmenuRichEdit->addAction(ui->miCopy);
    pmenuRichEdit->addAction(ui->miSaveToFile);

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(kUpdateIntervalMs);

    connect(ui->btnClear, &QPushButton::clicked, this, &TfrmLog::btnClearClick);
    connect(ui->chbLogToFile, &QCheckBox::toggled, this, &TfrmLog::chbLogToFileClick);
    connect(ui->miCopy, &QAction::triggered, this, &TfrmLog::miCopyClick);
    connect(ui->miSaveToFile, &QAction::triggered, this, &TfrmLog::miSaveToFileClick);
    connect(tmrUpdate, &QTimer::timeout, this, &TfrmLog::tmrUpdateTimer);
    connect(ui->redMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        pmenuRichEdit->popup(ui->redMain->viewport()->mapToGlobal(pos));
    });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    tmrUpdate->start();
}

TfrmLog::~TfrmLog() {
    const LogCallback own = LogCallback::Bind<&TfrmLog::OnLog>(this);
    const LogCallback& current = log.Callback();
    if (current.object == own.object && current.function == own.function) {
        log.SetCallback({});
    }
}

void TfrmLog::Connect() {
    log.SetCallback(LogCallback::Bind<&TfrmLog::OnLog>(this));
}

void TfrmLog::OnLog(const char* text) {
    ScopedLock<Mutex> lock(mutex);
    AddEntry(QColor(), text != nullptr ? std::string(text) : std::string());
}

void TfrmLog::AddEntry(const QColor& color, const std::string& text) {
    entries.push_back(LogEntry{color, text});
    if (entries.size() > maxLines) {
        entries.pop_front();
    }
}

std::size_t TfrmLog::QueuedCount() {
    ScopedLock<Mutex> lock(mutex);
    return entries.size();
}

int TfrmLog::DocumentEnd() const {
    return ui->redMain->document()->characterCount() - 1;
}

int TfrmLog::DisplayedLineCount() const {
    QTextDocument* doc = ui->redMain->document();
    // Lays out whatever is not laid out yet, so the line counts are those displayed.
    doc->documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        lines += LineCountOf(block);
    }
    // An empty last line (the empty view's only one) is not a line of text.
    if (doc->lastBlock().length() <= 1) {
        --lines;
    }
    return lines;
}

int TfrmLog::FirstVisibleLine() const {
    QTextDocument* doc = ui->redMain->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    layout->documentSize();
    const qreal top = ui->redMain->verticalScrollBar()->value();
    int index = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const int count = LineCountOf(block);
        if (rect.bottom() > top) {
            const QTextLayout* lines = block.layout();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                if (rect.top() + line.y() + line.height() > top) {
                    return index + i;
                }
            }
            return index;
        }
        index += count;
    }
    return 0;
}

void TfrmLog::SetFirstVisibleLine(int lineIndex) {
    QTextDocument* doc = ui->redMain->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    int index = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int count = LineCountOf(block);
        if (lineIndex < index + count) {
            const QRectF rect = layout->blockBoundingRect(block);
            const QTextLayout* lines = block.layout();
            const int inBlock = lineIndex - index;
            const qreal y = inBlock < lines->lineCount() ? lines->lineAt(inBlock).y() : 0;
            // The first line shows the document's top margin with it.
            ui->redMain->verticalScrollBar()->setValue(
                lineIndex == 0 ? 0 : static_cast<int>(rect.top() + y));
            return;
        }
        index += count;
    }
    ui->redMain->verticalScrollBar()->setValue(ui->redMain->verticalScrollBar()->maximum());
}

void TfrmLog::TrimToCapacity() {
    QTextDocument* doc = ui->redMain->document();
    // One deletion from the start to the first line that stays, as deleting the surplus line
    // by line would leave; a paragraph cut at a wrap point wraps its rest the same way again,
    // so this normally ends after one pass.
    for (int pass = 0; pass < 4; ++pass) {
        const int total = DisplayedLineCount();
        if (total <= 0 || static_cast<std::uint32_t>(total) <= maxLines) {
            return;
        }
        const int surplus = total - static_cast<int>(maxLines);
        int cut = DocumentEnd();
        int index = 0;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const int count = LineCountOf(block);
            if (surplus < index + count) {
                const QTextLayout* lines = block.layout();
                const int inBlock = surplus - index;
                cut = block.position() +
                      (inBlock < lines->lineCount() ? lines->lineAt(inBlock).textStart() : 0);
                break;
            }
            index += count;
        }
        QTextCursor cursor(doc);
        cursor.setPosition(0);
        cursor.setPosition(cut, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (doc->isEmpty()) {
            viewEmpty = true;
            return;
        }
    }
}

void TfrmLog::tmrUpdateTimer() {
    // Take the queue out under the lock and build the view without it: a logging thread waits
    // inside the logger's lock for this one, and must not wait for a rebuild of the view.
    std::deque<LogEntry> batch;
    {
        ScopedLock<Mutex> lock(mutex);
        batch.swap(entries);
    }
    if (batch.empty()) {
        return;
    }
    const QTextCursor selection = ui->redMain->textCursor();
    const int selStart = selection.selectionStart();
    const int selLength = selection.selectionEnd() - selStart;
    const int firstLine = FirstVisibleLine();

    ui->redMain->setUpdatesEnabled(false);
    QTextDocument* doc = ui->redMain->document();
    // Every entry takes at least one line, so when the queue alone fills the capacity every line
    // shown now is surplus: dropping them first gives what trimming would, without laying them
    // out again or deleting them line by line.
    if (batch.size() >= maxLines) {
        ui->redMain->clear();
        viewEmpty = true;
    }
    const QColor windowText = ui->redMain->palette().color(QPalette::Text);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // Entries of one colour go in as one insertion; each starts a line of its own.
    QString run;
    QColor runColor;
    const auto flush = [&] {
        if (run.isEmpty() && !runColor.isValid()) {
            return;
        }
        QTextCharFormat format;
        format.setForeground(runColor);
        format.setFontFamilies({entryFamily});
        // Log lines need no ligatures or kerning; skipping the shaping halves the layout time
        // of a full view. Scripts that need shaping are still shaped.
        format.setFontStyleStrategy(QFont::PreferNoShaping);
        cursor.insertText(run, format);
        run.clear();
    };
    for (const LogEntry& entry : batch) {
        const QColor color = entry.color.isValid() ? entry.color : windowText;
        if (color != runColor) {
            flush();
            runColor = color;
        }
        if (!viewEmpty) {
            run += QLatin1Char('\n');
        }
        run += TextOf(entry.text);
        viewEmpty = false;
    }
    flush();
    cursor.endEditBlock();

    TrimToCapacity();

    QTextCursor restored(doc);
    const int end = DocumentEnd();
    restored.setPosition(std::min(selStart, end));
    restored.setPosition(std::min(selStart + selLength, end), QTextCursor::KeepAnchor);
    ui->redMain->setTextCursor(restored);
    if (ui->chbAutoScroll->isChecked()) {
        restored.movePosition(QTextCursor::End);
        ui->redMain->setTextCursor(restored);
        ui->redMain->ensureCursorVisible();
    } else {
        SetFirstVisibleLine(firstLine);
    }
    ui->redMain->setUpdatesEnabled(true);
}

void TfrmLog::btnClearClick() {
    ui->redMain->clear();
    viewEmpty = true;
}

void TfrmLog::chbLogToFileClick() {
    settings.LogToFile = ui->chbLogToFile->isChecked();
    // Opens the file for appending when checked, closes it when not, as at start-up.
    ConfigureLogFile(log, settings, logFileName);
    emit settingsEdited();
}

void TfrmLog::miCopyClick() {
    QApplication::clipboard()->setText(ui->redMain->textCursor().selection().toPlainText());
}

// Made when the log window is first shown: a file dialog costs about a fifth of the
// application's start-up (its icons and file system model), and the log window is not shown at
// start-up. (A dialog made right before its first showing may still be taking the focus when the
// first keys arrive.)
QFileDialog* TfrmLog::SaveDialog() {
    if (saveDialog != nullptr) {
        return saveDialog;
    }
    saveDialog = new QFileDialog(this);
    saveDialog->setObjectName(QStringLiteral("saveDialog"));
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog->setFileMode(QFileDialog::AnyFile);
    saveDialog->setDefaultSuffix(QStringLiteral("log"));
    saveDialog->setNameFilters(
        {tr("Log files (*.log)"), tr("Text files (*.txt)"), tr("Any files (*)")});
    // Qt's own dialog, so the default suffix and the overwrite prompt behave the same on every
    // desktop.
    saveDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    saveDialog->setSizeGripEnabled(true);
    return saveDialog;
}

void TfrmLog::miSaveToFileClick() {
    QFileDialog* dialog = SaveDialog();
    dialog->selectFile(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    if (dialog->exec() != QDialog::Accepted) {
        return;
    }
    const QStringList chosen = dialog->selectedFiles();
    if (!chosen.isEmpty()) {
        SaveToFile(chosen.first());
    }
}

bool TfrmLog::SaveToFile(const QString& path) {
    QTextDocument* doc = ui->redMain->document();
    const QColor windowText = ui->redMain->palette().color(QPalette::Text);
    const int defaultSize = doc->defaultFont().pointSize();
    RtfWriter rtf;
    std::string family = entryFamily.toStdString();
    std::uint32_t color = Rgb(windowText);
    int size = defaultSize;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            family =
                (families.isEmpty() ? doc->defaultFont().family() : families.first()).toStdString();
            color = Rgb(format.foreground().style() == Qt::NoBrush ? windowText
                                                                   : format.foreground().color());
            size =
                format.fontPointSize() > 0 ? static_cast<int>(format.fontPointSize()) : defaultSize;
            rtf.AddText(fragment.text().toStdString(), family, color, size);
        }
        if (block.next().isValid()) {
            rtf.AddText("\n", family, color, size);
        }
    }
    const std::string document = rtf.Document();

    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(document.data(), static_cast<qint64>(document.size())) ==
            static_cast<qint64>(document.size()) &&
        file.commit()) {
        return true;
    }
    QMessageBox::critical(this, QCoreApplication::applicationName(),
                          tr("Cannot save the log to \"%1\": %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
}

void TfrmLog::FormShow() {
    // A changed state runs chbLogToFileClick, as a click would.
    ui->chbLogToFile->setChecked(settings.LogToFile);
}

void TfrmLog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
    SaveDialog(); // ready long before the context menu can be reached
}

void TfrmLog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmLog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ui->redMain->viewport()->update();
}
