// Every window under a dark palette, at the scale this run was started with (the suite runs it
// once as is and once with QT_SCALE_FACTOR=2, each in English and, with KORVANE_TEST_LANGUAGE=de,
// in German): no caption cut off, every text readable against its background. Each window is
// saved as a PNG in KORVANE_SCREENSHOT_DIR when that is set.
#include "FormAbout.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "FormStatistics.h"
#include "FormUdpClient.h"
#include "KeyboardAccess.h"
#include "LogUnit.h"
#include "Translations.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "status/StatusMessage.h"
#include "support/TempDir.h"
#include "udp/UdpClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), text(0xe6, 0xe6, 0xe6), base(0x1e, 0x1e, 0x1e);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Link, QColor(0x7a, 0xb8, 0xff));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group sets the role for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// WCAG contrast ratio of two colours, 1 (same) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // Undoes the sRGB curve: luminance has to be summed from linear light, and the curve
            // is a straight line near black.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Widgets without an object name are reported by their class, so a failure message always says
// which kind of widget it means.
std::string NameOf(const QWidget* w) {
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                      : w->objectName())
        .toStdString();
}

// The room a label's text takes, as it would be drawn.
QSize TextSize(const QLabel* label) {
    // Rich text is laid out as a document, because its tags take no room while its formatting
    // does. The document's own margin is set to zero, since it would be added to the size.
    if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        return doc.size().toSize();
    }
    const QFontMetrics metrics(label->font());
    // The access mark is taken out first: it is not drawn as a character and would make the text
    // seem wider. The text is measured as one line, without wrapping.
    return metrics.size(Qt::TextSingleLine, WithoutAccessMark(label->text()));
}

// How far the ink of a one-line plain label reaches from the left of its text, as QLabel draws
// it. The metrics alone are not enough: an underlined access letter breaks the text where it
// stands, and the kerning across that break ("Te" of "&Tempo") is lost in the drawing.
int DrawnWidth(const QLabel* label) {
    const qreal ratio = label->devicePixelRatioF();
    const QSize logical(QFontMetrics(label->font()).horizontalAdvance(label->text()) * 2 + 40,
                        label->fontMetrics().height() * 2);
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), logical),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, label->text());
    }
    int right = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = image.width() - 1; x >= right; --x) {
            if (qAlpha(line[x]) > 64) {
                right = x + 1;
                break;
            }
        }
    }
    return static_cast<int>(std::ceil(right / ratio));
}

// Every shown caption of `window` fits its widget and reads against its background.
void ExpectReadableAndWhole(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty()) {
            continue;
        }
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            // A wrapping text is whole when its lines fit the label's height at its width.
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << NameOf(window) << "/" << NameOf(label) << " \"" << label->text().toStdString()
                << "\" is cut off";
        } else {
            const QSize needed = TextSize(label);
            EXPECT_LE(needed.width(), room.width())
                << NameOf(window) << "/" << NameOf(label) << " \"" << label->text().toStdString()
                << "\" is cut off";
            EXPECT_LE(needed.height(), room.height()) << NameOf(window) << "/" << NameOf(label);
            if (label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()) &&
                label->alignment().testFlag(Qt::AlignLeft)) {
                EXPECT_LE(DrawnWidth(label), room.width())
                    << NameOf(window) << "/" << NameOf(label) << " \""
                    << label->text().toStdString() << "\" is cut off as drawn";
            }
        }
        // A greyed-out caption (a control that cannot be used now) is meant to read fainter.
        const QPalette& p = label->palette();
        if (label->isEnabled()) {
            EXPECT_GE(Contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)), 4.5)
                << NameOf(label);
        }
        EXPECT_TRUE(label->styleSheet().isEmpty()) << NameOf(label) << " fixes its own colours";
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty()) {
            continue;
        }
        // A check box's hint is exactly its box and text; a push button's also holds the
        // style's least width, so only its text and margins are counted.
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        const int needed =
            qobject_cast<QPushButton*>(button) != nullptr
                ? std::min(button->sizeHint().width(), button->fontMetrics().horizontalAdvance(
                                                           WithoutAccessMark(button->text())) +
                                                           2 * margin)
                : button->sizeHint().width();
        EXPECT_GE(button->width(), needed) << NameOf(window) << "/" << NameOf(button) << " \""
                                           << button->text().toStdString() << "\" is cut off";
        EXPECT_GE(button->height(), button->fontMetrics().height()) << NameOf(button);
        const QPalette& p = button->palette();
        EXPECT_GE(Contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button)), 4.5)
            << NameOf(button);
    }
    // A hint shown in an empty edit (also an editable list's) is a caption too.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (!edit->isVisibleTo(window) || !edit->text().isEmpty() ||
            edit->placeholderText().isEmpty()) {
            continue;
        }
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? 1 : 0;
        const QRect room =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // QLineEdit keeps two pixels free on either side of its text.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + 4, room.width())
            << NameOf(window) << "/" << NameOf(edit) << " \""
            << edit->placeholderText().toStdString() << "\" is cut off";
    }
    for (QComboBox* list : window->findChildren<QComboBox*>()) {
        if (list->isVisibleTo(window)) {
            EXPECT_GE(list->width(), list->minimumSizeHint().width()) << NameOf(list);
        }
    }
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            const int text =
                tabs->fontMetrics().horizontalAdvance(WithoutAccessMark(tabs->tabText(i)));
            EXPECT_GT(tabs->tabRect(i).width(), text)
                << NameOf(window) << " tab " << tabs->tabText(i).toStdString();
        }
    }
}

