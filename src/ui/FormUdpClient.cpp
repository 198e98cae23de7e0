#include "FormUdpClient.h"

#include "DesktopFonts.h"
#include "ErrorBox.h"
#include "KeyboardAccess.h"
#include "PayloadMemo.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "status/AppStatus.h"
#include "udp/IntText.h"
#include "udp/Payload.h"
#include "udp/SendType.h"
#include "udp/UdpClient.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <limits>
#include <string>
#include <utility>

namespace {

constexpr int kMaxDatagramsPerTick = 128;
constexpr int kMinWidth = 409;
constexpr int kMinHeight = 300;

QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLocal(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

constexpr int kFiguresRefreshMs = 250;
constexpr int kRateWindowSamples = 8; // the rate shown is that of the last two seconds

QLabel* NewLabel(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The designed width, or wider when the current font needs it to show `sample` whole.
void SetEditWidth(QLineEdit* edit, int designWidth, const char* sample) {
    const QFontMetrics metrics(edit->font());
    const int needed = metrics.horizontalAdvance(QString::fromLatin1(sample)) + 14;
    edit->setFixedWidth(qMax(designWidth, needed));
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

// Shows `text` unless the control shows it already: only a real change runs the change handler.
void SetTextIfChanged(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) {
        edit->setText(text);
    }
}

} // namespace

TfrmUdpClient::TfrmUdpClient(UdpClientConf& conf, UdpClient& client, QWidget* parent)
    : QWidget(parent), conf(conf), udpClient(client), engine(conf, client, tmrAutoSend),
      tmrFigures(new QTimer(this)) {
    setObjectName(QStringLiteral("frmUdpClient"));
    setWindowTitle(QStringLiteral("UDP client"));
    setAutoFillBackground(true);
    setFont(DesignedFont("Tahoma", 8));

    BuildControls();
    BuildLayout();
    Connect();

    // payload empty and invalid: the engine starts that way.
    for (int n = 1; n <= kMaxDatagramsPerTick; ++n) {
        cbDatagramsPerTickMin->addItem(QString::number(n));
        cbDatagramsPerTickMax->addItem(QString::number(n));
    }
    cbDatagramsPerTickMin->setCurrentIndex(0);
    cbDatagramsPerTickMax->setCurrentIndex(0);
    cbSendType->addItem(QString::fromLatin1(SendTypeName(WholeBuffer)));
    cbSendType->addItem(QString::fromLatin1(SendTypeName(RandomBufferFragment)));
    cbSendType->setCurrentIndex(-1);

    GuardEditsAgainstAltKeys(this);

    // Larger fonts may need more room than the designed minimum.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(kMinWidth, kMinHeight)));

    udpClient.Resolver().SetListener(this);
}

TfrmUdpClient::~TfrmUdpClient() {
    // Once this returns no lookup thread can be calling into the panel any more.
    udpClient.Resolver().RemoveListener(this);
}

void TfrmUdpClient::BuildControls() {
    lblAddress = NewLabel("lblAddress", "&Address", this);
    edAddress = new QLineEdit(QStringLiteral("225.1.1.1"), this);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setMaxLength(std::numeric_limits<int>::max()); // never cut a stored address
    lblPort = NewLabel("lblPort", "&Port", this);
    edPort = new QLineEdit(QStringLiteral("4242"), this);
    edPort->setObjectName(QStringLiteral("edPort"));
    lblData = NewLabel("lblData", "&Data to send (hex string, e.g. ABCDEF0123456789)", this);
    lblBytes = NewLabel("lblBytes", "", this);

    memo = new PayloadMemo(this);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setFont(DesignedFont("Courier New", 10, QFontDatabase::FixedFont));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setTabChangesFocus(true);
    memo->setPlainText(FromLocal(UdpClientConf::DefaultDataText()));

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    lblDataToSend = NewLabel("lblDataToSend", "&Send", pnlBottom);
    cbSendType = new QComboBox(pnlBottom);
    cbSendType->setObjectName(QStringLiteral("cbSendType"));
    cbSendType->setMinimumWidth(239);
    chbSendAutomatically =
        new QCheckBox(QStringLiteral("Send a&utomatically at specified interval"), pnlBottom);
    chbSendAutomatically->setObjectName(QStringLiteral("chbSendAutomatically"));
    lblInterval = NewLabel("lblInterval", "&Interval (random) from", pnlBottom);
    edIntervalMin = new QLineEdit(QStringLiteral("1000"), pnlBottom);
    edIntervalMin->setObjectName(QStringLiteral("edIntervalMin"));
    lblTo = NewLabel("lblTo", "&to", pnlBottom);
    edIntervalMax = new QLineEdit(QStringLiteral("1000"), pnlBottom);
    edIntervalMax->setObjectName(QStringLiteral("edIntervalMax"));
    lblMs = NewLabel("lblMs", "ms", pnlBottom);
    lblDatagramsPerTick =
        NewLabel("lblDatagramsPerTick", "Data&grams sent per tick from", pnlBottom);
    cbDatagramsPerTickMin = new QComboBox(pnlBottom);
    cbDatagramsPerTickMin->setObjectName(QStringLiteral("cbDatagramsPerTickMin"));
    lblTo2 = NewLabel("lblTo2", "t&o", pnlBottom);
    cbDatagramsPerTickMax = new QComboBox(pnlBottom);
    cbDatagramsPerTickMax->setObjectName(QStringLiteral("cbDatagramsPerTickMax"));
    for (QComboBox* list : {cbDatagramsPerTickMin, cbDatagramsPerTickMax}) {
        list->setMinimumWidth(qMax(42, list->minimumSizeHint().width())); // "128" shown whole
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    btnSend = new QPushButton(QStringLiteral("Send single &message"), pnlBottom);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    // The designed size, or larger where the font needs it for the whole caption.
    btnSend->setMinimumSize(QSize(121, 53).expandedTo(btnSend->sizeHint()));

    SetEditWidth(edAddress, 129, "255.255.255.255");
    SetEditWidth(edPort, 49, "655350");
    SetEditWidth(edIntervalMin, 45, "00000");
    SetEditWidth(edIntervalMax, 45, "00000");

    // Access letters: Alt+letter moves to the control a label names.
    lblAddress->setBuddy(edAddress);
    lblPort->setBuddy(edPort);
    lblData->setBuddy(memo);
    lblDataToSend->setBuddy(cbSendType);
    lblInterval->setBuddy(edIntervalMin);
    lblTo->setBuddy(edIntervalMax);
    lblDatagramsPerTick->setBuddy(cbDatagramsPerTickMin);
    lblTo2->setBuddy(cbDatagramsPerTickMax);
    // Screen readers name each control by what its row says; the two "to" labels alone would
    // say little.
    edAddress->setAccessibleName(WithoutAccessMark(lblAddress->text()));
    edPort->setAccessibleName(WithoutAccessMark(lblPort->text()));
    memo->setAccessibleName(WithoutAccessMark(lblData->text()));
    lblBytes->setAccessibleDescription(QStringLiteral("Payload size"));
    cbSendType->setAccessibleName(WithoutAccessMark(lblDataToSend->text()));
    chbSendAutomatically->setAccessibleName(WithoutAccessMark(chbSendAutomatically->text()));
    edIntervalMin->setAccessibleName(WithoutAccessMark(lblInterval->text()));
    edIntervalMin->setAccessibleDescription(QStringLiteral("Shortest interval in milliseconds"));
    edIntervalMax->setAccessibleName(QStringLiteral("Interval (random) to"));
    edIntervalMax->setAccessibleDescription(QStringLiteral("Longest interval in milliseconds"));
    cbDatagramsPerTickMin->setAccessibleName(WithoutAccessMark(lblDatagramsPerTick->text()));
    cbDatagramsPerTickMax->setAccessibleName(QStringLiteral("Datagrams sent per tick to"));
    cbDatagramsPerTickMin->setAccessibleDescription(
        QStringLiteral("Fewest datagrams sent at each tick"));
    cbDatagramsPerTickMax->setAccessibleDescription(
        QStringLiteral("Most datagrams sent at each tick"));
    btnSend->setAccessibleName(WithoutAccessMark(btnSend->text()));
    // On Linux a list is announced by its chosen item and labelled by the label that names it;
    // the two "to" labels say what they stand for.
    lblTo->setAccessibleName(edIntervalMax->accessibleName());
    lblTo2->setAccessibleName(cbDatagramsPerTickMax->accessibleName());

    setTabOrder(edAddress, edPort);
    setTabOrder(edPort, memo);
    setTabOrder(memo, cbSendType);
    setTabOrder(cbSendType, chbSendAutomatically);
    setTabOrder(chbSendAutomatically, edIntervalMin);
    setTabOrder(edIntervalMin, edIntervalMax);
    setTabOrder(edIntervalMax, cbDatagramsPerTickMin);
    setTabOrder(cbDatagramsPerTickMin, cbDatagramsPerTickMax);
    setTabOrder(cbDatagramsPerTickMax, btnSend);
}

void TfrmUdpClient::BuildLayout() {
    auto* destination = new QHBoxLayout;
    destination->setSpacing(6);
    destination->addWidget(lblAddress);
    destination->addWidget(edAddress);
    destination->addSpacing(12);
    destination->addWidget(lblPort);
    destination->addWidget(edPort);
    destination->addStretch(1);

    auto* dataCaption = new QHBoxLayout;
    dataCaption->addWidget(lblData);
    dataCaption->addStretch(1);
    dataCaption->addWidget(lblBytes);

    auto* sendTypeRow = new QHBoxLayout;
    sendTypeRow->addWidget(lblDataToSend);
    sendTypeRow->addWidget(cbSendType);
    sendTypeRow->addStretch(1);

    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(lblInterval);
    intervalRow->addWidget(edIntervalMin);
    intervalRow->addWidget(lblTo);
    intervalRow->addWidget(edIntervalMax);
    intervalRow->addWidget(lblMs);
    intervalRow->addStretch(1);

    auto* perTickRow = new QHBoxLayout;
    perTickRow->addWidget(lblDatagramsPerTick);
    perTickRow->addWidget(cbDatagramsPerTickMin);
    perTickRow->addWidget(lblTo2);
    perTickRow->addWidget(cbDatagramsPerTickMax);
    perTickRow->addStretch(1);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    rows->addLayout(sendTypeRow);
    rows->addWidget(chbSendAutomatically);
    rows->addLayout(intervalRow);
    rows->addLayout(perTickRow);

    // The button keeps to the bottom panel's right edge, level with the lower rows.
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addStretch(1);
    buttonColumn->addWidget(btnSend);

    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 4, 0, 8);
    bottom->addLayout(rows);
    bottom->addStretch(1);
    bottom->addLayout(buttonColumn);
    pnlBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 5, 8, 0);
    root->setSpacing(4);
    root->addLayout(destination);
    root->addSpacing(8);
    root->addLayout(dataCaption);
    root->addWidget(memo, 1); // the memo takes every pixel the window grows by
    root->addWidget(pnlBottom);
}

void TfrmUdpClient::Connect() {
    connect(edAddress, &QLineEdit::textChanged, this, &TfrmUdpClient::edAddressChange);
    connect(edPort, &QLineEdit::textChanged, this, &TfrmUdpClient::edPortChange);
    connect(memo, &QPlainTextEdit::textChanged, this, &TfrmUdpClient::memoChange);
    connect(edIntervalMin, &QLineEdit::textChanged, this, &TfrmUdpClient::edIntervalMinChange);
    connect(edIntervalMax, &QLineEdit::textChanged, this, &TfrmUdpClient::edIntervalMaxChange);
    // activated: the user's choice only; selecting an item in code runs no handler.
    connect(cbDatagramsPerTickMin, &QComboBox::activated, this,
            &TfrmUdpClient::cbDatagramsPerTickMinChange);
    connect(cbDatagramsPerTickMax, &QComboBox::activated, this,
            &TfrmUdpClient::cbDatagramsPerTickMaxChange);
    connect(cbSendType, &QComboBox::activated, this, &TfrmUdpClient::cbSendTypeChange);
    connect(chbSendAutomatically, &QCheckBox::toggled, this,
            &TfrmUdpClient::chbSendAutomaticallyClick);
    chbSendAutomatically->installEventFilter(this);
    connect(btnSend, &QPushButton::clicked, this, &TfrmUdpClient::btnSendClick);
    connect(&tmrAutoSend, &QtAutoSendTimer::timeout, this, &TfrmUdpClient::tmrAutoSendTimer);
    tmrFigures->setInterval(kFiguresRefreshMs);
    connect(tmrFigures, &QTimer::timeout, this, &TfrmUdpClient::FollowAutoSendRun);
}

void TfrmUdpClient::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the window system restoring a minimized window: not a new showing.
    if (!event->spontaneous() && !showHandlerSuspended) {
        FormShow();
    }
}

