#include "FormUdpClient.h"

#include "DesktopFonts.h"
#include "ErrorBox.h"
#include "KeyboardAccess.h"
#include "PayloadMemo.h"
#include "StatusText.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "status/AppStatus.h"
#include "udp/IntText.h"
#include "udp/Payload.h"
#include "udp/Random.h"
#include "udp/RatePacer.h"
#include "udp/SendType.h"
#include "udp/UdpClient.h"
#include "udp/UdpSocket.h"
#include "ui_FormUdpClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr int kMaxDatagramsPerTick = 128;

QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLocal(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

constexpr int kFiguresRefreshMs = 250;
constexpr int kRateWindowSamples = 8; // the rate shown is that of the last two seconds

// The designed width (the edit's minimum), or wider when the current font needs it to show
// `sample` whole.
void SetEditWidth(QLineEdit* edit, const char* sample) {
    const QFontMetrics metrics(edit->font());
    const int needed = metrics.horizontalAdvance(QString::fromLatin1(sample)) + 14;
    edit->setFixedWidth(qMax(edit->minimumWidth(), needed));
}

// The interval edits' conversion: a signed 32-bit number stored as unsigned ("-1" gives
// 4294967295), 1000 for any other text. The edits show intervals as unsigned numbers, so the
// plain decimal form of one above 2147483647 is taken as it is shown; otherwise such an interval
// would turn into 1000 merely by being shown at the next start.
std::uint32_t IntervalFromText(const QString& text) {
    const bool plainDigits = !text.isEmpty() && text.front().isDigit() && text.back().isDigit();
    bool ok = false;
    const uint shown = text.toUInt(&ok, 10);
    if (plainDigits && ok && shown > 2147483647u) {
        return shown;
    }
    return static_cast<std::uint32_t>(StrToIntDef(ToLocal(text), 1000));
}

// A limit edit's number: 0 to 4294967295 in decimal; anything else (an emptied edit) is 0, no
// limit.
std::uint32_t LimitFromText(const QString& text) {
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 10);
    return ok ? value : 0;
}

// The mean length of a random fragment of a payload of `size` bytes that is never shorter than
// `shortest` (where the stamps end): `shortest` plus a 15-bit draw modulo size - shortest + 1, as
// the engine draws it.
double MeanFragment(std::size_t size, std::size_t shortest) {
    shortest = std::min(shortest, size);
    const std::uint64_t values = static_cast<std::uint64_t>(RandomMax) + 1;
    const std::uint64_t n = static_cast<std::uint64_t>(size - shortest) + 1;
    // Every length 0 to n - 1 `whole` times, then 0 to rest - 1 once more.
    const std::uint64_t whole = values / n;
    const std::uint64_t rest = values % n;
    const std::uint64_t sum = whole * (n * (n - 1) / 2) + (rest == 0 ? 0 : rest * (rest - 1) / 2);
    return static_cast<double>(shortest) + static_cast<double>(sum) / static_cast<double>(values);
}

// Shows `text` unless the control shows it already: only a real change runs the change handler.
void SetTextIfChanged(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) {
        edit->setText(text);
    }
}

} // namespace

TfrmUdpClient::TfrmUdpClient(UdpClientConf& conf, UdpClient& client, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmUdpClient>()), conf(conf), udpClient(client),
      engine(conf, client, tmrAutoSend), tmrFigures(new QTimer(this)), tmrRunEnd(new QTimer(this)) {
    ui->setupUi(this);
    setFont(DesignedFont("Tahoma", 8));
    ui->memo->setPlainText(FromLocal(UdpClientConf::DefaultDataText()));
    FitToFonts();
    Connect();

    // payload empty and invalid: the engine starts that way.
    // One insertion per list, not one per item.
    QStringList counts;
    counts.reserve(kMaxDatagramsPerTick);
    for (int n = 1; n <= kMaxDatagramsPerTick; ++n) {
        counts.append(QString::number(n));
    }
    ui->cbDatagramsPerTickMin->addItems(counts);
    ui->cbDatagramsPerTickMax->addItems(counts);
    ui->cbDatagramsPerTickMin->setCurrentIndex(0);
    ui->cbDatagramsPerTickMax->setCurrentIndex(0);
    for (const SendType type : {WholeBuffer, RandomBufferFragment}) {
        ui->cbSendType->addItem(QCoreApplication::translate("SendType", SendTypeName(type)));
    }
    ui->cbSendType->setCurrentIndex(-1);

    GuardEditsAgainstAltKeys(this);

    // Larger fonts may need more room than the designed minimum.
    setMinimumSize(layout()->minimumSize().expandedTo(minimumSize()));

    udpClient.Resolver().SetListener(this);
}

