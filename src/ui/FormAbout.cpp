#include "FormAbout.h"

#include "DesktopFonts.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char* const kCopyright = "Copyright (c) 2026 The Korvane developers";

QLabel* MakeLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// A label holding one link. Tab into it puts the keyboard on the link itself, so Enter or Space
// opens it (a plain QLabel takes the focus but leaves its link unselected until a second Tab),
// and the next Tab leaves it.
class LinkLabel final : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QLabel::focusInEvent(event);
        QLabel::focusNextPrevChild(event->reason() != Qt::BacktabFocusReason);
    }
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    // Space opens the link as Enter does, as it presses a focused button.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QLabel::keyPressEvent(&enter);
            event->setAccepted(enter.isAccepted());
            return;
        }
        QLabel::keyPressEvent(event);
    }
};

} // namespace

QString TfrmAbout::BuildTimestampText(const char* date, const char* time) {
    const QString d = QString::fromLatin1(date);
    // "Mmm dd yyyy": month, day (space-padded), year.
    const QString month = d.left(3);
    const QString day = d.mid(4, 2).trimmed();
    const QString year = d.mid(7);
    return QStringLiteral("%1 %2 %3, %4").arg(month, day, year, QString::fromLatin1(time));
}

TfrmAbout::TfrmAbout(const QString& versionText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    setFont(DesignedFont("MS Sans Serif", 8));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setMinimumSize(281, 161);

    ProgramIcon = MakeLabel(QString(), "ProgramIcon", Panel1);
    ProgramIcon->setFixedSize(74, 66);
    ProgramIcon->setScaledContents(true);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        ProgramIcon->setPixmap(icon.pixmap(48, 48));
    }

    ProductName = MakeLabel(QCoreApplication::applicationName(), "ProductName", Panel1);
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = MakeLabel(QStringLiteral("Version"), "Version", Panel1);
    lblVersion = MakeLabel(versionText, "lblVersion", Panel1);
    lblBuilt = MakeLabel(QStringLiteral("Built"), "lblBuilt", Panel1);
    lblBuildTimestamp =
        MakeLabel(BuildTimestampText(__DATE__, __TIME__), "lblBuildTimestamp", Panel1);
    Copyright = MakeLabel(QLatin1String(kCopyright), "Copyright", Panel1);
    lblInfo1 = MakeLabel(QStringLiteral("Visit"), "lblInfo1", Panel1);
    // A real link: drawn in the palette's link colour (readable on a dark theme too), reached
    // with Tab, opened with a click, Enter or Space through the desktop's handler.
    const QString address = QStringLiteral(KORVANE_WEB_ADDRESS).toHtmlEscaped();
    lblInfo2 = new LinkLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address), Panel1);
    lblInfo2->setObjectName(QStringLiteral("lblInfo2"));
    lblInfo2->setTextFormat(Qt::RichText);
    lblInfo2->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblInfo2->setFocusPolicy(Qt::StrongFocus);
    lblInfo2->setOpenExternalLinks(true); // nothing is reported when no handler opens it
    lblInfo2->setCursor(Qt::PointingHandCursor);
    lblInfo2->setAccessibleName(QStringLiteral(KORVANE_WEB_ADDRESS));
    lblInfo2->setAccessibleDescription(QStringLiteral("Web page, opens in the browser"));
    lblInfo3 = MakeLabel(QStringLiteral("for updates and documentation."), "lblInfo3", Panel1);
    lblSettings = MakeLabel(QStringLiteral("Settings"), "lblSettings", Panel1);
    lblSettingsFile = MakeLabel(QString(), "lblSettingsFile", Panel1);
    lblLog = MakeLabel(QStringLiteral("Log file"), "lblLog", Panel1);
    lblLogFile = MakeLabel(QString(), "lblLogFile", Panel1);
    for (QLabel* path : {lblSettingsFile, lblLogFile}) {
        // A path can be copied with the mouse; the labels take no keyboard focus, so the
        // dialog's own keys (Escape) keep reaching it.
        path->setTextFormat(Qt::PlainText);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        path->setFocusPolicy(Qt::NoFocus);
    }
    for (QLabel* row : {lblSettings, lblSettingsFile, lblLog, lblLogFile}) {
        row->hide();
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setFixedSize(75, 25);

    // The texts decide the widths (the address is the builder's choice), so the panel is laid
    // out rather than placed; the dialog is then fixed at that size.
    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(12);
    facts->addWidget(ProductName, 0, 0, 1, 2);
    facts->addWidget(Version, 1, 0);
    facts->addWidget(lblVersion, 1, 1);
    facts->addWidget(lblBuilt, 2, 0);
    facts->addWidget(lblBuildTimestamp, 2, 1);
    facts->setColumnStretch(1, 1);
    facts->setRowStretch(3, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    top->addLayout(facts, 1);
    auto* visit = new QHBoxLayout;
    visit->setSpacing(4);
    visit->addWidget(lblInfo1);
    visit->addWidget(lblInfo2);
    visit->addWidget(lblInfo3);
    visit->addStretch(1);
    auto* files = new QGridLayout;
    files->setHorizontalSpacing(12);
    files->addWidget(lblSettings, 0, 0);
    files->addWidget(lblSettingsFile, 0, 1);
    files->addWidget(lblLog, 1, 0);
    files->addWidget(lblLogFile, 1, 1);
    files->setColumnStretch(1, 1);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(8, 8, 8, 8);
    panel->addLayout(top);
    panel->addWidget(Copyright);
    panel->addLayout(files);
    panel->addStretch(1);
    panel->addLayout(visit);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(Panel1, 1);
    column->addWidget(OKButton, 0, Qt::AlignHCenter);
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(lblInfo2, OKButton);
}

void TfrmAbout::ShowFileLocations(const QString& settingsFile, const QString& logFile) {
    lblSettingsFile->setText(settingsFile);
    lblLogFile->setText(logFile);
    for (QLabel* row : {lblSettings, lblSettingsFile, lblLog, lblLogFile}) {
        row->show();
    }
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every showing starts on OK, so that Enter closes the dialog as its default button.
    OKButton->setFocus(Qt::OtherFocusReason);
}
