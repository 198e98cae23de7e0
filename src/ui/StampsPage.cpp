#include "StampsPage.h"

#include "ui_StampsPage.h"

#include <QCheckBox>

StampsPage::StampsPage(QWidget* parent) : QWidget(parent), ui(new Ui::StampsPage) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsStamps"));
    connect(ui->chbSequence, &QCheckBox::toggled, this, &StampsPage::FollowChecks);
    connect(ui->chbSendTime, &QCheckBox::toggled, this, &StampsPage::FollowChecks);
    FollowChecks();
}

StampsPage::~StampsPage() = default;

// An offset and size are only there to edit while their stamp is on.
void StampsPage::FollowChecks() {
    const bool sequence = ui->chbSequence->isChecked();
    ui->edSequenceOffset->setEnabled(sequence);
    ui->lblSequenceBytes->setEnabled(sequence);
    ui->cmbSequenceBytes->setEnabled(sequence);
    ui->edTimestampOffset->setEnabled(ui->chbSendTime->isChecked());
}

void StampsPage::ShowValues(const UdpClientConf& conf) {
    ui->chbSequence->setChecked(conf.sequenceOffset >= 0);
    ui->edSequenceOffset->setValue(conf.sequenceOffset >= 0 ? conf.sequenceOffset : 0);
    ui->cmbSequenceBytes->setCurrentIndex(conf.sequenceBytes == 8 ? 1 : 0);
    ui->chbSendTime->setChecked(conf.timestampOffset >= 0);
    ui->edTimestampOffset->setValue(conf.timestampOffset >= 0 ? conf.timestampOffset : 0);
    FollowChecks();
}

void StampsPage::StoreValues(UdpClientConf& conf) const {
    conf.sequenceOffset = ui->chbSequence->isChecked() ? ui->edSequenceOffset->value() : -1;
    conf.sequenceBytes = ui->cmbSequenceBytes->currentIndex() == 1 ? 8u : 4u;
    conf.timestampOffset = ui->chbSendTime->isChecked() ? ui->edTimestampOffset->value() : -1;
}

QList<QWidget*> StampsPage::TabChain() const {
    return {ui->chbSequence, ui->edSequenceOffset, ui->cmbSequenceBytes, ui->chbSendTime,
            ui->edTimestampOffset};
}