TfrmUdpClient::~TfrmUdpClient() {
    // Once this returns no lookup thread can be calling into the panel any more.
    udpClient.Resolver().RemoveListener(this);
    engine.EndAutoSendRun();
}

// Touches no widget: it also runs at a process exit after the display has gone.
void TfrmUdpClient::EndAutoSendRun() {
    engine.EndAutoSendRun();
    tmrFigures->stop();
}

// What depends on the fonts found at run time: the designed widths, or wider where the font
// needs it to show the widest text whole.
void TfrmUdpClient::FitToFonts() {
    ui->memo->setFont(DesignedFont("Courier New", 10, QFontDatabase::FixedFont));
    for (QComboBox* list : {ui->cbDatagramsPerTickMin, ui->cbDatagramsPerTickMax}) {
        // "128" shown whole
        list->setMinimumWidth(qMax(list->minimumWidth(), list->minimumSizeHint().width()));
    }
    ui->btnSend->setMinimumSize(ui->btnSend->minimumSize().expandedTo(ui->btnSend->sizeHint()));
    SetEditWidth(ui->edAddress, "255.255.255.255");
    SetEditWidth(ui->edPort, "655350");
    SetEditWidth(ui->edIntervalMin, "00000");
    SetEditWidth(ui->edIntervalMax, "00000");
    SetEditWidth(ui->edRate, "10000000");
    SetEditWidth(ui->edStopAfterCount, "4294967295");
    SetEditWidth(ui->edStopAfterSeconds, "000000");
    SetEditWidth(ui->edRandomSeed, "2147483647");
}

void TfrmUdpClient::Connect() {
    connect(ui->edAddress, &QLineEdit::textChanged, this, &TfrmUdpClient::edAddressChange);
    connect(ui->edPort, &QLineEdit::textChanged, this, &TfrmUdpClient::edPortChange);
    connect(ui->memo, &QPlainTextEdit::textChanged, this, &TfrmUdpClient::memoChange);
    connect(ui->edIntervalMin, &QLineEdit::textChanged, this, &TfrmUdpClient::edIntervalMinChange);
    connect(ui->edIntervalMax, &QLineEdit::textChanged, this, &TfrmUdpClient::edIntervalMaxChange);
    // activated: the user's choice only; selecting an item in code runs no handler.
    connect(ui->cbDatagramsPerTickMin, &QComboBox::activated, this,
            &TfrmUdpClient::cbDatagramsPerTickMinChange);
    connect(ui->cbDatagramsPerTickMax, &QComboBox::activated, this,
            &TfrmUdpClient::cbDatagramsPerTickMaxChange);
    connect(ui->cbSendType, &QComboBox::activated, this, &TfrmUdpClient::cbSendTypeChange);
    connect(ui->cbSendMode, &QComboBox::activated, this, &TfrmUdpClient::cbSendModeChange);
    connect(ui->edRate, &QLineEdit::textChanged, this, &TfrmUdpClient::edRateChange);
    connect(ui->edStopAfterCount, &QLineEdit::textChanged, this,
            &TfrmUdpClient::edStopAfterCountChange);
    connect(ui->edStopAfterSeconds, &QLineEdit::textChanged, this,
            &TfrmUdpClient::edStopAfterSecondsChange);
    connect(ui->edRandomSeed, &QLineEdit::textChanged, this, &TfrmUdpClient::edRandomSeedChange);
    connect(ui->chbSendAutomatically, &QCheckBox::toggled, this,
            &TfrmUdpClient::chbSendAutomaticallyClick);
    ui->chbSendAutomatically->installEventFilter(this);
    connect(ui->btnSend, &QPushButton::clicked, this, &TfrmUdpClient::btnSendClick);
    connect(&tmrAutoSend, &QtAutoSendTimer::timeout, this, &TfrmUdpClient::tmrAutoSendTimer);
    tmrFigures->setInterval(kFiguresRefreshMs);
    connect(tmrFigures, &QTimer::timeout, this, &TfrmUdpClient::FollowAutoSendRun);
    tmrRunEnd->setObjectName(QStringLiteral("tmrRunEnd"));
    tmrRunEnd->setSingleShot(true);
    tmrRunEnd->setTimerType(Qt::PreciseTimer);
    connect(tmrRunEnd, &QTimer::timeout, this, [this] {
        // A limit further off than a timer can wait (24.8 days) wakes early: it waits again.
        const std::optional<SendEngine::Clock::time_point> end = engine.RunEnd();
        if (end && SendEngine::Clock::now() < *end) {
            ArmRunEnd();
            return;
        }
        tmrAutoSendTimer();
    });
}

