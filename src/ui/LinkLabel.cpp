/*
 * Focus entering the label moves on to its link at once, while later Tab presses bypass QLabel's
 * link navigation and leave.
 */
#include "LinkLabel.h"

#include <QFocusEvent>
#include <QKeyEvent>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {}

void LinkLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    QLabel::focusNextPrevChild(event->reason() != Qt::BacktabFocusReason);
}

bool LinkLabel::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

// Space opens the link as Enter does, as it presses a focused button.
void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QLabel::keyPressEvent(&enter);
        // Passes the outcome back, so a Space the label did not use goes on to the parent.
        event->setAccepted(enter.isAccepted());
        return;
    }
    QLabel::keyPressEvent(event);
}
