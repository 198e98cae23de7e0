/*
 * Strips access marks from captions and filters Alt key presses out of edits. A single filter
 * object serves all the guarded widgets.
 */
#include "KeyboardAccess.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

class AltKeyGuard final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Alt+Left has no text and Alt+Enter only a control character, so both still reach the
            // widget.
            const Qt::KeyboardModifiers mods = key->modifiers();
            // Ctrl+Alt is AltGr on some keyboards: such keys type real characters.
            if (mods.testFlag(Qt::AltModifier) && !mods.testFlag(Qt::ControlModifier) &&
                !key->text().isEmpty() && key->text().front().isPrint()) {
                return true; // swallowed: not a shortcut (those are matched before this)
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// "Save && E&xit" gives "Save & Exit"; a single mark at the very end is dropped too.
QString WithoutAccessMark(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                plain += QLatin1Char('&');
                // Skips the second mark of the pair, which would otherwise be read as the start of
                // another.
                ++i;
            }
            continue;
        }
        plain += caption[i];
    }
    return plain;
}

void GuardEditsAgainstAltKeys(QWidget* root) {
    // Owned by root, so it is deleted with it.
    auto* guard = new AltKeyGuard(root);
    const auto guarded = [](QWidget* w) {
        return qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) ||
               qobject_cast<QTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w);
    };
    // Finds widgets at any depth, but only those that exist now, so the form must be built before
    // this call.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (guarded(w)) {
            w->installEventFilter(guard);
        }
    }
}
