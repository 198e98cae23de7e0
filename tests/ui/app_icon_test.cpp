/*
 * Compares the program's icons with the picture files they should show. An IconCase ties a
 * function returning a QIcon to a file name prefix and the expected sizes, and the parameterized
 * test runs once per case. It checks the list of sizes first, then the pixels at each size against
 * the file under KORVANE_ICON_DIR.
 */
#include "AppIcon.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each icon in exactly the sizes of its pictures, each size pixel for pixel the picture file.
struct IconCase {
    const char* name; // the pictures are resources/NAME-SIZE.png
    // Called in the test body, not while the case list is built, when the application object that
    // pixmaps need may not exist yet.
    QIcon (*icon)();
    // In ascending order, because the test compares it with a sorted list.
    std::vector<int> sizes;
    friend void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }
};

class AppIconTest : public testing::TestWithParam<IconCase> {};

TEST_P(AppIconTest, CarriesEveryPictureAsDrawn) {
    const IconCase& c = GetParam();
    const QIcon icon = c.icon();
    ASSERT_FALSE(icon.isNull());
    std::vector<int> sizes;
    for (const QSize& size : icon.availableSizes()) {
        EXPECT_EQ(size.width(), size.height());
        sizes.push_back(size.width());
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.sizes);
    for (const int size : c.sizes) {
        const QString file = QStringLiteral(KORVANE_ICON_DIR "/%1-%2.png")
                                 .arg(QString::fromLatin1(c.name))
                                 .arg(size);
        // Compared as a window gets them: premultiplied, as pixmaps hold them.
        const QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(picture.isNull()) << file.toStdString();
        const QImage shown = icon.pixmap(QSize(size, size))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Must hold before the rows are compared, or memcmp could read past the smaller image.
        ASSERT_EQ(shown.size(), picture.size()) << c.name << " at " << size;
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            // Counts rows, not pixels: one row is size * 4 bytes, so 64 bytes at size 16.
            differing += std::memcmp(shown.constScanLine(y), picture.constScanLine(y),
                                     static_cast<std::size_t>(size) * 4) != 0;
        }
        EXPECT_EQ(differing, 0) << c.name << " at " << size << ": rows that differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Icons, AppIconTest,
                         testing::Values(IconCase{"korvane", &AppIcon, {16, 24, 32, 48, 64}},
                                         IconCase{"exit", &AppExitIcon, {16, 32}}),
                         [](const testing::TestParamInfo<IconCase>& info) {
                             // Becomes the end of the test's name, so it must be unique and
                             // without dashes or spaces.
                             return std::string(info.param.name);
                         });

} // namespace
