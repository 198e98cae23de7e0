#pragma once

#include <QLabel>

// The status line: a text longer than its room ends in "…" where it is cut, rather than in the
// middle of a word (the bar shares its width with the figures of automatic sending, and a
// translated text is often longer). The label's text, which screen readers read, stays whole.
class StatusLineLabel final : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLineLabel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