void TfrmUdpClient::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the window system restoring a minimized window: not a new showing.
    if (!event->spontaneous() && !showHandlerSuspended) {
        FormShow();
    }
}

bool TfrmUdpClient::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->chbSendAutomatically && event->type() == QEvent::KeyPress) {
        chbSendAutomaticallyKeyDown();
        if (!static_cast<QKeyEvent*>(event)->text().isEmpty()) {
            chbSendAutomaticallyKeyPress();
        }
    }
    return QWidget::eventFilter(watched, event); // the key goes on to the check box unchanged
}

void TfrmUdpClient::FormShow() {
    shownAddress = {FromLocal(conf.address), conf.address};
    SetTextIfChanged(ui->edAddress, shownAddress.shown);
    SetTextIfChanged(ui->edPort, QString::number(static_cast<std::uint32_t>(conf.port)));
    // A payload text too large for the memo is kept and sent as it is, but not shown: the memo
    // stays empty and says so, and the first edit that puts text in it replaces the kept text.
    const bool tooLarge = conf.dataText.size() > PayloadMemo::kLargestShownText;
    keptData = tooLarge;
    ui->memo->setPlaceholderText(
        tooLarge ? tr("The payload text (%1 characters) is too large to show here. It is kept and "
                      "sent as it is; typing or pasting here replaces it.")
                       .arg(static_cast<qulonglong>(conf.dataText.size()))
                 : QString());
    if (tooLarge) {
        loadingData = true;
        ui->memo->clear();
        loadingData = false;
        shownData = {};
    } else {
        // The memo's change handler waits for step 8 below: it would only do the same work
        // twice, and the memo's own text (what the handler compares with) is known only once it
        // is shown.
        const QString dataText = PayloadMemo::BreakLongLines(FromLocal(conf.dataText));
        if (ui->memo->toPlainText() != dataText) {
            loadingData = true;
            ui->memo->setPlainText(dataText);
            loadingData = false;
        }
        shownData = {ui->memo->toPlainText(), conf.dataText};
    }
    ui->chbSendAutomatically->setChecked(conf.autoSend);
    SetTextIfChanged(ui->edIntervalMin, QString::number(conf.sendIntervalMin));
    SetTextIfChanged(ui->edIntervalMax, QString::number(conf.sendIntervalMax));
    // Position value - 1; a value of 0 leaves the list without a selection.
    ui->cbDatagramsPerTickMin->setCurrentIndex(static_cast<int>(conf.datagramsPerTickMin) - 1);
    ui->cbDatagramsPerTickMax->setCurrentIndex(static_cast<int>(conf.datagramsPerTickMax) - 1);
    ui->cbSendType->setCurrentIndex(static_cast<int>(conf.sendType));
    ui->cbSendMode->setCurrentIndex(static_cast<int>(conf.sendMode));
    SetTextIfChanged(ui->edRate, QString::number(conf.rate));
    SetTextIfChanged(ui->edStopAfterCount, QString::number(conf.stopAfterCount));
    SetTextIfChanged(ui->edStopAfterSeconds, QString::number(conf.stopAfterSeconds));
    SetTextIfChanged(ui->edRandomSeed, QString::number(conf.randomSeed));
    EnableModeControls();
    if (!seededAtStart) {
        // A seed given in the settings holds from the start, single sends included.
        seededAtStart = true;
        if (conf.randomSeed >= 0) {
            SeedRandomWith(conf.randomSeed);
        }
    }
    // memoChange, with the text just read from the memo: the record's own bytes.
    engine.ProcessDataText();
    ShowByteCount();
    if (tooLarge) {
        const StatusMessage told(QT_TRANSLATE_NOOP("AppStatus",
                                                   "Payload text of %1 characters: too large to "
                                                   "show, kept and sent as it is"),
                                 std::to_string(conf.dataText.size()));
        SetAppStatus(told);
        CLog::Instance()->Print("%s", told.Text().c_str());
    }
    RestartAutoSendTimer();
}

