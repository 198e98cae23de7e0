#pragma once

#include "QtAutoSendTimer.h"
#include "udp/HostResolver.h"
#include "udp/SendEngine.h"

#include <QWidget>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

class QShowEvent;
class QTimer;

namespace Ui {
class TfrmUdpClient;
}

// The UDP client panel: destination, payload text, send type, automatic sending and the single
// send button. It fills its controls from its configuration record when shown and writes every
// edit straight back into that record.
class TfrmUdpClient final : public QWidget, private LookupListener {
    Q_OBJECT
  public:
    // Edits `conf` and sends through `client`; both must outlive the panel.
    TfrmUdpClient(UdpClientConf& conf, UdpClient& client, QWidget* parent = nullptr);
    ~TfrmUdpClient() override;

    // While suspended, showing the panel does not run FormShow (the main window re-shows itself
    // after changing its stay-on-top style; that is not a new showing).
    void SetShowHandlerSuspended(bool suspended) { showHandlerSuspended = suspended; }

    const SendEngine& Engine() const { return engine; }
    // The window closes or the process ends: a run of automatic sending that is going ends and
    // logs its totals; the configuration keeps auto-send as it is, for the next start.
    void EndAutoSendRun();
    // The stamps in the configuration were changed elsewhere (the settings dialog): the status
    // line tells when the payload cannot carry them, and the byte count shows them.
    void StampsChanged();
    // The figures of the current or last run of automatic sending.
    RunStatistics& Statistics() { return engine.Statistics(); }
    const QtAutoSendTimer& AutoSendTimer() const { return tmrAutoSend; }
    // What autoSendFiguresChanged said last: empty while automatic sending is off.
    const QString& AutoSendFigures() const { return figuresText; }

  signals:
    // While automatic sending runs, a few times a second: datagrams sent in this run and the
    // rate of the last two seconds ("1234 datagrams, 1000/s"); at a steady rate also the rate
    // asked for and, when there are any, the datagrams behind ("1234 datagrams, 998/s of 1000/s,
    // 12 behind"). The empty text when it stops.
    void autoSendFiguresChanged(const QString& text);
    // An edit was written into the configuration record.
    void settingsEdited();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Loads the configuration into the controls, processes the payload and (re)starts automatic
    // sending. Runs at every real showing of the panel.
    void FormShow();
    void FitToFonts();
    void Connect();

    void edAddressChange();
    void edPortChange();
    void memoChange();
    void edIntervalMinChange();
    void edIntervalMaxChange();
    void cbDatagramsPerTickMinChange(int index);
    void cbDatagramsPerTickMaxChange(int index);
    void cbSendTypeChange(int index);
    void cbSendModeChange(int index);
    void edRateChange();
    void edStopAfterCountChange();
    void edStopAfterSecondsChange();
    void edRandomSeedChange();
    void chbSendAutomaticallyClick();
    void chbSendAutomaticallyKeyDown();
    void chbSendAutomaticallyKeyPress();
    void btnSendClick();
    void tmrAutoSendTimer();
    void ShowByteCount();
    // The bit rate the steady rate gives with the current payload, beside the rate.
    void ShowBitRate();
    // The controls of the pace not chosen are disabled, not hidden.
    void EnableModeControls();
    void RestartAutoSendTimer();
    void FollowAutoSendRun();
    // A run that reached a limit ends as if the user had cleared the check box.
    void StopAtLimit();
    // The wake at the end of the run's time limit, whatever the pace.
    void ArmRunEnd();

    // A lookup thread's news, carried to the GUI thread, where the owed datagram goes out.
    void LookupFinished() override;
    void SendWaitingDatagram();
    // Runs a send; an error it throws is shown in the error box. During automatic sending the
    // error first stops it, as unchecking the box would, and the box says so: otherwise the next
    // tick would meet the same error and the user could not get out of the boxes.
    template <class Send> void Sending(Send&& send);
    void ReportSendError(const QString& message);

    std::unique_ptr<Ui::TfrmUdpClient> ui;
    UdpClientConf& conf;
    UdpClient& udpClient;
    QtAutoSendTimer tmrAutoSend;
    SendEngine engine;
    bool showHandlerSuspended = false;
    bool loadingData = false; // FormShow is putting the data text into the memo
    bool keptData = false;    // the record keeps a data text too large to show; the memo is empty
    // What the byte count's tooltip says and whether it is in the error colour.
    QString byteCountTip;
    bool byteCountError = false;
    QTimer* tmrFigures = nullptr;
    QTimer* tmrRunEnd = nullptr;
    bool seededAtStart = false; // the first showing seeded the random source
    QString figuresText;
    std::deque<std::pair<SendEngine::Clock::time_point, std::uint64_t>> figureSamples;

    // A record text as a control shows it, with the record's own bytes. Bytes that are not UTF-8
    // and "\r" line breaks do not survive the round trip through a control, so while the control
    // still shows exactly this text, its handler stores these bytes rather than the shown text.
    struct ShownText {
        QString shown;
        std::string bytes;
    };
    ShownText shownAddress;
    ShownText shownData;
};
