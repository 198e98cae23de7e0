// Build tool: turns the icon pictures into pixel tables compiled into the program, so that the
// start does not decode image files (which first makes Qt look through every image format
// plugin installed).
//   korvane_icon_pixels OUTPUT.cpp NAME=PICTURE.png ...
// Each NAME collects its pictures, in the order given, as `const IconPicture kNamePictures[]`
// (see IconPictures.h) with `kNamePictureCount`.
#include <QImage>
#include <QString>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// All pictures are read before the output is opened, so a bad argument leaves an existing output
// file as it was. The exit code is 2 for a malformed command line and 1 when a file cannot be read
// or written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp NAME=PICTURE.png ...\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::vector<QImage>> pictures;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        // The first equals sign splits the argument, so a path may contain more: "a=b=c.png" gives
        // the name "a" and the path "b=c.png".
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "%s: no NAME= in \"%s\"\n", argv[0], argv[i]);
            return 2;
        }
        const QImage image(QString::fromStdString(argument.substr(equals + 1)));
        if (image.isNull()) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argument.c_str() + equals + 1);
            return 1;
        }
        // The map writes the names in sorted order, whatever the argument order; pictures of one
        // name keep theirs. The conversion gives every image 32-bit pixels, which the QRgb cast
        // below depends on.
        pictures[argument.substr(0, equals)].push_back(
            image.convertToFormat(QImage::Format_ARGB32));
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by korvane_icon_pixels from the icon pictures; not to be edited.\n"
                      "#include \"IconPictures.h\"\n\nnamespace {\n");
    // The pixel arrays come first because the picture tables below point to them.
    for (const auto& [name, images] : pictures) {
        for (std::size_t p = 0; p < images.size(); ++p) {
            const QImage& image = images[p];
            std::fprintf(out, "const std::uint32_t %s%zu[] = {", name.c_str(), p);
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // A new line starts at x = 0, 8, 16 and so on, eight pixels to a line.
                    std::fprintf(out, "%s0x%08x,", x % 8 == 0 ? "\n    " : " ",
                                 static_cast<unsigned>(line[x]));
                }
            }
            std::fprintf(out, "\n};\n");
        }
    }
    std::fprintf(out, "} // namespace\n");
    for (const auto& [name, images] : pictures) {
        std::string title = name;
        // "korvane" becomes "Korvane" for kKorvanePictures. The cast matters because toupper is
        // undefined for negative char values.
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        // A const at namespace scope is local to its file by default; extern lets other files link
        // to it.
        std::fprintf(out, "\nextern const IconPicture k%sPictures[] = {\n", title.c_str());
        for (std::size_t p = 0; p < images.size(); ++p) {
            std::fprintf(out, "    {%d, %d, %s%zu},\n", images[p].width(), images[p].height(),
                         name.c_str(), p);
        }
        std::fprintf(out, "};\nextern const std::size_t k%sPictureCount = %zu;\n", title.c_str(),
                     images.size());
    }
    // Closing writes out what is still buffered, so a failure here must also give a failing exit
    // code.
    return std::fclose(out) == 0 ? 0 : 1;
}
