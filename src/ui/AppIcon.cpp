#include "AppIcon.h"

#include "IconPictures.h"

#include <QImage>
#include <QPixmap>

namespace {

// The icon from its pixel tables: no image file is decoded at start-up. Each icon is built once
// and then shared.
QIcon MakeIcon(const IconPicture* pictures, std::size_t count) {
    QIcon icon;
    for (std::size_t i = 0; i < count; ++i) {
        const IconPicture& picture = pictures[i];
        const QImage image(reinterpret_cast<const uchar*>(picture.argb), picture.width,
                           picture.height, picture.width * 4, QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

QIcon AppIcon() {
    static const QIcon icon = MakeIcon(kKorvanePictures, kKorvanePictureCount);
    return icon;
}

QIcon AppExitIcon() {
    static const QIcon icon = MakeIcon(kExitPictures, kExitPictureCount);
    return icon;
}
