// The program in the desktop's language: which language the environment asks for, where the
// compiled translations are found, and every text of the windows in German when German is
// asked for (names, numbers and addresses aside), English byte for byte otherwise.
#include "FormAbout.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "FormStatistics.h"
#include "LogUnit.h"
#include "Translations.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "stats/RunStatistics.h"
#include "status/StatusMessage.h"
#include "support/ModalDriver.h"
#include "support/TempDir.h"
#include "udp/UdpClient.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The build passes this folder in as a string literal, which QStringLiteral needs. It has to hold
// korvane_de.qm before the tests run; TranslationFoldersTest asserts that and copies the file from
// here.
const QString kBuildTranslations = QStringLiteral(KORVANE_BUILD_TRANSLATIONS_DIR);

// Sets the locale variables for one test and puts back what was there.
class Environment final {
  public:
    // Variables missing from `values` are unset, not left alone, so a case sees the same
    // environment on a German desktop as in a bare container. A value of "" is set as an empty
    // variable, which is a different case from an unset one.
    explicit Environment(const std::map<std::string, std::string>& values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                          : std::nullopt;
            const auto value = values.find(name);
            if (value != values.end()) {
                qputenv(name, QByteArray::fromStdString(value->second));
            } else {
                qunsetenv(name);
            }
        }
    }
    // Runs when the object leaves scope, also after a failed assertion, so a changed locale does
    // not reach the tests that follow in the same process.
    ~Environment() {
        for (const auto& [name, value] : saved) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }

  private:
    // The earlier value by variable name; nullopt marks one that was not set, so that the
    // destructor unsets it again instead of leaving it behind empty.
    std::map<std::string, std::optional<QByteArray>> saved;
};

