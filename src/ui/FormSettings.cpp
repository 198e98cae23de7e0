#include "FormSettings.h"

#include "DesktopFonts.h"
#include "KeyboardAccess.h"
#include "NetworkPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char* const kCapacities[] = {"100", "200", "500", "1000", "2000", "5000", "10000"};

// A button that never becomes the dialog's default: Enter does nothing in this dialog.
QPushButton* MakeButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumSize(75, 25);
    return button;
}

} // namespace

TfrmSettings::TfrmSettings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    QFont designed(QStringLiteral("Tahoma"));
    designed.setPixelSize(11);
    setFont(DesignedFont(designed));

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    tsGeneral = new QWidget;
    tsGeneral->setObjectName(QStringLiteral("tsGeneral"));
    chbAlwaysOnTop = new QCheckBox(QStringLiteral("&Window always on top"), tsGeneral);
    chbAlwaysOnTop->setObjectName(QStringLiteral("chbAlwaysOnTop"));
    auto* general = new QVBoxLayout(tsGeneral);
    general->setContentsMargins(3, 3, 8, 3);
    general->addWidget(chbAlwaysOnTop);
    general->addStretch(1);
    pages->addTab(tsGeneral, QStringLiteral("&General"));

    tsLogging = new QWidget;
    tsLogging->setObjectName(QStringLiteral("tsLogging"));
    cmbMaxUiLogLines = new QComboBox(tsLogging);
    cmbMaxUiLogLines->setObjectName(QStringLiteral("cmbMaxUiLogLines"));
    cmbMaxUiLogLines->setEditable(false);
    for (const char* capacity : kCapacities) {
        cmbMaxUiLogLines->addItem(QLatin1String(capacity));
    }
    cmbMaxUiLogLines->setMinimumWidth(111);
    chbLogToFile = new QCheckBox(QStringLiteral("&Log to file"), tsLogging);
    chbLogToFile->setObjectName(QStringLiteral("chbLogToFile"));
    lblUiCapacity =
        new QLabel(QStringLiteral("&Visible (buffered) log lines in log window:"), tsLogging);
    lblUiCapacity->setObjectName(QStringLiteral("lblUiCapacity"));
    lblUiCapacity->setBuddy(cmbMaxUiLogLines);
    // Layouts rather than fixed places, so that no text is cut off in another font.
    auto* logging = new QGridLayout(tsLogging);
    logging->setContentsMargins(5, 3, 8, 3);
    logging->addWidget(chbLogToFile, 0, 0, 1, 2);
    logging->addWidget(lblUiCapacity, 1, 0);
    logging->addWidget(cmbMaxUiLogLines, 1, 1);
    logging->setColumnStretch(0, 1);
    logging->setRowStretch(2, 1);
    pages->addTab(tsLogging, QStringLiteral("L&ogging"));
    tsNetwork = new NetworkPage;
    pages->addTab(tsNetwork, tr("&Network"));
    pages->setCurrentWidget(tsGeneral);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(37);
    btnApply = MakeButton(QStringLiteral("&Apply"), "btnApply", pnlBottom);
    btnCancel = MakeButton(QStringLiteral("&Cancel"), "btnCancel", pnlBottom);
    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    // Tab follows the layout: the page tabs, the page's controls from the top, then the buttons.
    setTabOrder(pages, chbAlwaysOnTop);
    setTabOrder(chbAlwaysOnTop, chbLogToFile);
    setTabOrder(chbLogToFile, cmbMaxUiLogLines);
    QWidget* previous = cmbMaxUiLogLines;
    for (QWidget* control : tsNetwork->TabChain()) {
        setTabOrder(previous, control);
        previous = control;
    }
    setTabOrder(previous, btnApply);
    setTabOrder(btnApply, btnCancel);
    cmbMaxUiLogLines->setAccessibleName(WithoutAccessMark(lblUiCapacity->text()));
    GuardEditsAgainstAltKeys(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pages, 1);
    column->addWidget(pnlBottom);
    // Not resizable: the designed size, or more when the texts need it.
    setFixedSize(sizeHint().expandedTo(QSize(341, 251)));

    connect(chbAlwaysOnTop, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
    connect(chbLogToFile, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
    connect(cmbMaxUiLogLines, &QComboBox::activated, this, &TfrmSettings::cmbMaxUiLogLinesChange);
    connect(btnApply, &QPushButton::clicked, this, &TfrmSettings::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
}

void TfrmSettings::FormShow() {
    if (editedSettings == nullptr) {
        return;
    }
    workingCopy = *editedSettings;
    chbAlwaysOnTop->setChecked(workingCopy.AlwaysOnTop);
    chbLogToFile->setChecked(workingCopy.LogToFile);
    tsNetwork->ShowValues(workingCopy.udpClient);

    cmbMaxUiLogLines->setCurrentIndex(-1);
    for (int i = 0; i < cmbMaxUiLogLines->count(); ++i) {
        if (cmbMaxUiLogLines->itemText(i).toUInt() >= workingCopy.MaxUiLogLines) {
            cmbMaxUiLogLines->setCurrentIndex(i);
            break;
        }
    }
    if (cmbMaxUiLogLines->currentIndex() < 0) {
        cmbMaxUiLogLines->setCurrentIndex(cmbMaxUiLogLines->count() - 1);
    }
}

// Shared by both check boxes; the log-to-file state is taken on Apply.
void TfrmSettings::chbAlwaysOnTopClick() {
    workingCopy.AlwaysOnTop = chbAlwaysOnTop->isChecked();
}

void TfrmSettings::cmbMaxUiLogLinesChange(int index) {
    workingCopy.MaxUiLogLines = cmbMaxUiLogLines->itemText(index).toUInt();
}

void TfrmSettings::btnApplyClick() {
    workingCopy.LogToFile = chbLogToFile->isChecked();
    tsNetwork->StoreValues(workingCopy.udpClient);
    if (editedSettings != nullptr) {
        *editedSettings = workingCopy;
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
