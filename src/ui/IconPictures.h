#pragma once

#include <cstddef>
#include <cstdint>

// One picture of an icon as its pixels, ARGB32 (not premultiplied), row by row. The tables are
// made at build time from resources/*.png (IconPixels.cpp).
struct IconPicture {
    int width;
    int height;
    const std::uint32_t* argb;
};

// The application's icon, in the sizes a window manager draws.
extern const IconPicture kKorvanePictures[];
extern const std::size_t kKorvanePictureCount;
// The picture of the Exit action.
extern const IconPicture kExitPictures[];
extern const std::size_t kExitPictureCount;