// `languages` is what is expected, in order of preference; an empty list means English.
struct LanguagesCase {
    std::map<std::string, std::string> environment;
    QStringList languages;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LanguagesCase. Without it a failing case is printed as raw bytes.
void PrintTo(const LanguagesCase& c, std::ostream* out) {
    for (const auto& [name, value] : c.environment) {
        *out << name << "=" << value << " ";
    }
}

class DesktopLanguagesTest : public ::testing::TestWithParam<LanguagesCase> {};

TEST_P(DesktopLanguagesTest, ReadsTheLocaleVariables) {
    // The object needs its name: an unnamed temporary would put the old variables back before
    // DesktopLanguages() reads them.
    const Environment environment(GetParam().environment);
    EXPECT_EQ(DesktopLanguages(), GetParam().languages);
}

// The cases fix the order of precedence. LANGUAGE is a list split at colons with empty entries
// dropped, so "de::en" gives de, en, and it goes before the locale's own name. Without it, or with
// it empty, the locale comes from LC_ALL, then LC_MESSAGES, then LANG: LC_ALL=de_CH.UTF-8 wins
// over LC_MESSAGES=fr_FR.UTF-8. Names are handed on whole, region and encoding included.
INSTANTIATE_TEST_SUITE_P(
    Environments, DesktopLanguagesTest,
    ::testing::Values(
        LanguagesCase{{{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}},
        LanguagesCase{{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:de"}}, {"fr", "de"}},
        LanguagesCase{{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de::en"}}, {"de", "en"}},
        LanguagesCase{{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_AT.UTF-8"}}, {"de_AT.UTF-8"}},
        LanguagesCase{{{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "de_CH.UTF-8"}}, {"de_CH.UTF-8"}},
        LanguagesCase{{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", ""}}, {"de_DE.UTF-8"}},
        // LC_ALL=C is a script asking for English, whatever else is set; a default C locale
        // (no LANG, or C.UTF-8 as in containers) still lets LANGUAGE choose.
        LanguagesCase{{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}}, {}},
        LanguagesCase{{{"LC_ALL", "POSIX"}, {"LANGUAGE", "de"}}, {}},
        LanguagesCase{{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {"de"}},
        LanguagesCase{{{"LANGUAGE", "de"}}, {"de"}}, LanguagesCase{{{"LANG", "C.UTF-8"}}, {}},
        LanguagesCase{{{"LANG", "POSIX"}}, {}}, LanguagesCase{{}, {}}));

// `installed` is the code that InstallTranslations returns, empty when the texts stay English. The
// two captions are UTF-8 and are compared through QString::fromUtf8.
struct InstallCase {
    QStringList languages;
    QString installed;
    const char* apply;  // the settings dialog's Apply button then
    const char* cancel; // Qt's own Cancel button then
};

void PrintTo(const InstallCase& c, std::ostream* out) {
    *out << c.languages.join(QLatin1Char(':')).toStdString();
}

class InstallTranslationsTest : public ::testing::TestWithParam<InstallCase> {
  protected:
    // Translators belong to the application, not to a window, so without this call the last case's
    // German would still be in force in the next test.
    void TearDown() override { InstallTranslations({}, {}); }
};

TEST_P(InstallTranslationsTest, TakesTheFirstLanguageThatHasATranslation) {
    EXPECT_EQ(InstallTranslations(GetParam().languages, {kBuildTranslations}),
              GetParam().installed);
    // Built after the translation is installed, so the dialog takes its captions in the new
    // language from the start and need not react to a change of language.
    TfrmSettings dialog;
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnApply")->text(),
              QString::fromUtf8(GetParam().apply));
    // This caption comes from Qt's translation, not the program's. Checking it beside btnApply
    // shows that both switch together and that a dialog does not end up half German, half English.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(),
              QString::fromUtf8(GetParam().cancel));
}

// Region, encoding and modifier are ignored in the match: de_AT@euro finds "de". Languages without
// a translation are passed over, so pt_BR, fr, de ends at "de". English and C need none and end
// the search: en_GB, de stays English although German comes later in the list.
INSTANTIATE_TEST_SUITE_P(
    Languages, InstallTranslationsTest,
    ::testing::Values(InstallCase{{"de_DE.UTF-8"}, "de", "&Übernehmen", "Abbrechen"},
                      InstallCase{{"de_AT@euro"}, "de", "&Übernehmen", "Abbrechen"},
                      InstallCase{{"pt_BR", "fr", "de"}, "de", "&Übernehmen", "Abbrechen"},
                      InstallCase{{"en_GB", "de"}, "", "&Apply", "Cancel"},
                      InstallCase{{"C", "de"}, "", "&Apply", "Cancel"},
                      InstallCase{{"fr_FR.UTF-8"}, "", "&Apply", "Cancel"},
                      InstallCase{{}, "", "&Apply", "Cancel"}));

TEST(TranslationFoldersTest, FoundBesideTheExecutableAndUnderTheInstallPrefix) {
    const QString built = QDir(kBuildTranslations).filePath(QStringLiteral("korvane_de.qm"));
    ASSERT_TRUE(QFile::exists(built)) << built.toStdString();
    // Both layouts are looked up from the same executable folder, root/bin: the first lies
    // directly in it, the second is reached through the prefix above it.
    for (const char* place : {"bin/translations", "share/korvane/translations"}) {
        // A new prefix for each round, so the file exists in one place only and the second layout
        // cannot pass thanks to the copy made for the first.
        TempDir prefix;
        const QString root = QString::fromStdString(prefix.Path().string());
        ASSERT_TRUE(QDir(root).mkpath(QLatin1String(place)));
        ASSERT_TRUE(QFile::copy(built, root + "/" + place + "/korvane_de.qm"));
        EXPECT_EQ(InstallTranslations({"de"}, TranslationFolders(root + "/bin")), "de") << place;
    }
    // With no korvane_de.qm to be found the result is empty, although German was asked for.
    TempDir empty;
    EXPECT_EQ(InstallTranslations(
                  {"de"}, TranslationFolders(QString::fromStdString(empty.Path().string()))),
              "");
    // A plain TEST has no fixture to clean up after it, so the German installed in the loop is
    // taken out here.
    InstallTranslations({}, {});
}

// One shown text: where it is (object path and what of it) and the text.
using Texts = std::map<std::string, QString>;

// Walks from the object up to `top`, putting each name in front, and leaves `top` itself out: a
// button "b" in an unnamed QWidget gives "/QWidget/b", and `top` gives "". With a null `top` the
// walk goes on to the outermost parent. Object names and class names are not translated, so the
// path is the same in both languages and can serve as the key.
std::string PathOf(const QObject* object, const QObject* top) {
    std::string path;
    for (const QObject* o = object; o != nullptr && o != top; o = o->parent()) {
        const QString name = o->objectName().isEmpty()
                                 ? QString::fromLatin1(o->metaObject()->className())
                                 : o->objectName();
        path = "/" + name.toStdString() + path;
    }
    return path;
}

// Empty texts are dropped. A text that is present in one language and empty in the other therefore
// shows up in ExpectGerman as a missing place.
void Add(Texts& texts, const std::string& where, const QString& text) {
    if (!text.isEmpty()) {
        // Several unnamed objects of one class under one parent: number them.
        std::string key = where;
        // The first keeps the plain key, the next get "#2", "#3" and so on. The numbers match
        // between the languages only because both runs walk the same widgets in the same order.
        for (int i = 2; texts.count(key) != 0; ++i) {
            key = where + "#" + std::to_string(i);
        }
        texts[key] = text;
    }
}

void AddCommon(Texts& texts, const std::string& at, const QWidget* w) {
    Add(texts, at + ".toolTip", w->toolTip());
    Add(texts, at + ".statusTip", w->statusTip());
    Add(texts, at + ".whatsThis", w->whatsThis());
    Add(texts, at + ".accessibleName", w->accessibleName());
    Add(texts, at + ".accessibleDescription", w->accessibleDescription());
}

void AddAction(Texts& texts, const std::string& at, const QAction* action) {
    Add(texts, at + ".text", action->text());
    // A QAction without a tool tip of its own answers with one made from its text, "E&xit"
    // becoming "Exit". Storing that would only check the same text twice.
    if (action->toolTip() != QString(action->text()).remove(QLatin1Char('&'))) {
        Add(texts, at + ".toolTip", action->toolTip());
    }
    Add(texts, at + ".statusTip", action->statusTip());
}

// Every text `window` can show: captions, list entries, tab titles, menu items, tooltips and what
// a screen reader says. The log's own lines are logged texts, not the window's; Qt's file dialog
// is looked at by FileDialogTexts.
Texts WindowTexts(QWidget* window) {
    Texts texts;
    Add(texts, "/.windowTitle", window->windowTitle());
    AddCommon(texts, "/", window);
    // The search is recursive and takes hidden widgets too, so the pages of a tab widget that are
    // not in front are covered without turning to them.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Leaves out the file dialog, everything inside it, and the direct children of a text
        // edit, such as its viewport, which are Qt's inner parts.
        if (qobject_cast<QFileDialog*>(w) != nullptr ||
            qobject_cast<QFileDialog*>(w->window()) != nullptr ||
            qobject_cast<QTextEdit*>(w->parentWidget()) != nullptr) {
            continue;
        }
        const std::string at = PathOf(w, window);
        AddCommon(texts, at, w);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            Add(texts, at + ".text", label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            Add(texts, at + ".text", button->text());
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            // The index becomes part of the key, and SameInEveryLanguage relies on it to tell a
            // list's first entry from the rest.
            for (int i = 0; i < list->count(); ++i) {
                Add(texts, at + ".item" + std::to_string(i), list->itemText(i));
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            Add(texts, at + ".placeholderText", edit->placeholderText());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                Add(texts, at + ".tab" + std::to_string(i), tabs->tabText(i));
                Add(texts, at + ".tabToolTip" + std::to_string(i), tabs->tabToolTip(i));
            }
        }
    }
    // Actions are not widgets, so they need a pass of their own. Menu titles arrive here as well,
    // since a QMenu's title is the text of its menu action.
    for (QAction* action : window->findChildren<QAction*>()) {
        if (qobject_cast<QFileDialog*>(action->parent()) == nullptr) {
            AddAction(texts, PathOf(action, window), action);
        }
    }
    return texts;
}

// What Qt's file dialog shows of its own (title, field labels, buttons, tool tips) and the
// filters the window gives it; not the folders and files it lists.
Texts FileDialogTexts(QFileDialog* dialog) {
    Texts texts;
    Add(texts, "/.windowTitle", dialog->windowTitle());
    const QStringList filters = dialog->nameFilters();
    for (int i = 0; i < filters.size(); ++i) {
        Add(texts, "/.filter" + std::to_string(i), filters[i]);
    }
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const std::string at = PathOf(w, dialog);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            Add(texts, at + ".text", label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            Add(texts, at + ".text", button->text());
            Add(texts, at + ".toolTip", button->toolTip());
        }
    }
    return texts;
}

// A number, or a number with its unit ("0 B", "2.13 / 2.35 Mbit/s", "/s").
bool IsNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[-+\\d.,:/ ]*(B|ms|s|[kMGT]?bit/s)?$"));
    return number.match(text).hasMatch();
}

// Names, numbers, addresses and paths read the same in every language; so do the few words
// German shares with English.
const std::set<std::string> kSameInEveryLanguage = {
    "ProductName", "lblVersion", "lblBuildTimestamp", "lblInfo2", "lblSettingsFile", "lblLogFile"};
const std::set<QString> kSameInGerman = {QStringLiteral("Korvane"), QStringLiteral("Version"),
                                         QStringLiteral("OK"),      QStringLiteral("Name"),
                                         QStringLiteral("&Port"),   QStringLiteral("Port"),
                                         QStringLiteral("ms"),      QStringLiteral("&Limit")};

// `where` is a key as WindowTexts builds it. Entry 0 of the interface list is still compared;
// ".item10" does not contain ".item0", so it counts as one of the host's interfaces.
bool SameInEveryLanguage(const std::string& where) {
    // This host's interfaces, after the list's first entry.
    if (where.find("/cmbMulticastInterface.item") != std::string::npos &&
        where.find(".item0") == std::string::npos) {
        return true;
    }
    for (const std::string& name : kSameInEveryLanguage) {
        // The slash and the dot make the whole object name match: "/lblVersion." is found in
        // "/lblVersion.text" but not in "/lblVersionNote.text".
        if (where.find("/" + name + ".") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// `german` shows every text of `english` in another wording, at the same places.
void ExpectGerman(const Texts& english, const Texts& german, const std::string& window) {
    // Without this a window whose texts were not collected at all would pass, as both loops would
    // have nothing to look at.
    ASSERT_FALSE(english.empty()) << window;
    for (const auto& [where, text] : english) {
        const auto other = german.find(where);
        if (other == german.end()) {
            // Adds a failure and goes on, so one run lists every gap of a window instead of the
            // first.
            ADD_FAILURE() << window << where << " \"" << text.toStdString()
                          << "\" has no German counterpart";
            continue;
        }
        if (IsNumber(text) || SameInEveryLanguage(where) || kSameInGerman.count(text) != 0) {
            continue;
        }
        // Asks only that the wording differs; whether the German is right is not checked here.
        EXPECT_NE(other->second, text)
            << window << where << " \"" << text.toStdString() << "\" is not translated";
    }
    // The other direction. Together with the first loop it requires both languages to have exactly
    // the same set of places.
    for (const auto& [where, text] : german) {
        EXPECT_EQ(english.count(where), 1u)
            << window << where << " \"" << text.toStdString() << "\" is shown only in German";
    }
}

// The access letter of a caption ("A&pply" is P), or a null character.
QChar AccessLetter(const QString& caption) {
    // Stops one short of the end, since an ampersand in last place has no letter after it. "&&"
    // stands for a plain ampersand and both are skipped: "R&&D &x" gives X, not D. The upper case
    // makes "&p" and "&P" count as the same key.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                return caption[i + 1].toUpper();
            }
            ++i;
        }
    }
    return {};
}

// No two controls the user can see at once answer to the same Alt+letter: the menu bar's menus,
// the tabs, the buttons and the labels that lead to a control.
void ExpectDistinctAccessLetters(QWidget* window) {
    std::map<QChar, std::string> taken;
    const auto take = [&](const QString& caption, const std::string& where) {
        const QChar letter = AccessLetter(caption);
        if (letter.isNull()) {
            return;
        }
        // emplace leaves an existing entry alone, so on a clash `at` still points to the first
        // owner of the letter and the message can name both.
        const auto [at, fresh] = taken.emplace(letter, where);
        EXPECT_TRUE(fresh) << PathOf(window, nullptr) << ": Alt+" << QString(letter).toStdString()
                           << " is both " << at->second << " and " << where;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo leaves out the controls on tab pages that are not in front, which may reuse
        // a letter. Menus are skipped because the letters of their entries count only while the
        // menu is open; their titles are taken from the menu bar below.
        if (!w->isVisibleTo(window) || qobject_cast<QMenu*>(w) != nullptr) {
            continue;
        }
        const std::string where = PathOf(w, window);
        // A label's letter works only when the label has a buddy to pass the focus to.
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy()) {
            take(label->text(), where);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            take(button->text(), where);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                take(tabs->tabText(i), where + " tab " + std::to_string(i));
            }
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* menu : bar->actions()) {
                take(menu->text(), where + " " + menu->text().toStdString());
            }
        }
    }
}

// Builds a window, shows it and takes its texts, once in English and once in German.
class GermanWindowsTest : public ::testing::Test {
  protected:
    // Runs after the windows built in the test bodies are gone, so none of them still holds the
    // log when it is destroyed.
    void TearDown() override {
        InstallTranslations({}, {});
        CLog::DestroyInstance();
    }
    // Calls `textsOf` twice, in English first and then in German. It has to build its window anew
    // in each call, because the language is switched between the calls, and has to come to the
    // same state both times, or the places will not match.
    template <class Build> void Compare(const std::string& name, Build&& textsOf) {
        ASSERT_EQ(InstallTranslations({}, {}), "");
        const Texts english = textsOf();
        ASSERT_EQ(InstallTranslations({QStringLiteral("de")}, {kBuildTranslations}), "de");
        const Texts german = textsOf();
        ExpectGerman(english, german, name);
    }
    // The window must be on its final page when this is called: the check of the access letters
    // sees only the page in front, while WindowTexts reads them all.
    static Texts Shown(QWidget* window) {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        ExpectDistinctAccessLetters(window);
        Texts texts = WindowTexts(window);
        window->hide();
        return texts;
    }

    // Shared by the English and the German run, so a change that the first makes to them is there
    // in the second. The paths made from `dir` are the same in both.
    Settings settings;
    UdpClient client;
    TempDir dir;
};

// The menus, the panel and a status line as the core sends it.
TEST_F(GermanWindowsTest, MainWindowWithItsPanelAndStatusLine) {
    Compare("frmMain", [&] {
        TfrmMain window(settings, *CLog::Instance(), client, dir.File("korvane.json"),
                        dir.File("korvane.log"));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        ExpectDistinctAccessLetters(&window);
        // Handed over directly, so the status line has a text with an argument without a datagram
        // being sent.
        window.ShowStatusMessage(StatusMessage("Sent %1 byte(s)", "266"));
        Texts texts = WindowTexts(&window);
        window.hide();
        return texts;
    });
}

// A send that fails tells why in the error box: a datagram larger than any datagram can be, to
// this host.
TEST_F(GermanWindowsTest, TheSendErrorBox) {
    Compare("send error box", [&] {
        TfrmMain window(settings, *CLog::Instance(), client, dir.File("korvane.json"),
                        dir.File("korvane.log"));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit*>("edAddress")->setText(QStringLiteral("127.0.0.1"));
        // Two hex characters make one byte, so this is 65508 bytes. IPv4 allows 65535 for the
        // whole packet, less 20 for the IP header and 8 for the UDP header: 65507, one byte too
        // few.
        window.findChild<QPlainTextEdit*>("memo")->setPlainText(QString(2 * 65508, u'a'));
        QTest::mouseClick(window.findChild<QPushButton*>("btnSend"), Qt::LeftButton);
        Texts texts;
        QMessageBox* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Set afresh on each poll. The loop below also finds a visible box named "errorBox"
            // that is not the active modal widget.
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("errorBox") && w->isVisible()) {
                    box = qobject_cast<QMessageBox*>(w);
                }
            }
            return box != nullptr;
        }));
        // The ASSERT macros return without a value and cannot be used in a lambda that returns
        // Texts, hence EXPECT and this check before the pointer is used.
        if (box != nullptr) {
            Add(texts, "/.text", box->text());
            for (QAbstractButton* button : box->buttons()) {
                // All buttons are added under one key; Add numbers them from the second on.
                Add(texts, "/button.text", button->text());
            }
            box->accept();
            EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }));
        }
        window.hide();
        return texts;
    });
}

