#pragma once

#include <QLabel>

// A label holding one link. Tab into it puts the keyboard on the link itself, so Enter or Space
// opens it (a plain QLabel takes the focus but leaves its link unselected until a second Tab),
// and the next Tab leaves it.
class LinkLabel final : public QLabel {
    Q_OBJECT
  public:
    explicit LinkLabel(QWidget* parent = nullptr);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};
