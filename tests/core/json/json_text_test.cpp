/*
 * Checks that StyledJsonText matches Json::StyledWriter byte for byte when the strings are valid
 * UTF-8, and that other bytes still come back unchanged from the reader. Document() puts the
 * tested string among fixed settings, and ReadBackData() parses the text and takes it out again.
 * StyledJsonTextWithString, which gets the string separately, is held to the output of
 * StyledJsonText for the same content.
 */
#include "json/JsonText.h"

#include "text/Utf8.h"

#include <json/json.h>

#include <gtest/gtest.h>

namespace {

Json::Value Document(const std::string& data) {
    Json::Value root;
    root["frmMain"]["AppWidth"] = 400;
    root["udpClient"]["address"] = "127.0.0.1";
    root["udpClient"]["dataText"] = data;
    root["udpClient"]["port"] = Json::UInt(4242);
    return root;
}

std::string ReadBackData(const std::string& text) {
    Json::Reader reader;
    Json::Value root;
    EXPECT_TRUE(reader.parse(text, root, true)) << text;
    return root["udpClient"]["dataText"].asString();
}

class JsonTextTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonTextTest, ValidTextIsFormattedExactlyAsTheStyledWriterDoes) {
    const Json::Value root = Document(GetParam());
    EXPECT_EQ(StyledJsonText(root), Json::StyledWriter().write(root));
    EXPECT_EQ(ReadBackData(StyledJsonText(root)), GetParam());
}

// The zero byte is appended as a string of length 1, since a literal would end at it. The literal
// is split after \x9f because the following e would be read as one more hex digit.
INSTANTIATE_TEST_SUITE_P(Texts, JsonTextTest,
                         ::testing::Values(std::string("3AE2\n0000"),
                                           std::string("Gr\xc3\xbc\xc3\x9f"
                                                       "e \xf0\x9f\x98\x80"),
                                           std::string("tab\tquote\" back\\ nul") +
                                               std::string(1, '\0') + "\x01\x7f",
                                           std::string()));

TEST(JsonTextRawBytesTest, BytesThatAreNotUtf8SurviveTheRoundTrip) {
    // Latin-1 text, a lone continuation byte, a truncated sequence and an overlong form.
    for (const std::string& data :
         {std::string("caf\xe9"), std::string("a\x80z"), std::string("\xc3"),
          std::string("\xc0\xaf\"q\"\n"), std::string("\xc3\x41 ok \xc3\xa9")}) {
        const std::string text = StyledJsonText(Document(data));
        EXPECT_EQ(ReadBackData(text), data);
        // This escape is the replacement character; finding it would mean that a byte had been
        // replaced instead of kept.
        EXPECT_EQ(text.find("\\ufffd"), std::string::npos);
    }
}

TEST(JsonTextRawBytesTest, APlaceholderLookalikeInAnotherTextDoesNotConfuseIt) {
    Json::Value root = Document("raw \xff");
    root["udpClient"]["address"] = "@korvane-raw-0-0";
    const std::string text = StyledJsonText(root);
    Json::Reader reader;
    Json::Value back;
    ASSERT_TRUE(reader.parse(text, back, true));
    EXPECT_EQ(back["udpClient"]["address"].asString(), "@korvane-raw-0-0");
    EXPECT_EQ(back["udpClient"]["dataText"].asString(), "raw \xff");
}

// The payload text is set apart from the document while it is written; the bytes are the same as
// with the text in the document, whatever it holds and however long it is.
class SetApartTextTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SetApartTextTest, GivesTheSameBytesAsTheWholeDocument) {
    Json::Value root = Document("");
    root["frmMain"]["note"] = "@korvane-text-0"; // a placeholder lookalike elsewhere
    // Copied while dataText is still empty, so only the copy holds the string and root has to get
    // it from the third argument.
    Json::Value whole = root;
    whole["udpClient"]["dataText"] = GetParam();
    EXPECT_EQ(StyledJsonTextWithString(root, root["udpClient"]["dataText"], GetParam()),
              StyledJsonText(whole));
}

// A pass adds 15 bytes: characters of 1 to 4 bytes, three of which need escaping. The loop ends
// after 13334 passes, at 200010 bytes.
std::string LongMixedText() {
    std::string text;
    while (text.size() < 200000) {
        text += "0A \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n\"\\"; // pieces end inside such runs
    }
    return text;
}

// The long text with \xff at its end is valid UTF-8 up to its last byte, so its first part alone
// cannot tell how it must be written.
INSTANTIATE_TEST_SUITE_P(Texts, SetApartTextTest,
                         ::testing::Values(std::string(), std::string("3AE2\n0000"),
                                           std::string("tab\tnul") + std::string(1, '\0') +
                                               "\x01\x7f",
                                           std::string("caf\xe9 \xc3"),
                                           std::string("@korvane-text-0"), LongMixedText(),
                                           LongMixedText() + "\xff", std::string(300000, 'F')));

TEST(JsonTextRawBytesTest, Utf8ValidityFollowsTheStrictRules) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    // \xf4\x8f\xbf\xbf is U+10FFFF, the last code point there is.
    EXPECT_TRUE(IsValidUtf8("\xe2\x82\xac \xf4\x8f\xbf\xbf"));
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));     // a surrogate
    EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80")); // past U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xe0\x80\x80"));     // overlong
    EXPECT_FALSE(IsValidUtf8("\xe2\x82"));         // cut short
}

} // namespace