// Without its plot module the statistics window says why, in the desktop's language too.
TEST_F(GermanWindowsTest, TheStatisticsWindowWithoutItsPlotSaysWhyInGerman) {
    RunStatistics statistics;
    ASSERT_EQ(InstallTranslations({QStringLiteral("de")}, {kBuildTranslations}), "de");
    const QString missing = QString::fromStdString(dir.File("missing-plot.so"));
    TfrmStatistics window(statistics, {missing});
    Shown(&window);
    const QString why = window.findChild<QLabel*>("lblPlotMissing")->text();
    EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    EXPECT_FALSE(why.contains(QLatin1String("no plot module"))) << why.toStdString();
}

TEST_F(GermanWindowsTest, SettingsDialog) {
    Compare("frmSettings", [&] {
        TfrmSettings dialog;
        // Points into the fixture, which outlives the dialog, and is set before the dialog is
        // first shown.
        dialog.editedSettings = &settings;
        auto* pages = dialog.findChild<QTabWidget*>("pages");
        // The result of Shown is dropped: these rounds are for the access letters, which can be
        // checked only on the page in front. Page 0 comes last and its call returns the texts of
        // all pages.
        for (int page = 1; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            Shown(&dialog);
        }
        pages->setCurrentIndex(0);
        return Shown(&dialog);
    });
}

