// The designed Windows faces where they are installed, the desktop's own fonts otherwise.
#include "DesktopFonts.h"
#include "FormAbout.h"
#include "FormSettings.h"
#include "FormUdpClient.h"
#include "LogUnit.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "support/FormControls.h"
#include "udp/UdpClient.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

TEST(DesktopFontsTest, AnInstalledFamilyIsUsedAtItsDesignedSize) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    const QFont font = DesignedFont(installed.first().toLatin1().constData(), 13);
    EXPECT_EQ(font.family(), installed.first());
    EXPECT_EQ(font.pointSize(), 13);
    EXPECT_EQ(QFontInfo(font).family(), installed.first()) << "what is drawn is what was asked";
}

// fontconfig would offer a substitute for any name; the desktop's font is used instead, at the
// desktop's size.
TEST(DesktopFontsTest, AMissingFamilyGivesTheDesktopsFontAtItsSize) {
    ASSERT_FALSE(IsFontFamilyInstalled("Korvane Missing Face"));
    EXPECT_EQ(DesignedFont("Korvane Missing Face", 31),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    EXPECT_EQ(DesignedFont("Korvane Missing Face", 31, QFontDatabase::FixedFont),
              QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_TRUE(IsFontFamilyInstalled(QFontDatabase::families().first().toUpper()));
}

TEST(DesktopFontsTest, EveryWindowFollowsTheRule) {
    // The logger goes after the log window, which takes its callback back from it.
    const struct LoggerGoesLast {
        ~LoggerGoesLast() { CLog::DestroyInstance(); }
    } loggerGoesLast;
    Settings settings;
    settings.SetDefaults();
    UdpClient client;
    TfrmUdpClient panel(settings.udpClient, client);
    EXPECT_EQ(panel.font(), DesignedFont("Tahoma", 8));
    EXPECT_EQ(PanelControls(panel).memo->font(),
              DesignedFont("Courier New", 10, QFontDatabase::FixedFont));

    TfrmAbout about;
    EXPECT_EQ(about.font(), DesignedFont("MS Sans Serif", 8));

    TfrmSettings dialog;
    QFont tahoma11(QStringLiteral("Tahoma"));
    tahoma11.setPixelSize(11);
    EXPECT_EQ(dialog.font(), DesignedFont(tahoma11));

    TfrmLog log(*CLog::Instance(), settings, std::string());
    EXPECT_EQ(log.font(), DesignedFont("Tahoma", 8));
    const QFont view = log.findChild<QTextEdit*>("redMain")->font();
    if (IsFontFamilyInstalled("Courier New")) {
        EXPECT_EQ(view.family(), log.font().family()); // the entries carry the face themselves
    } else {
        EXPECT_EQ(view.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        EXPECT_EQ(view.pointSize(),
                  QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSize());
    }
}

} // namespace