void TfrmUdpClient::edAddressChange() {
    const QString shown = ui->edAddress->text();
    conf.address = shown == shownAddress.shown ? shownAddress.bytes : ToLocal(shown);
    ShowByteCount(); // the largest datagram follows the destination's family
    emit settingsEdited();
}

void TfrmUdpClient::edPortChange() {
    const std::int32_t value = StrToIntDef(ToLocal(ui->edPort->text()), -1);
    if (value > 0) {
        conf.port = value;
        emit settingsEdited();
    }
}

void TfrmUdpClient::memoChange() {
    if (loadingData) {
        return;
    }
    const QString shown = ui->memo->toPlainText();
    if (keptData) {
        if (shown.isEmpty()) {
            return; // nothing in the memo yet (Backspace, Delete or an empty paste): still kept
        }
        keptData = false;
        ui->memo->setPlaceholderText(QString());
    }
    engine.SetDataText(shown == shownData.shown ? shownData.bytes : ToLocal(shown));
    ShowByteCount();
    emit settingsEdited();
}

void TfrmUdpClient::ShowBitRate() {
    const std::size_t size = engine.DataValid() ? engine.Payload().size() : 0;
    const bool fragments = conf.sendType == RandomBufferFragment;
    const double payloadBytes =
        fragments ? MeanFragment(size, engine.Stamps().End()) : static_cast<double>(size);
    // UDP's 8 bytes and IP's 20 (IPv4) or 40 (IPv6) in every datagram.
    const double headers =
        8.0 + (engine.LargestDatagram() == NetAddress::kLargestIPv4Datagram ? 20.0 : 40.0);
    const double rate = conf.rate;
    const double payloadBits = rate * payloadBytes * 8;
    const double wireBits = rate * (payloadBytes + headers) * 8;
    // Both in the unit of the larger, three significant digits: "2.13 / 2.35 Mbit/s".
    static const char* const units[] = {QT_TR_NOOP("%1 / %2 bit/s"), QT_TR_NOOP("%1 / %2 kbit/s"),
                                        QT_TR_NOOP("%1 / %2 Mbit/s"), QT_TR_NOOP("%1 / %2 Gbit/s"),
                                        QT_TR_NOOP("%1 / %2 Tbit/s")};
    int unit = 0;
    double scale = 1;
    while (unit < 4 && wireBits >= scale * 1000) {
        ++unit;
        scale *= 1000;
    }
    const QLocale shown = locale();
    const auto figure = [&](double bits) {
        const double value = bits / scale;
        const int decimals = unit == 0 || value >= 100 ? 0 : value >= 10 ? 1 : 2;
        return shown.toString(value, 'f', decimals);
    };
    ui->lblBitRate->setText(tr(units[unit]).arg(figure(payloadBits), figure(wireBits)));
    ui->lblBitRate->setAccessibleDescription(
        fragments ? tr("Bit rate of the payload on average, and with the UDP and IP headers")
                  : tr("Bit rate of the payload, and with the UDP and IP headers"));
}

