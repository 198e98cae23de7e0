#include "PayloadMemo.h"

#include <QMimeData>

namespace {

bool IsLineEnd(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

// Whether a break may go between text[at - 1] and text[at].
bool MayBreakBefore(const QString& text, qsizetype at) {
    const QChar before = text.at(at - 1);
    const QChar after = text.at(at);
    if (before == QLatin1Char('0') && (after == QLatin1Char('x') || after == QLatin1Char('X'))) {
        return false;
    }
    return !(before.isHighSurrogate() && after.isLowSurrogate());
}

} // namespace

PayloadMemo::PayloadMemo(QWidget* parent) : QPlainTextEdit(parent) {}

QString PayloadMemo::BreakLongLines(const QString& text) {
    const qsizetype length = text.size();
    // Most texts have no long line: hand them back untouched, without a copy.
    bool anyLong = false;
    for (qsizetype start = 0, i = 0; i <= length && !anyLong; ++i) {
        if (i == length || IsLineEnd(text.at(i))) {
            anyLong = i - start > kLongLine;
            start = i + 1;
        }
    }
    if (!anyLong) {
        return text;
    }
    QString shown;
    shown.reserve(length + length / kShownLineLength + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= length; ++i) {
        if (i < length && !IsLineEnd(text.at(i))) {
            continue;
        }
        // The line text[start, i), then its line end as it is.
        if (i - start > kLongLine) {
            qsizetype piece = start;
            while (i - piece > kShownLineLength) {
                qsizetype cut = piece + kShownLineLength;
                while (cut < i && !MayBreakBefore(text, cut)) {
                    ++cut;
                }
                if (cut >= i) {
                    break;
                }
                shown.append(QStringView(text).mid(piece, cut - piece));
                shown.append(QLatin1Char('\n'));
                piece = cut;
            }
            shown.append(QStringView(text).mid(piece, i - piece));
        } else {
            shown.append(QStringView(text).mid(start, i - start));
        }
        if (i < length) {
            shown.append(text.at(i));
        }
        start = i + 1;
    }
    return shown;
}

// Text goes in as plain text in one edit (one undo step), long lines broken as BreakLongLines
// says; anything else as the base class takes it.
void PayloadMemo::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText() && !isReadOnly()) {
        insertPlainText(BreakLongLines(source->text()));
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}
