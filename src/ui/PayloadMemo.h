#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <cstddef>

class QMimeData;

// The payload memo. A line of thousands of characters makes the text layout redo the whole line
// at every keystroke (a full datagram pasted as one line costs about a second per key), so text
// that comes in whole, pasted, dropped or loaded, is shown with its long lines broken into lines
// of kShownLineLength characters. The breaks never change the payload: line breaks are dropped
// with the other non-digits, and a break never goes between a "0" and an "x", which would keep
// that "0" as a digit.
class PayloadMemo final : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int kLongLine = 1024;      // lines up to this length are shown as they are
    static constexpr int kShownLineLength = 64; // what a longer line is broken into
    // The longest text loaded into the memo, in bytes of the 8-bit text: room for the largest
    // datagram in any of the usual notations ("0x41, " is six characters a byte). A shown text
    // costs about ten bytes of memory a character (the layout of its lines), so a larger one
    // would take many times the size of its settings file.
    static constexpr std::size_t kLargestShownText = 1 << 20;

    explicit PayloadMemo(QWidget* parent = nullptr);

    // `text` with every line longer than kLongLine broken as described above; every other
    // character, line breaks included, is left as it is.
    static QString BreakLongLines(const QString& text);

  protected:
    void insertFromMimeData(const QMimeData* source) override;
};
