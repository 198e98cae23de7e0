/*
 * Extracts a four-part version from a note inside an ELF file. GetFileVersionText checks the
 * identification bytes, sets the word size and byte order on ElfFile, then walks the section
 * headers and, if they give no match, the program headers. Each note area found goes to
 * FindVersionNote, which walks its entries. Header fields are decoded from raw bytes through
 * ElfFile, so the two flags must be set before any multi-byte field is read.
 */
#include "FileVersion.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr std::uint32_t kSectionTypeNote = 7; // SHT_NOTE
constexpr std::uint32_t kSegmentTypeNote = 4; // PT_NOTE
// Notes are a few dozen bytes; a larger note area is not read, so a hostile header cannot make
// the reader allocate much.
constexpr std::uint64_t kMaxNoteArea = 1u << 20;
// Caps both header loops at 65536 entries, whatever count the file claims.
constexpr std::uint64_t kMaxHeaders = 1u << 16;

// Bounds-checked reads of a file of known size, in the byte order the ELF header declares.
class ElfFile final {
  public:
    // If the file cannot be opened, size stays 0 and the failed stream makes each Read return
    // false, so no separate check is needed by the caller.
    explicit ElfFile(const std::string& fileName) : stream(fileName, std::ios::binary) {
        if (stream) {
            stream.seekg(0, std::ios::end);
            const std::streamoff end = stream.tellg();
            size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        }
    }

    // The offset is tested first so that the subtraction cannot wrap. With size 100 and offset 90,
    // a count of 20 exceeds the 10 bytes left and is refused; adding offset and count instead
    // could overflow.
    bool Read(std::uint64_t offset, void* buffer, std::uint64_t count) {
        if (!stream || offset > size || count > size - offset) {
            return false;
        }
        stream.seekg(static_cast<std::streamoff>(offset));
        stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return stream.gcount() == static_cast<std::streamsize>(count);
    }

    bool bigEndian = false;
    bool is64 = false;

    // Assembles up to 8 bytes independently of the host's byte order: the bytes 01 02 give 0x0201
    // in a little-endian file and 0x0102 in a big-endian one.
    std::uint64_t Word(const unsigned char* p, int bytes) const {
        std::uint64_t v = 0;
        for (int k = 0; k < bytes; ++k) {
            const int shift = bigEndian ? 8 * (bytes - 1 - k) : 8 * k;
            v |= static_cast<std::uint64_t>(p[k]) << shift;
        }
        return v;
    }
    // An address-sized field: 8 bytes in ELF64, 4 in ELF32.
    std::uint64_t Addr(const unsigned char* p) const { return Word(p, is64 ? 8 : 4); }

  private:
    std::ifstream stream;
    std::uint64_t size = 0;
};

// One note area (a section's or a segment's contents): returns true and the text when the
// version note is in it.
bool FindVersionNote(ElfFile& file, std::uint64_t offset, std::uint64_t size, std::uint64_t align,
                     std::string& text) {
    // 12 bytes are the three 4-byte words that open a note: name size, descriptor size and type.
    if (size < 12 || size > kMaxNoteArea) {
        return false;
    }
    std::vector<unsigned char> area(static_cast<std::size_t>(size));
    if (!file.Read(offset, area.data(), size)) {
        return false;
    }
    // Most notes are 4-aligned; an area aligned to 8 (as some ELF64 notes are) pads to 8.
    const std::uint64_t pad = align == 8 ? 8 : 4;
    // Rounds up to the next multiple of pad: with pad 4, 5 becomes 8 and 8 stays 8. The sizes
    // passed in come from 32-bit fields, so the 64-bit sum cannot overflow.
    const auto padded = [pad](std::uint64_t n) { return (n + pad - 1) / pad * pad; };
    std::uint64_t pos = 0;
    // pos never passes size, so this subtraction and those below cannot wrap; each step checks the
    // room left before moving on.
    while (size - pos >= 12) {
        const std::uint64_t nameSize = file.Word(&area[pos], 4);
        const std::uint64_t descSize = file.Word(&area[pos + 4], 4);
        const std::uint64_t type = file.Word(&area[pos + 8], 4);
        const std::uint64_t nameStart = pos + 12;
        if (padded(nameSize) > size - nameStart) {
            return false;
        }
        const std::uint64_t descStart = nameStart + padded(nameSize);
        // The last note of an area may lack the padding after its descriptor.
        if (descSize > size - descStart) {
            return false;
        }
        // The owner's size includes its terminating zero, 8 bytes in all, and memcmp compares that
        // zero too. The descriptor must hold at least the two version words; a longer one is
        // accepted.
        if (nameSize == sizeof kVersionNoteOwner && type == kVersionNoteType && descSize >= 8 &&
            std::memcmp(&area[nameStart], kVersionNoteOwner, sizeof kVersionNoteOwner) == 0) {
            const std::uint64_t ms = file.Word(&area[descStart], 4);
            const std::uint64_t ls = file.Word(&area[descStart + 4], 4);
            text = std::to_string(ms >> 16) + '.' + std::to_string(ms & 0xFFFFu) + '.' +
                   std::to_string(ls >> 16) + '.' + std::to_string(ls & 0xFFFFu);
            return true;
        }
        // Nothing follows this note. Stopping here also keeps pos below size for the next round.
        if (padded(descSize) >= size - descStart) {
            return false;
        }
        pos = descStart + padded(descSize);
    }
    return false;
}

} // namespace