bool TfrmUdpClient::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chbSendAutomatically && event->type() == QEvent::KeyPress) {
        chbSendAutomaticallyKeyDown();
        if (!static_cast<QKeyEvent*>(event)->text().isEmpty()) {
            chbSendAutomaticallyKeyPress();
        }
    }
    return QWidget::eventFilter(watched, event); // the key goes on to the check box unchanged
}

void TfrmUdpClient::FormShow() {
    shownAddress = {FromLocal(conf.address), conf.address};
    SetTextIfChanged(edAddress, shownAddress.shown);
    SetTextIfChanged(edPort, QString::number(static_cast<std::uint32_t>(conf.port)));
    // A payload text too large for the memo is kept and sent as it is, but not shown: the memo
    // stays empty, says so and takes no edits.
    const bool tooLarge = conf.dataText.size() > PayloadMemo::kLargestShownText;
    memo->setReadOnly(tooLarge);
    memo->setPlaceholderText(
        tooLarge ? QStringLiteral("The payload text (%1 characters) is too large to show here. It "
                                  "is kept and sent as it is.")
                       .arg(static_cast<qulonglong>(conf.dataText.size()))
                 : QString());
    if (tooLarge) {
        loadingData = true;
        memo->clear();
        loadingData = false;
        shownData = {};
    } else {
        // The memo's change handler waits for step 8 below: it would only do the same work
        // twice, and the memo's own text (what the handler compares with) is known only once it
        // is shown.
        const QString dataText = PayloadMemo::BreakLongLines(FromLocal(conf.dataText));
        if (memo->toPlainText() != dataText) {
            loadingData = true;
            memo->setPlainText(dataText);
            loadingData = false;
        }
        shownData = {memo->toPlainText(), conf.dataText};
    }
    chbSendAutomatically->setChecked(conf.autoSend);
    SetTextIfChanged(edIntervalMin, QString::number(conf.sendIntervalMin));
    SetTextIfChanged(edIntervalMax, QString::number(conf.sendIntervalMax));
    // Position value - 1; a value of 0 leaves the list without a selection.
    cbDatagramsPerTickMin->setCurrentIndex(static_cast<int>(conf.datagramsPerTickMin) - 1);
    cbDatagramsPerTickMax->setCurrentIndex(static_cast<int>(conf.datagramsPerTickMax) - 1);
    cbSendType->setCurrentIndex(static_cast<int>(conf.sendType));
    // memoChange, with the text just read from the memo: the record's own bytes.
    engine.ProcessDataText();
    ShowByteCount();
    if (tooLarge) {
        const std::string told = "Payload text of " + std::to_string(conf.dataText.size()) +
                                 " characters: too large to show, kept and sent as it is";
        SetAppStatus(told);
        CLog::Instance()->Print("%s", told.c_str());
    }
    RestartAutoSendTimer();
}

