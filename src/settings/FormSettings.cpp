/*
 * Edits a private copy of the caller's settings and hands it back only on Apply. Each
 * non-spontaneous show copies *editedSettings into workingCopy and sets the controls from it; the
 * check box and combo box handlers then update the copy, and Apply writes it back whole, while
 * Cancel leaves the caller's object untouched. The caller therefore has to set editedSettings
 * before showing the dialog and keep that object alive until it closes.
 */
#include "settings/FormSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmSettings* frmSettings = nullptr;

namespace {

// Must stay in ascending order: FormShow picks the first entry that is not below the stored value.
const char* const kCapacities[] = {"100", "200", "500", "1000", "2000", "5000", "10000"};

// A button that never becomes the dialog's default: Enter does nothing in this dialog.
QPushButton* MakeButton(const QString& caption, const char* name, QWidget* parent, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(left, 6, 75, 25);
    return button;
}

} // namespace

TfrmSettings::TfrmSettings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(341, 251);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    // Made without a parent because addTab hands the page to the tab widget, which then owns it.
    tsGeneral = new QWidget;
    tsGeneral->setObjectName(QStringLiteral("tsGeneral"));
    chbAlwaysOnTop = new QCheckBox(QStringLiteral("Window always on top"), tsGeneral);
    chbAlwaysOnTop->setObjectName(QStringLiteral("chbAlwaysOnTop"));
    chbAlwaysOnTop->setGeometry(3, 3, 325, 17);
    pages->addTab(tsGeneral, QStringLiteral("General"));

    tsLogging = new QWidget;
    tsLogging->setObjectName(QStringLiteral("tsLogging"));
    cmbMaxUiLogLines = new QComboBox(tsLogging);
    cmbMaxUiLogLines->setObjectName(QStringLiteral("cmbMaxUiLogLines"));
    cmbMaxUiLogLines->setEditable(false);
    for (const char* capacity : kCapacities) {
        cmbMaxUiLogLines->addItem(QLatin1String(capacity));
    }
    cmbMaxUiLogLines->setGeometry(216, 23, 111, 21);
    chbLogToFile = new QCheckBox(QStringLiteral("Log to file"), tsLogging);
    chbLogToFile->setObjectName(QStringLiteral("chbLogToFile"));
    chbLogToFile->setGeometry(5, 3, 325, 17);
    lblUiCapacity =
        new QLabel(QStringLiteral("Visible (buffered) log lines in log window:"), tsLogging);
    lblUiCapacity->setObjectName(QStringLiteral("lblUiCapacity"));
    lblUiCapacity->setGeometry(5, 26, 208, 13);
    pages->addTab(tsLogging, QStringLiteral("Logging"));
    pages->setCurrentWidget(tsGeneral);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(37);
    btnApply = MakeButton(QStringLiteral("Apply"), "btnApply", pnlBottom, 177);
    btnCancel = MakeButton(QStringLiteral("Cancel"), "btnCancel", pnlBottom, 258);
    setTabOrder(btnApply, btnCancel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch gives the tabs all the height the fixed panel leaves: 251 - 37 = 214 pixels.
    column->addWidget(pages, 1);
    column->addWidget(pnlBottom);

    connect(chbAlwaysOnTop, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
    connect(chbLogToFile, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
    // activated fires only on a user's choice, so FormShow can move the selection without changing
    // workingCopy.
    connect(cmbMaxUiLogLines, &QComboBox::activated, this, &TfrmSettings::cmbMaxUiLogLinesChange);
    connect(btnApply, &QPushButton::clicked, this, &TfrmSettings::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
}

void TfrmSettings::FormShow() {
    // With no settings to edit, the controls keep their current state.
    if (editedSettings == nullptr) {
        return;
    }
    workingCopy = *editedSettings;
    chbAlwaysOnTop->setChecked(workingCopy.AlwaysOnTop);
    // Has to follow the always-on-top box: a toggle here also runs chbAlwaysOnTopClick, which
    // copies that box into workingCopy, so it must already show the loaded value.
    chbLogToFile->setChecked(workingCopy.LogToFile);

    // Clears the selection so that the test after the loop can tell that no entry was large
    // enough. A stored 300 selects 500; a stored 20000 finds nothing and selects the last entry,
    // 10000. The copy keeps the stored number until the user picks an entry.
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