std::string GetFileVersionText(const std::string& fileName) {
    ElfFile file(fileName);
    unsigned char ident[64] = {};
    static const unsigned char kMagic[4] = {0x7F, 'E', 'L', 'F'};
    if (!file.Read(0, ident, 16) || std::memcmp(ident, kMagic, sizeof kMagic) != 0) {
        return {};
    }
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit), byte 5 the byte order (1 little, 2 big)
    // and byte 6 the ELF version.
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2) || ident[6] != 1) {
        return {};
    }
    file.is64 = ident[4] == 2;
    file.bigEndian = ident[5] == 2;
    const std::uint64_t headerSize = file.is64 ? 64 : 52;
    // Read again from offset 0, so the field offsets below count from the start of the file; ident
    // has room for the larger, 64-byte header.
    if (!file.Read(0, ident, headerSize)) {
        return {};
    }
    const unsigned char* h = ident;
    const std::uint64_t phOff = file.is64 ? file.Word(h + 32, 8) : file.Word(h + 28, 4);
    const std::uint64_t shOff = file.is64 ? file.Word(h + 40, 8) : file.Word(h + 32, 4);
    // Four 2-byte fields lie side by side here: entry size and count of the program headers, then
    // the same for the section headers.
    const unsigned char* sizes = h + (file.is64 ? 54 : 42);
    const std::uint64_t phEntSize = file.Word(sizes, 2);
    std::uint64_t phNum = file.Word(sizes + 2, 2);
    const std::uint64_t shEntSize = file.Word(sizes + 4, 2);
    std::uint64_t shNum = file.Word(sizes + 6, 2);

    std::string text;
    const std::uint64_t minShEnt = file.is64 ? 64 : 40;
    // The loop steps by the file's own entry size but reads only the known fields, so larger
    // entries work and smaller ones are rejected.
    if (shOff != 0 && shEntSize >= minShEnt) {
        unsigned char sh[64];
        if (shNum == 0 && file.Read(shOff, sh, minShEnt)) {
            // Extended numbering: the count sits in the size field of section 0.
            shNum = file.is64 ? file.Word(sh + 32, 8) : file.Word(sh + 20, 4);
        }
        for (std::uint64_t i = 0; i < shNum && i < kMaxHeaders; ++i) {
            const std::uint64_t at = shOff + i * shEntSize;
            // A sum smaller than shOff has wrapped past 64 bits; that or a header beyond the end
            // of the file stops the walk.
            if (at < shOff || !file.Read(at, sh, minShEnt)) {
                break;
            }
            if (file.Word(sh + 4, 4) != kSectionTypeNote) {
                continue;
            }
            const unsigned char* f = sh + (file.is64 ? 24 : 16);
            const std::uint64_t align = file.is64 ? file.Word(sh + 48, 8) : file.Word(sh + 32, 4);
            // An area that is malformed or holds only other notes does not end the search; the
            // next note section is tried.
            if (FindVersionNote(file, file.Addr(f), file.Addr(f + (file.is64 ? 8 : 4)), align,
                                text)) {
                return text;
            }
        }
    }
    // Segments are the second route, for example when a file has no section headers and shOff is
    // 0.
    const std::uint64_t minPhEnt = file.is64 ? 56 : 32;
    if (phOff != 0 && phEntSize >= minPhEnt) {
        if (phNum == 0xFFFF) {
            phNum = kMaxHeaders; // extended count; bounded by the file size anyway
        }
        unsigned char ph[56];
        for (std::uint64_t i = 0; i < phNum && i < kMaxHeaders; ++i) {
            const std::uint64_t at = phOff + i * phEntSize;
            if (at < phOff || !file.Read(at, ph, minPhEnt)) {
                break;
            }
            if (file.Word(ph, 4) != kSegmentTypeNote) {
                continue;
            }
            // The offset sits at 8 in ELF64 because the flags field comes before it there; in
            // ELF32 it follows the type directly, at 4.
            const std::uint64_t offset = file.is64 ? file.Word(ph + 8, 8) : file.Word(ph + 4, 4);
            const std::uint64_t size = file.is64 ? file.Word(ph + 32, 8) : file.Word(ph + 16, 4);
            const std::uint64_t align = file.is64 ? file.Word(ph + 48, 8) : file.Word(ph + 28, 4);
            if (FindVersionNote(file, offset, size, align, text)) {
                return text;
            }
        }
    }
    return {};
}
