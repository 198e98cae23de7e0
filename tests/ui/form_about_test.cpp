/*
 * Checks the About dialog from the outside: its texts, build time, web link, keys, size, file
 * locations and icon. The fixture routes http and https addresses to a catcher, so a test clicks
 * the link and then compares the list of caught addresses. Tests that need the dialog running hand
 * Open a lambda, which acts while the dialog is open and ends by closing it; Open then gives back
 * the dialog's result. The application name, the window icon and the URL handlers belong to the
 * whole process, so each test gets them set before it or cleared after it.
 */
#include "FormAbout.h"

#include "support/ModalDriver.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for the desktop's handler of web addresses, so a click opens nothing real.
class UrlCatcher final : public QObject {
    Q_OBJECT
  public:
    // Keeps arrival order and repeats, so a comparison also shows how many times an address was
    // opened.
    QList<QUrl> opened;
  public slots:
    // QDesktopServices finds this slot by the text "open" given in SetUp; after a rename the code
    // would still compile, but no address would arrive.
    void open(const QUrl& url) { opened << url; }
};

class FormAboutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before each test, ahead of any dialog, because one test renames the application and
        // others expect "Korvane".
        QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
        // A handler covers a single scheme, so http and https are registered separately.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    }
    // The catcher is a member of the fixture and goes right after this, so the handlers are
    // removed while it still exists.
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // The icon test sets an application-wide icon and also expects none at its start, so it
        // must not outlast a test.
        QApplication::setWindowIcon(QIcon());
    }
    // Looks a label up by object name. ASSERT macros need a void function, so a missing label is
    // reported with EXPECT_NE and its name.
    static QLabel* Label(TfrmAbout& dialog, const char* name) {
        auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label;
    }
    static int Open(TfrmAbout& dialog, const std::function<void()>& whileOpen) {
        return ExecWith(dialog, whileOpen);
    }

    // Taken from the build's macro, so the tests follow the configured address.
    static QString Address() { return QStringLiteral(KORVANE_WEB_ADDRESS); }

    UrlCatcher catcher;
};

TEST_F(FormAboutTest, ShowsItsFixedTexts) {
    TfrmAbout dialog;
    EXPECT_EQ(dialog.windowTitle(), "About");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(Label(dialog, "ProductName")->text(), "Korvane");
    EXPECT_TRUE(Label(dialog, "ProductName")->font().bold());
    EXPECT_EQ(Label(dialog, "Version")->text(), "Version");
    EXPECT_EQ(Label(dialog, "lblBuilt")->text(), "Built");
    EXPECT_TRUE(Label(dialog, "Copyright")->text().startsWith("Copyright (c) "));
    EXPECT_EQ(Label(dialog, "lblInfo1")->text(), "Visit");
    EXPECT_EQ(Label(dialog, "lblInfo3")->text(), "for updates and documentation.");
    EXPECT_EQ(Label(dialog, "lblInfo2")->text(),
              QStringLiteral("<a href=\"%1\">%1</a>").arg(Address()));
    EXPECT_TRUE(QUrl(Address()).isValid());
    EXPECT_EQ(dialog.findChild<QPushButton*>("OKButton")->text(), "OK");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("OKButton")->isDefault());
}

