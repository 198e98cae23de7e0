#pragma once

#include "udp/UdpClientConf.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class StampsPage;
}

// The settings dialog's page for what is written into every datagram besides the payload: the
// sequence number with its offset and size, and the send time with its offset. It shows values
// and hands them back; the dialog decides when.
class StampsPage final : public QWidget {
    Q_OBJECT
  public:
    explicit StampsPage(QWidget* parent = nullptr);
    ~StampsPage() override;

    // Shows the three stamp values of `conf`; a stamp that is off shows its offset as 0, disabled.
    void ShowValues(const UdpClientConf& conf);
    // Writes the shown values into `conf` (an unchecked stamp as -1), leaving its other fields
    // alone.
    void StoreValues(UdpClientConf& conf) const;

    // The page's controls in Tab order.
    QList<QWidget*> TabChain() const;

  private:
    void FollowChecks();

    std::unique_ptr<Ui::StampsPage> ui;
};
