/*
 * Checks the RTF that RtfWriter produces in three ways: as exact strings, through a small parser,
 * and by reading it back with unrtf. The escape cases build a one-run document with DocumentOf and
 * cut the run's text out with BodyOf, so both rely on the same font size. Parse reduces a document
 * to its brace balance and its set of control words, which is enough to show that text or font
 * names did not break out of their place.
 */
#include "log/RtfWriter.h"

#ifndef _WIN32
#include "core/log/UnrtfText.h"
#endif
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

// The size 8 is tied to BodyOf: it is written in half-points, as \fs16, which is the marker
// searched for there.
std::string DocumentOf(const std::string& text) {
    RtfWriter rtf;
    rtf.AddText(text, "Courier New", 0x000000, 8);
    return rtf.Document();
}

// The body of the only run: what follows "\fs16 " up to the run's closing brace.
std::string BodyOf(const std::string& document) {
    const std::string marker = "\\fs16 ";
    const std::size_t start = document.find(marker) + marker.size();
    // Searching from the end finds the run's brace together with the document's, so escaped braces
    // in the text cannot cut the body short.
    const std::size_t end = document.rfind("}}");
    return document.substr(start, end - start);
}

struct EscapeCase {
    const char* text;
    const char* rtf;
};

class RtfEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RtfEscapeTest, WritesTheTextEscaped) {
    EXPECT_EQ(BodyOf(DocumentOf(GetParam().text)), GetParam().rtf);
}

// Worked example for the pair: U+1F600 is 0xD83D 0xDE00, or 55357 and 56832; less 65536 each, that
// gives -10179 and -8704. The bytes ED A0 80 would decode to a lone surrogate, so each is taken by
// itself.
INSTANTIATE_TEST_SUITE_P(
    Texts, RtfEscapeTest,
    ::testing::Values(
        EscapeCase{"plain text 123", "plain text 123"}, EscapeCase{"a\\b{c}d", "a\\\\b\\{c\\}d"},
        EscapeCase{"one\ntwo", "one\\par\ntwo"},
        EscapeCase{"one\r\ntwo\rthree", "one\\par\ntwo\\par\nthree"},
        EscapeCase{"a\tb", "a\\tab b"}, EscapeCase{"bell\x07 del\x7f", "bell\\'07 del\\'7f"},
        // Non-ASCII as \uN with the Windows-1252 byte, or "?", as fallback.
        EscapeCase{"Gr\xc3\xbc\xc3\x9f"
                   "e",
                   "Gr\\u252\\'fc\\u223\\'dfe"},
        EscapeCase{"\xe2\x82\xac", "\\u8364\\'80"}, EscapeCase{"\xe6\x97\xa5", "\\u26085\\'3f"},
        // \uN is signed 16-bit; beyond the BMP as a surrogate pair.
        EscapeCase{"\xef\xbf\xbd", "\\u-3\\'3f"},
        EscapeCase{"\xf0\x9f\x98\x80", "\\u-10179\\'3f\\u-8704\\'3f"},
        // Bytes that are not UTF-8 are taken as Latin-1.
        EscapeCase{"\xff\xc3", "\\u255\\'ff\\u195\\'c3"},
        EscapeCase{"\xed\xa0\x80", "\\u237\\'ed\\u160\\'a0\\u128\\'3f"}));

// Group depth and control words outside the text, as a reader sees them.
struct Structure {
    bool balanced = true;
    std::set<std::string> words;
};

Structure Parse(const std::string& rtf) {
    Structure s;
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // The outermost group may close only at the end, with at most one character after it;
            // a negative depth means a brace closed nothing.
            if (--depth < 0 || (depth == 0 && i + 2 < rtf.size())) {
                s.balanced = false;
            }
        } else if (c == '\\' && i + 1 < rtf.size()) {
            const char next = rtf[i + 1];
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                // Together with the loop's own step this passes \'hh (four characters) or a symbol
                // such as \{ (two), so escaped braces never change the depth.
                i += next == '\'' ? 3 : 1;
                continue;
            }
            std::size_t j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) {
                ++j;
            }
            s.words.insert(rtf.substr(i + 1, j - i - 1));
            i = j - 1;
        }
    }
    s.balanced = s.balanced && depth == 0;
    return s;
}

TEST(RtfWriterTest, NoTextCanInjectGroupsOrControlWords) {
    RtfWriter rtf;
    rtf.AddText("}}{\\rtf1\\ansi{\\fonttbl{\\f0 Evil;}}\\b bold\\par}", "Courier New", 0, 8);
    rtf.AddText("{\\*\\generator x}\\'41\\u65?{", "A;b}{\\f9", 0x123456, 8);
    const Structure s = Parse(rtf.Document());
    EXPECT_TRUE(s.balanced);
    // Words from the hostile strings such as "b" and "generator" are absent here, so they fail the
    // test if they get through unescaped.
    const std::set<std::string> ours = {"rtf", "ansi", "ansicpg",  "deff", "uc",    "fonttbl",
                                        "f",   "fnil", "colortbl", "red",  "green", "blue",
                                        "cf",  "fs",   "u",        "par",  "tab"};
    for (const std::string& word : s.words) {
        EXPECT_TRUE(ours.count(word) == 1) << "unexpected control word \\" << word;
    }
}

TEST(RtfWriterTest, CollectsEachFontAndColourOnce) {
    RtfWriter rtf;
    rtf.AddText("a", "Courier New", 0x000000, 8);
    rtf.AddText("b", "Arial", 0xFF8000, 10);
    rtf.AddText("c", "Courier New", 0xFF8000, 8);
    const std::string doc = rtf.Document();
    EXPECT_EQ(doc.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(doc.find("{\\fonttbl{\\f0\\fnil Courier New;}{\\f1\\fnil Arial;}}"),
              std::string::npos);
    EXPECT_NE(doc.find("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green128\\blue0;}"),
              std::string::npos);
    // Fonts count from 0 but colours from 1, because the empty entry before the first semicolon of
    // the colour table is number 0. The third run reuses \f0 and \cf2.
    EXPECT_NE(doc.find("{\\f0\\cf1\\fs16 a}{\\f1\\cf2\\fs20 b}{\\f0\\cf2\\fs16 c}"),
              std::string::npos);
}

// Read back by Debian's unrtf, a Linux program.
#ifndef _WIN32
TEST(RtfWriterTest, ARealReaderGetsTheTextsBack) {
    const std::vector<std::string> texts = {"Application started",
                                            "Gr\xc3\xbc\xc3\x9f"
                                            "e {x} \\par",
                                            "}{\\rtf1 \\b not bold",
                                            "caf\xc3\xa9 100% {}",
                                            "",
                                            "last"};
    RtfWriter rtf;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The last text gets no line feed; the empty one before it must come back as an empty
        // line.
        rtf.AddText(texts[i] + (i + 1 < texts.size() ? "\n" : ""), "Courier New",
                    i % 2 ? 0xFF0000 : 0x000000, 8);
    }
    TempDir dir;
    const std::string file = dir.File("saved.txt");
    WriteWholeFile(file, rtf.Document());
    // UnrtfLines returns nothing when unrtf cannot be run, so this test needs it installed to
    // pass.
    EXPECT_EQ(UnrtfLines(file), texts);
}
#endif

} // namespace