// Does nothing unless the folder variable is set, so an ordinary run writes no files. Once it is
// set, an image that cannot be saved fails the test.
void SaveScreenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const QString language = qEnvironmentVariable("KORVANE_TEST_LANGUAGE");
    // With folder "shots", name "main", scale 2 and language "de" this gives
    // "shots/main-dark-x2-de.png"; without a language the last part is left out. Scale and
    // language are in the name so that the runs do not overwrite each other's images.
    const QString file = QStringLiteral("%1/%2-dark-x%3%4.png")
                             .arg(folder, name, scale, language.isEmpty() ? "" : "-" + language);
    EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
}

// The order matters: the window must be exposed and its pending layout events handled before
// widths mean anything. Calling it again for a window already on screen is fine, as show() then
// changes nothing. A failed wait leaves only this function, before anything is measured or saved.
void ShowAndCheck(QWidget* window, const QString& name) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
    ExpectReadableAndWhole(window);
    SaveScreenshot(window, name);
}

// Fixture that puts the whole application under the dark palette for one test. The windows are
// locals of the test bodies, so they are gone before TearDown runs and before the settings and
// client given to them are destroyed.
class ThemeScaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
        const QString language = qEnvironmentVariable("KORVANE_TEST_LANGUAGE");
        if (!language.isEmpty()) {
            // The call has to report the requested language itself. A failed ASSERT in SetUp keeps
            // the test body from running, so English captions are not checked under a German run.
            ASSERT_EQ(
                InstallTranslations({language}, {QStringLiteral(KORVANE_BUILD_TRANSLATIONS_DIR)}),
                language);
        }
        // The palette belongs to the application and would carry over into later tests, so the old
        // one is kept for TearDown. The new one is set before any window is built.
        saved = QApplication::palette();
        QApplication::setPalette(DarkPalette());
        settings.SetDefaults();
        settings.udpClient = UdpClientConf();
        settings.udpClient.address = "127.0.0.1";
    }
    void TearDown() override {
        QApplication::setPalette(saved);
        // Last, because windows made by the tests refer to this instance; by now they have been
        // destroyed.
        CLog::DestroyInstance();
    }

    QPalette saved;
    Settings settings;
    UdpClient client;
    TempDir dir;
};