TEST_F(GermanWindowsTest, AboutDialog) {
    Compare("frmAbout", [&] {
        // Version and paths are fixed, so they read the same in both runs whatever machine the
        // test runs on.
        TfrmAbout dialog(QStringLiteral("0.0.2.0"));
        dialog.ShowFileLocations(QStringLiteral("/home/user/.config/korvane/korvane.json"),
                                 QStringLiteral("/home/user/.local/state/korvane/korvane.log"));
        return Shown(&dialog);
    });
}

TEST_F(GermanWindowsTest, LogWindowWithItsSaveDialog) {
    Compare("frmLog", [&] {
        TfrmLog window(*CLog::Instance(), settings, dir.File("korvane.log"));
        Texts texts = Shown(&window);
        auto* saveDialog = window.findChild<QFileDialog*>("saveDialog");
        EXPECT_NE(saveDialog, nullptr);
        if (saveDialog != nullptr) {
            // WindowTexts passes over file dialogs, so these texts are added separately. The
            // prefix keeps the dialog's "/.windowTitle" from replacing the log window's own.
            for (const auto& [where, text] : FileDialogTexts(saveDialog)) {
                texts["/saveDialog" + where] = text;
            }
        }
        return texts;
    });
}

// The box that tells why the log could not be saved: its sentence in German around the path
// and the system's reason, its button from Qt's own translation.
TEST_F(GermanWindowsTest, TheSaveErrorBox) {
    Compare("save error box", [&] {
        TfrmLog window(*CLog::Instance(), settings, dir.File("korvane.log"));
        // The folders do not exist, so opening the file fails without any change of permissions.
        const QString path = QString::fromStdString(dir.File("no/such/folder/x.log"));
        Texts texts;
        // Set up before SaveToFile, since the box has to be answered while that call is running.
        // If no box appears, `texts` stays empty and ExpectGerman fails on it.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            // text() returns a copy, so the path is cut from the stored text and not from the box.
            Add(texts, "/.text", box->text().remove(path));
            for (QAbstractButton* button : box->buttons()) {
                Add(texts, "/button.text", button->text());
            }
            box->accept();
        });
        window.SaveToFile(path);
        return texts;
    });
}

} // namespace
