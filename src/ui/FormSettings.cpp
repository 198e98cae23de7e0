#include "FormSettings.h"

#include "DesktopFonts.h"
#include "KeyboardAccess.h"
#include "NetworkPage.h"
#include "StampsPage.h"
#include "ui_FormSettings.h"

#include <QShowEvent>

TfrmSettings::TfrmSettings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmSettings>()) {
    ui->setupUi(this);
    QFont designed(QStringLiteral("Tahoma"));
    designed.setPixelSize(11);
    setFont(DesignedFont(designed));
    // The Network and Stamps pages are forms of their own: their controls go into the Tab chain
    // between the Logging page's and the buttons.
    QWidget* previous = ui->cmbMaxUiLogLines;
    for (QWidget* control : ui->tsNetwork->TabChain() + ui->tsStamps->TabChain()) {
        setTabOrder(previous, control);
        previous = control;
    }
    setTabOrder(previous, ui->btnApply);
    GuardEditsAgainstAltKeys(this);
    ShowMaxFileSize(1023 * 1024 * 1024 + 1); // room for the widest figure before the size is fixed
    // Not resizable: the designed size, or more when the fonts and texts need it.
    setFixedSize(sizeHint().expandedTo(size()));

    connect(ui->chbAlwaysOnTop, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
    connect(ui->chbLogToFile, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
    connect(ui->cmbMaxUiLogLines, &QComboBox::activated, this,
            &TfrmSettings::cmbMaxUiLogLinesChange);
    connect(ui->btnApply, &QPushButton::clicked, this, &TfrmSettings::btnApplyClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
}

TfrmSettings::~TfrmSettings() = default;

void TfrmSettings::FormShow() {
    if (editedSettings == nullptr) {
        return;
    }
    workingCopy = *editedSettings;
    ui->chbAlwaysOnTop->setChecked(workingCopy.AlwaysOnTop);
    ui->chbLogToFile->setChecked(workingCopy.LogToFile);
    ShowMaxFileSize(workingCopy.MaxFileSize);
    ui->tsNetwork->ShowValues(workingCopy.udpClient);
    ui->tsStamps->ShowValues(workingCopy.udpClient);

    QComboBox* capacities = ui->cmbMaxUiLogLines;
    capacities->setCurrentIndex(-1);
    for (int i = 0; i < capacities->count(); ++i) {
        if (capacities->itemText(i).toUInt() >= workingCopy.MaxUiLogLines) {
            capacities->setCurrentIndex(i);
            break;
        }
    }
    if (capacities->currentIndex() < 0) {
        capacities->setCurrentIndex(capacities->count() - 1);
    }
}

// The size at which the log file is moved aside, in MiB (two decimals when it is not whole).
void TfrmSettings::ShowMaxFileSize(std::int32_t bytes) {
    if (bytes <= 0) {
        ui->lblMaxFileSize->setText(tr("no size limit"));
        ui->lblMaxFileSize->setToolTip(QString());
        return;
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    const bool whole = bytes % (1024 * 1024) == 0;
    const QString size = locale().toString(bytes / kMiB, 'f', whole ? 0 : 2);
    ui->lblMaxFileSize->setText(tr("up to %1 MiB").arg(size));
    ui->lblMaxFileSize->setToolTip(
        tr("A log file that grows past %1 MiB is renamed with \".1\" added to its name (replacing "
           "an older one), and a new log file is started.")
            .arg(size));
}

// Shared by both check boxes; the log-to-file state is taken on Apply.
void TfrmSettings::chbAlwaysOnTopClick() {
    workingCopy.AlwaysOnTop = ui->chbAlwaysOnTop->isChecked();
}

void TfrmSettings::cmbMaxUiLogLinesChange(int index) {
    workingCopy.MaxUiLogLines = ui->cmbMaxUiLogLines->itemText(index).toUInt();
}

void TfrmSettings::btnApplyClick() {
    if (editedSettings != nullptr) {
        // Only what this dialog edits: the main window went on while it was open (a run that
        // reached its limit cleared auto-send, a window moved), which the copy taken at opening
        // would undo.
        Settings& edited = *editedSettings;
        edited.AlwaysOnTop = workingCopy.AlwaysOnTop;
        edited.MaxUiLogLines = workingCopy.MaxUiLogLines;
        edited.LogToFile = ui->chbLogToFile->isChecked();
        ui->tsNetwork->StoreValues(edited.udpClient);
        ui->tsStamps->StoreValues(edited.udpClient);
    }
    accept();
}

void TfrmSettings::btnCancelClick() {
    reject();
}

void TfrmSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimized dialog is a spontaneous show and must not refill it.
    if (!event->spontaneous()) {
        FormShow();
    }
}