TEST_F(ThemeScaleTest, MainWindowAtItsSmallestSize) {
    TfrmMain window(settings, *CLog::Instance(), client, dir.File("korvane.json"),
                    dir.File("korvane.log"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(window.minimumSize());
    // The window system may apply a new size later, so the test waits until it has taken effect.
    // Otherwise the captions could be measured at the larger size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == window.minimumSize(); }));
    // Gives the main window a status text to be measured along with the other captions at the
    // smallest size.
    window.ShowStatusMessage(StatusMessage("Sent %1 byte(s)", "266"));
    ShowAndCheck(&window, QStringLiteral("main"));
}

TEST_F(ThemeScaleTest, SettingsDialogEveryPage) {
    TfrmSettings dialog;
    dialog.editedSettings = &settings;
    auto* pages = dialog.findChild<QTabWidget*>("pages");
    ShowAndCheck(&dialog, QStringLiteral("settings-general"));
    pages->setCurrentIndex(1);
    ShowAndCheck(&dialog, QStringLiteral("settings-logging"));
    pages->setCurrentIndex(2);
    ShowAndCheck(&dialog, QStringLiteral("settings-network"));
    pages->setCurrentIndex(3);
    ShowAndCheck(&dialog, QStringLiteral("settings-stamps"));
    dialog.hide();
}

TEST_F(ThemeScaleTest, AboutDialog) {
    TfrmAbout dialog(QStringLiteral("0.0.2.0"));
    dialog.ShowFileLocations(QStringLiteral("/home/user/.config/korvane/korvane.json"),
                             QStringLiteral("/home/user/.local/state/korvane/korvane.log"));
    auto* link = dialog.findChild<QLabel*>("lblInfo2");
    // The link is drawn in the palette's link colour, which reads on the dark window.
    EXPECT_GE(
        Contrast(link->palette().color(QPalette::Link), link->palette().color(QPalette::Window)),
        4.5);
    ShowAndCheck(&dialog, QStringLiteral("about"));
    // The rendered link uses that colour: some pixel of the label has it.
    const QImage image = link->grab().toImage();
    const QRgb linkColour = link->palette().color(QPalette::Link).rgb();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x) {
            // Smoothed letter edges are blends of two colours, so one pixel of the exact colour is
            // enough, and both loops stop at it.
            found = image.pixel(x, y) == linkColour;
        }
    }
    EXPECT_TRUE(found) << "no pixel in the link colour";
    dialog.hide();
}

TEST_F(ThemeScaleTest, LogWindowWithTexts) {
    TfrmLog window(*CLog::Instance(), settings, dir.File("korvane.log"));
    window.Connect();
    for (int i = 0; i < 12; ++i) {
        // Entries 0, 3, 6 and 9 are the short text and the other eight the long one, so the window
        // holds lines of both lengths.
        CLog::Instance()->Print("%s", i % 3 == 0 ? "Application started"
                                                 : "UDP client: Failed to bind to 192.0.2.1 "
                                                   "address");
    }
    // Called by hand after the last Print, so the check does not depend on when a timer fires.
    window.tmrUpdateTimer();
    ShowAndCheck(&window, QStringLiteral("log"));
    window.hide();
}

// A run in rate mode that a payload too large ended, with every figure shown: its plot in the
// dark palette's colours.
TEST_F(ThemeScaleTest, StatisticsWindowAfterARun) {
    RunStatistics statistics;
    const RunStatistics::Clock::time_point t0 =
        RunStatistics::Clock::now() - std::chrono::seconds(45);
    statistics.Start(t0, 2000);
    for (int i = 0; i < 4 * 40; ++i) {
        const std::uint64_t count = 480 + static_cast<std::uint64_t>((i * 37) % 60);
        statistics.Record(t0 + std::chrono::milliseconds(250 * i + 10), count, count * 266,
                          i == 90 ? 12 : 0, 28);
    }
    statistics.NoteSequences(0, 79000);
    statistics.NoteSequences(79001, 79123);
    statistics.AddBehind(17);
    statistics.Stop(t0 + std::chrono::seconds(40),
                    RunStatistics::Failure{StatusMessage("Cannot send %1 bytes to %2: %3", "70000",
                                                         "127.0.0.1:4242", "Message too long"),
                                           EMSGSIZE});
    TfrmStatistics window(statistics, {QStringLiteral(KORVANE_PLOT_MODULE_FILE)});
    ShowAndCheck(&window, QStringLiteral("statistics"));
    ASSERT_TRUE(window.PlotLoaded()) << window.PlotMissingReason().toStdString();
    auto* plot = window.findChild<QWidget*>("plotView");
    ASSERT_NE(plot, nullptr);
    const QImage image = plot->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), DarkPalette().color(QPalette::Base))
        << "the plot's background is not the palette's";
    window.hide();
}

} // namespace
