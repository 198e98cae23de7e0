#pragma once

#include "udp/UdpClientConf.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class NetworkPage;
}

// The settings dialog's page for how datagrams travel: the unicast and multicast TTL or hop
// limit, the multicast loop and the interface multicast datagrams leave by. It shows values and
// hands them back; the dialog decides when.
class NetworkPage final : public QWidget {
    Q_OBJECT
  public:
    explicit NetworkPage(QWidget* parent = nullptr);
    ~NetworkPage() override;

    // Shows the four values of `conf`; the interface list is filled afresh with this host's
    // interfaces, and a name that is not among them is shown as it is.
    void ShowValues(const UdpClientConf& conf);
    // Writes the shown values into `conf`, leaving its other fields alone.
    void StoreValues(UdpClientConf& conf) const;

    // The page's controls in Tab order.
    QList<QWidget*> TabChain() const;

  private:
    std::unique_ptr<Ui::NetworkPage> ui;
};