TEST_F(FormAboutTest, TextsAreFixedAtConstruction) {
    TfrmAbout dialog;
    const QString stamp = Label(dialog, "lblBuildTimestamp")->text();
    // The day has one or two digits and no padding: "Jan 3 2025, 07:05:09" matches, while "Jan  3
    // 2025" with two spaces does not.
    EXPECT_TRUE(QRegularExpression(R"(^[A-Z][a-z]{2} [1-9]\d? \d{4}, \d\d:\d\d:\d\d$)")
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
    // Renamed after construction and opened twice: a dialog that read the name again on opening
    // would show "Renamed".
    QCoreApplication::setApplicationName(QStringLiteral("Renamed"));
    for (int i = 0; i < 2; ++i) {
        Open(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        EXPECT_EQ(Label(dialog, "ProductName")->text(), "Korvane");
        EXPECT_EQ(Label(dialog, "lblBuildTimestamp")->text(), stamp);
    }
}

TEST_F(FormAboutTest, BuildTimestampDropsTheDayPadding) {
    EXPECT_EQ(TfrmAbout::BuildTimestampText("Oct 30 2024", "17:55:03"), "Oct 30 2024, 17:55:03");
    // The compiler's date pads a one-digit day with a space, so "Jan  3" must come out as "Jan 3".
    EXPECT_EQ(TfrmAbout::BuildTimestampText("Jan  3 2025", "07:05:09"), "Jan 3 2025, 07:05:09");
}

// The test program carries no version record: the label stays empty, the dialog works.
TEST_F(FormAboutTest, AProgramWithoutVersionShowsAnEmptyVersion) {
    TfrmAbout dialog;
    EXPECT_EQ(Label(dialog, "lblVersion")->text(), "");
    const int result = Open(dialog, [&] {
        QTest::mouseClick(dialog.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(FormAboutTest, EnterAndEscapeClose) {
    TfrmAbout dialog;
    EXPECT_EQ(Open(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Return); }), QDialog::Accepted);
    EXPECT_EQ(Open(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), QDialog::Rejected);
}

TEST_F(FormAboutTest, TheLinkOpensItsAddressAndTheDialogStays) {
    TfrmAbout dialog;
    QLabel* link = Label(dialog, "lblInfo2");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->styleSheet().isEmpty()) << "the link takes its colour from the palette";
    bool stayed = false;
    Open(dialog, [&] {
        // The label may be wider than its text, so the click aims at half the text's width, not
        // the label's.
        const QPoint inText(link->fontMetrics().horizontalAdvance(Address()) / 2,
                            link->height() / 2);
        QTest::mouseClick(link, Qt::LeftButton, {}, inText);
        // Read before accept(), which hides the dialog.
        stayed = dialog.isVisible();
        dialog.accept();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(Address())});
}

// Without a mouse: the dialog opens on OK, Tab goes back to the link, Enter and Space open it
// and leave the dialog open, Tab goes on to OK and Enter closes.
TEST_F(FormAboutTest, TheLinkIsReachedAndOpenedWithTheKeyboard) {
    TfrmAbout dialog;
    QLabel* link = Label(dialog, "lblInfo2");
    auto* ok = dialog.findChild<QPushButton*>("OKButton");
    bool linkFocused = false;
    bool stayed = false;
    const int result = Open(dialog, [&] {
        // Focus and Tab handling depend on the dialog being the active window.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(dialog.focusWidget(), ok) << "Enter at once means OK";
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        linkFocused = dialog.focusWidget() == link;
        QTest::keyClick(link, Qt::Key_Return);
        QTest::keyClick(link, Qt::Key_Space);
        stayed = dialog.isVisible();
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), ok);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    EXPECT_TRUE(linkFocused);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, QDialog::Accepted);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // Two entries are expected, one for Enter and one for Space.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(Address()), QUrl(Address())}));
}

TEST_F(FormAboutTest, IsNotResizable) {
    TfrmAbout dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_GE(dialog.width(), 298);
}

TEST_F(FormAboutTest, TellsWhereTheFilesAreWhenTold) {
    TfrmAbout dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A child of a hidden window also counts as not visible, so this means something only while
    // the dialog is shown.
    EXPECT_FALSE(Label(dialog, "lblSettingsFile")->isVisible());
    dialog.hide();

    const QString settings = QStringLiteral("/home/ann/.config/korvane/korvane.json");
    dialog.ShowFileLocations(settings,
                             QStringLiteral("/home/ann/.local/state/korvane/korvane.log"));
    Open(dialog, [&] {
        EXPECT_EQ(Label(dialog, "lblSettings")->text(), "Settings");
        EXPECT_EQ(Label(dialog, "lblSettingsFile")->text(), settings);
        EXPECT_EQ(Label(dialog, "lblLog")->text(), "Log file");
        // The whole path is shown, and the dialog's own keys still reach it.
        EXPECT_TRUE(Label(dialog, "lblSettingsFile")->isVisible());
        // A label narrower than its size hint would cut the path off.
        EXPECT_GE(Label(dialog, "lblLogFile")->width(),
                  Label(dialog, "lblLogFile")->sizeHint().width());
        // The click on the path comes first, to show that Escape still works after it.
        QTest::mouseClick(Label(dialog, "lblSettingsFile"), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

TEST_F(FormAboutTest, ShowsTheProgramIconWhenThereIsOne) {
    {
        TfrmAbout dialog;
        const QPixmap none = Label(dialog, "ProgramIcon")->pixmap();
        EXPECT_TRUE(none.isNull());
    }
    QPixmap icon(48, 48);
    icon.fill(Qt::red);
    // Set before the second dialog is built; the first, built without an icon, is already gone.
    QApplication::setWindowIcon(QIcon(icon));
    TfrmAbout dialog;
    EXPECT_FALSE(Label(dialog, "ProgramIcon")->pixmap().isNull());
}

} // namespace

#include "form_about_test.moc"