void TfrmUdpClient::edAddressChange() {
    const QString shown = edAddress->text();
    conf.address = shown == shownAddress.shown ? shownAddress.bytes : ToLocal(shown);
}

void TfrmUdpClient::edPortChange() {
    const std::int32_t value = StrToIntDef(ToLocal(edPort->text()), -1);
    if (value > 0) {
        conf.port = value;
    }
}

void TfrmUdpClient::memoChange() {
    if (loadingData) {
        return;
    }
    const QString shown = memo->toPlainText();
    engine.SetDataText(shown == shownData.shown ? shownData.bytes : ToLocal(shown));
    ShowByteCount();
}

// The count as the engine gives it; a payload too large for one datagram in the error colour,
// with a tooltip that says why.
void TfrmUdpClient::ShowByteCount() {
    lblBytes->setText(FromLocal(engine.BytesText()));
    const bool oversize =
        engine.DataValid() && engine.Payload().size() > SendEngine::kLargestDatagram;
    if (oversize == byteCountWarns) {
        return;
    }
    byteCountWarns = oversize;
    QPalette palette = lblBytes->parentWidget()->palette();
    if (oversize) {
        // The desktop's error red, in the shade that reads on this palette's window colour.
        const bool darkWindow = palette.color(QPalette::Window).lightness() < 128;
        palette.setColor(QPalette::WindowText,
                         darkWindow ? QColor(0xFF, 0x7B, 0x63) : QColor(0xC0, 0x1C, 0x28));
        lblBytes->setToolTip(QStringLiteral("The largest datagram is 65,507 bytes"));
        lblBytes->setAccessibleDescription(
            QStringLiteral("Payload size, above the largest datagram of 65,507 bytes"));
    } else {
        lblBytes->setToolTip(QString());
        lblBytes->setAccessibleDescription(QStringLiteral("Payload size"));
    }
    lblBytes->setPalette(palette);
}