// The inputs only: their captions stay readable, and a caption's access letter then does nothing.
void TfrmUdpClient::EnableModeControls() {
    const bool steady = conf.sendMode == SteadyRate;
    for (QWidget* random :
         {static_cast<QWidget*>(ui->edIntervalMin), static_cast<QWidget*>(ui->edIntervalMax),
          static_cast<QWidget*>(ui->cbDatagramsPerTickMin),
          static_cast<QWidget*>(ui->cbDatagramsPerTickMax)}) {
        random->setEnabled(!steady);
    }
    ui->edRate->setEnabled(steady);
}

namespace {

// The stamps that are on, as the byte count's tooltip names them.
QString StampsText(const StampLayout& layout) {
    QStringList parts;
    if (layout.HasSequence()) {
        parts << TfrmUdpClient::tr("sequence number (%1 bytes) at byte %2")
                     .arg(static_cast<qulonglong>(layout.SequenceSize()))
                     .arg(layout.sequenceOffset);
    }
    if (layout.HasTime()) {
        parts << TfrmUdpClient::tr("send time (8 bytes) at byte %1").arg(layout.timestampOffset);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The count as the engine gives it, with a word when the datagrams are stamped. In the error
// colour, with a tooltip that says why: stamps that the payload cannot carry (nothing is sent),
// or a payload too large for one datagram to the destination's family.
void TfrmUdpClient::ShowByteCount() {
    ShowBitRate(); // the payload, its family and the send type decide it too
    const auto size = static_cast<qulonglong>(engine.Payload().size());
    const StampLayout stamps = engine.Stamps();
    const bool stamped = stamps.Any() && !engine.BytesText().empty();
    ui->lblBytes->setText(engine.BytesText().empty() ? QString()
                          : stamped                  ? tr("%1 B, stamped").arg(size)
                                                     : tr("%1 B").arg(size));
    const std::size_t largest = engine.LargestDatagram();
    const StatusMessage stampProblem = engine.StampsMessage();
    bool error = true;
    QString tip;
    QString description;
    if (!stampProblem.IsEmpty()) {
        tip = TranslatedStatus(stampProblem);
        description = tr("Payload size: %1").arg(tip);
    } else if (engine.DataValid() && engine.Payload().size() > largest) {
        const QString figure = QStringLiteral("%1,%2")
                                   .arg(largest / 1000)
                                   .arg(largest % 1000, 3, 10, QLatin1Char('0'));
        tip = tr("The largest datagram is %1 bytes").arg(figure);
        description = tr("Payload size, above the largest datagram of %1 bytes").arg(figure);
    } else {
        error = false;
        if (stamped) {
            tip = tr("Every datagram is stamped: %1").arg(StampsText(stamps));
            description = tr("Payload size, stamped: %1").arg(StampsText(stamps));
        } else {
            description = tr("Payload size");
        }
    }
    if (tip == byteCountTip && error == byteCountError &&
        description == ui->lblBytes->accessibleDescription()) {
        return; // as shown: no new palette at every keystroke
    }
    byteCountTip = tip;
    byteCountError = error;
    QPalette palette = ui->lblBytes->parentWidget()->palette();
    if (error) {
        // The desktop's error red, in the shade that reads on this palette's window colour.
        const bool darkWindow = palette.color(QPalette::Window).lightness() < 128;
        palette.setColor(QPalette::WindowText,
                         darkWindow ? QColor(0xFF, 0x7B, 0x63) : QColor(0xC0, 0x1C, 0x28));
    }
    ui->lblBytes->setToolTip(tip);
    ui->lblBytes->setAccessibleDescription(description);
    ui->lblBytes->setPalette(palette);
}

void TfrmUdpClient::StampsChanged() {
    engine.StampsChanged();
    ShowByteCount();
}

void TfrmUdpClient::RestartAutoSendTimer() {
    engine.RestartAutoSendTimer();
    ArmRunEnd();
    FollowAutoSendRun();
}

void TfrmUdpClient::ArmRunEnd() {
    const std::optional<SendEngine::Clock::time_point> end = engine.RunEnd();
    if (!end || engine.RunLimitReached()) {
        tmrRunEnd->stop();
        return;
    }
    // Rounded up: the tick at the end must not come before it.
    const auto remaining =
        std::chrono::duration_cast<std::chrono::microseconds>(*end - SendEngine::Clock::now());
    const long long ms = std::max<long long>((remaining.count() + 999) / 1000, 0);
    tmrRunEnd->start(static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max())));
}

void TfrmUdpClient::StopAtLimit() {
    if (!engine.RunLimitReached() || !conf.autoSend) {
        return;
    }
    if (ui->chbSendAutomatically->isChecked()) {
        ui->chbSendAutomatically->setChecked(false); // runs the click handler, as a click does
    } else {
        chbSendAutomaticallyClick();
    }
}

// Starts and stops the refresh of the figures with the engine's run, and sends them out.
void TfrmUdpClient::FollowAutoSendRun() {
    const SendEngine::AutoSendFigures& figures = engine.Figures();
    if (!figures.running) {
        if (!figuresText.isEmpty() || tmrFigures->isActive()) {
            tmrFigures->stop();
            figureSamples.clear();
            figuresText.clear();
            emit autoSendFiguresChanged(figuresText);
        }
        return;
    }
    const SendEngine::Clock::time_point now = SendEngine::Clock::now();
    if (!tmrFigures->isActive()) {
        tmrFigures->start();
        figureSamples.clear();
        figureSamples.push_back({figures.started, 0});
    } else if (now - figureSamples.back().first <
               std::chrono::milliseconds(kFiguresRefreshMs / 2)) {
        return; // a restart between two refreshes: the figures have not moved enough to show
    }
    const auto& [since, countThen] = figureSamples.front();
    const double seconds = std::chrono::duration<double>(now - since).count();
    const double rate =
        seconds > 0 ? static_cast<double>(figures.datagrams - countThen) / seconds : 0.0;
    figureSamples.push_back({now, figures.datagrams});
    while (figureSamples.size() > kRateWindowSamples) {
        figureSamples.pop_front();
    }
    if (figures.requestedRate == 0) {
        // Drops are told only when there are any: a run without them shows what it always did.
        figuresText = figures.dropped == 0 ? tr("%1 datagrams, %2/s")
                                                 .arg(static_cast<qulonglong>(figures.datagrams))
                                                 .arg(rate, 0, 'f', 0)
                                           : tr("%1 datagrams, %2/s, %3 dropped")
                                                 .arg(static_cast<qulonglong>(figures.datagrams))
                                                 .arg(rate, 0, 'f', 0)
                                                 .arg(static_cast<qulonglong>(figures.dropped));
    } else {
        // At a steady rate the rate asked for beside the one achieved, and what fell behind.
        figuresText = tr("%1 datagrams, %2/s of %3/s")
                          .arg(static_cast<qulonglong>(figures.datagrams))
                          .arg(rate, 0, 'f', 0)
                          .arg(figures.requestedRate);
        if (figures.behind != 0) {
            figuresText += tr(", %1 behind").arg(static_cast<qulonglong>(figures.behind));
        }
        if (figures.dropped != 0) {
            figuresText += tr(", %1 dropped").arg(static_cast<qulonglong>(figures.dropped));
        }
    }
    emit autoSendFiguresChanged(figuresText);
}

void TfrmUdpClient::edIntervalMinChange() {
    conf.sendIntervalMin = IntervalFromText(ui->edIntervalMin->text());
    RestartAutoSendTimer();
    emit settingsEdited();
}

void TfrmUdpClient::edIntervalMaxChange() {
    conf.sendIntervalMax = IntervalFromText(ui->edIntervalMax->text());
    RestartAutoSendTimer();
    emit settingsEdited();
}

void TfrmUdpClient::cbDatagramsPerTickMinChange(int index) {
    conf.datagramsPerTickMin = static_cast<std::uint32_t>(index + 1);
    emit settingsEdited();
}

void TfrmUdpClient::cbDatagramsPerTickMaxChange(int index) {
    conf.datagramsPerTickMax = static_cast<std::uint32_t>(index + 1);
    emit settingsEdited();
}

void TfrmUdpClient::cbSendTypeChange(int index) {
    conf.sendType = static_cast<SendType>(index);
    ShowBitRate();
    emit settingsEdited();
}

void TfrmUdpClient::cbSendModeChange(int index) {
    conf.sendMode = static_cast<std::uint32_t>(index);
    EnableModeControls();
    RestartAutoSendTimer(); // a run goes on at the other pace
    emit settingsEdited();
}

// Like the port: only a rate in range is stored, anything else keeps the one before.
void TfrmUdpClient::edRateChange() {
    bool ok = false;
    const uint value = ui->edRate->text().trimmed().toUInt(&ok, 10);
    if (ok && value >= RatePacer::kLowestRate && value <= RatePacer::kHighestRate) {
        conf.rate = value;
        engine.RateChanged();
        ShowBitRate();
        emit settingsEdited();
    }
}

void TfrmUdpClient::edStopAfterCountChange() {
    conf.stopAfterCount = LimitFromText(ui->edStopAfterCount->text());
    emit settingsEdited();
}

void TfrmUdpClient::edStopAfterSecondsChange() {
    conf.stopAfterSeconds = LimitFromText(ui->edStopAfterSeconds->text());
    ArmRunEnd();
    emit settingsEdited();
}

// -1 to 2147483647; any other text (an emptied edit) is -1, a seed from the time.
void TfrmUdpClient::edRandomSeedChange() {
    bool ok = false;
    const int value = ui->edRandomSeed->text().trimmed().toInt(&ok, 10);
    conf.randomSeed = ok && value >= -1 ? value : -1;
    emit settingsEdited();
}

void TfrmUdpClient::chbSendAutomaticallyClick() {
    conf.autoSend = ui->chbSendAutomatically->isChecked();
    RestartAutoSendTimer();
    emit settingsEdited();
}

// A key reads the state from before its own toggle; the toggle then arrives as a click.
void TfrmUdpClient::chbSendAutomaticallyKeyDown() {
    chbSendAutomaticallyClick();
}

void TfrmUdpClient::chbSendAutomaticallyKeyPress() {
    chbSendAutomaticallyClick();
}

void TfrmUdpClient::btnSendClick() {
    Sending([this] { engine.SingleSend(); });
}

void TfrmUdpClient::tmrAutoSendTimer() {
    Sending([this] { engine.Tick(); });
    StopAtLimit();
}

void TfrmUdpClient::LookupFinished() {
    QMetaObject::invokeMethod(this, &TfrmUdpClient::SendWaitingDatagram, Qt::QueuedConnection);
}

void TfrmUdpClient::SendWaitingDatagram() {
    Sending([this] { engine.SendWaitingDatagram(); });
    StopAtLimit();
    ShowByteCount(); // a name's family is known once its lookup has ended
}

template <class Send> void TfrmUdpClient::Sending(Send&& send) {
    try {
        send();
    } catch (const SocketError& e) {
        engine.NoteFailure(e.Message(), e.Error());
        ReportSendError(TranslatedStatus(e.Message()));
    } catch (const std::exception& e) {
        engine.NoteFailure(StatusMessage::Plain(e.what()), 0);
        ReportSendError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        engine.NoteFailure(StatusMessage::Plain(""), 0);
        ReportSendError(QString());
    }
}

void TfrmUdpClient::ReportSendError(const QString& message) {
    if (!conf.autoSend) {
        ShowErrorBox(message);
        return;
    }
    if (ui->chbSendAutomatically->isChecked()) {
        ui->chbSendAutomatically->setChecked(
            false); // runs the click handler, as the user's click does
    } else {
        chbSendAutomaticallyClick();
    }
    const QString why = message.isEmpty() ? tr("An unknown error occurred.") : message;
    ShowErrorBox(tr("Automatic sending was stopped because sending failed:\n\n%1").arg(why));
}
