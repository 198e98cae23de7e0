/*
 * Checks, from a table of paths and expected results, that ReplaceExtension swaps or adds an
 * extension without touching the folder part.
 */
#include "files/AppFiles.h"

#include <gtest/gtest.h>

namespace {

struct ExtensionCase {
    const char* path;
    const char* json;
};

class ReplaceExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ReplaceExtensionTest, ReplacesFromTheLastDotOfTheFileNameOrAppends) {
    EXPECT_EQ(ReplaceExtension(GetParam().path, ".json"), GetParam().json);
}

// A dot in a folder name does not count, so /opt/my.tools/korvane gets the extension appended; a
// trailing dot is itself replaced, so no double dot appears.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReplaceExtensionTest,
    ::testing::Values(ExtensionCase{"/opt/korvane/korvane", "/opt/korvane/korvane.json"},
                      ExtensionCase{"/opt/tools/tool.exe", "/opt/tools/tool.json"},
                      ExtensionCase{"/opt/tools/tool.v2.bin", "/opt/tools/tool.v2.json"},
                      ExtensionCase{"/opt/my.tools/korvane", "/opt/my.tools/korvane.json"},
                      ExtensionCase{"korvane", "korvane.json"},
                      ExtensionCase{"/opt/tool.", "/opt/tool.json"}));

} // namespace