void TfrmUdpClient::RestartAutoSendTimer() {
    engine.RestartAutoSendTimer();
    FollowAutoSendRun();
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
    figuresText = QStringLiteral("%1 datagrams, %2/s")
                      .arg(static_cast<qulonglong>(figures.datagrams))
                      .arg(rate, 0, 'f', 0);
    emit autoSendFiguresChanged(figuresText);
}

void TfrmUdpClient::edIntervalMinChange() {
    conf.sendIntervalMin = IntervalFromText(edIntervalMin->text());
    RestartAutoSendTimer();
}

void TfrmUdpClient::edIntervalMaxChange() {
    conf.sendIntervalMax = IntervalFromText(edIntervalMax->text());
    RestartAutoSendTimer();
}

void TfrmUdpClient::cbDatagramsPerTickMinChange(int index) {
    conf.datagramsPerTickMin = static_cast<std::uint32_t>(index + 1);
}

void TfrmUdpClient::cbDatagramsPerTickMaxChange(int index) {
    conf.datagramsPerTickMax = static_cast<std::uint32_t>(index + 1);
}

void TfrmUdpClient::cbSendTypeChange(int index) {
    conf.sendType = static_cast<SendType>(index);
}

void TfrmUdpClient::chbSendAutomaticallyClick() {
    conf.autoSend = chbSendAutomatically->isChecked();
    RestartAutoSendTimer();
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
}

void TfrmUdpClient::LookupFinished() {
    QMetaObject::invokeMethod(this, &TfrmUdpClient::SendWaitingDatagram, Qt::QueuedConnection);
}

void TfrmUdpClient::SendWaitingDatagram() {
    Sending([this] { engine.SendWaitingDatagram(); });
}

template <class Send> void TfrmUdpClient::Sending(Send&& send) {
    try {
        send();
    } catch (const std::exception& e) {
        ReportSendError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportSendError(QString());
    }
}

void TfrmUdpClient::ReportSendError(const QString& message) {
    if (!conf.autoSend) {
        ShowErrorBox(message);
        return;
    }
    if (chbSendAutomatically->isChecked()) {
        chbSendAutomatically->setChecked(false); // runs the click handler, as the user's click does
    } else {
        chbSendAutomaticallyClick();
    }
    const QString why = message.isEmpty() ? QStringLiteral("An unknown error occurred.") : message;
    ShowErrorBox(QStringLiteral("Automatic sending was stopped because sending failed:\n\n") + why);
}
