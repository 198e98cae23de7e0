/*
 * Copies the network fields of a UdpClientConf into the form's controls and back, converting the
 * interface name between local 8-bit text and QString.
 */
#include "NetworkPage.h"

#include "ui_NetworkPage.h"

#include "udp/UdpSocket.h"

#include <QLineEdit>

NetworkPage::NetworkPage(QWidget* parent) : QWidget(parent), ui(new Ui::NetworkPage) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsNetwork"));
    ui->cmbMulticastInterface->lineEdit()->setPlaceholderText(tr("by route or bind address"));
}

// Defined here, where Ui::NetworkPage is a complete type, as unique_ptr needs to delete it.
NetworkPage::~NetworkPage() = default;

void NetworkPage::ShowValues(const UdpClientConf& conf) {
    ui->edUnicastTtl->setValue(static_cast<int>(conf.unicastTtl));
    ui->edMulticastTtl->setValue(static_cast<int>(conf.multicastTtl));
    ui->chbMulticastLoop->setChecked(conf.multicastLoop);

    // The first entry, empty, stands for "by route or bind address".
    QComboBox* list = ui->cmbMulticastInterface;
    list->clear();
    list->addItem(QString());
    for (const std::string& name : UdpSocket::InterfaceNames()) {
        list->addItem(QString::fromLocal8Bit(name.c_str()));
    }
    // Comes last: clearing the list and adding its first item both change the edit text.
    list->setEditText(QString::fromLocal8Bit(conf.multicastInterface.c_str()));
}

void NetworkPage::StoreValues(UdpClientConf& conf) const {
    // The value is a signed int; a negative one would wrap to a huge TTL in the cast.
    conf.unicastTtl = static_cast<std::uint32_t>(ui->edUnicastTtl->value());
    conf.multicastTtl = static_cast<std::uint32_t>(ui->edMulticastTtl->value());
    conf.multicastLoop = ui->chbMulticastLoop->isChecked();
    // Blank input trims to an empty name, the same as choosing the first entry.
    conf.multicastInterface =
        ui->cmbMulticastInterface->currentText().trimmed().toLocal8Bit().toStdString();
}

QList<QWidget*> NetworkPage::TabChain() const {
    return {ui->edUnicastTtl, ui->edMulticastTtl, ui->chbMulticastLoop, ui->cmbMulticastInterface};
}
