#include "FormAbout.h"

#include "DesktopFonts.h"
#include "ui_FormAbout.h"

#include <QApplication>
#include <QIcon>
#include <QShowEvent>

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
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmAbout>()) {
    ui->setupUi(this);
    setFont(DesignedFont("MS Sans Serif", 8));

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        ui->ProgramIcon->setPixmap(icon.pixmap(48, 48));
    }
    ui->ProductName->setText(QCoreApplication::applicationName());
    ui->lblVersion->setText(versionText);
    ui->lblBuildTimestamp->setText(BuildTimestampText(__DATE__, __TIME__));
    // A real link: drawn in the palette's link colour (readable on a dark theme too), reached
    // with Tab, opened with a click, Enter or Space through the desktop's handler; nothing is
    // reported when no handler opens it.
    const QString address = QStringLiteral(KORVANE_WEB_ADDRESS).toHtmlEscaped();
    ui->lblInfo2->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
    ui->lblInfo2->setAccessibleName(QStringLiteral(KORVANE_WEB_ADDRESS));
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::ShowFileLocations(const QString& settingsFile, const QString& logFile) {
    ui->lblSettingsFile->setText(settingsFile);
    ui->lblLogFile->setText(logFile);
    for (QLabel* row : {ui->lblSettings, ui->lblSettingsFile, ui->lblLog, ui->lblLogFile}) {
        row->show();
    }
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every showing starts on OK, so that Enter closes the dialog as its default button.
    ui->OKButton->setFocus(Qt::OtherFocusReason);
}
