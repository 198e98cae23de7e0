/*
 * Checks how GetFileVersionText finds a version note in an ELF file and turns it into text, mostly
 * on small files made in memory. A builder lays out header, optional segment entry, notes, names
 * and section table as one string; the fixture writes that string into its temporary folder and
 * the path goes to the reader. Layout flags choose word size, byte order and the route to the
 * note, so the same record is tried in several shapes. Other tests damage the built bytes or read
 * real programs. An empty text means that no version was found.
 */
#include "FileVersion.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Note {
    std::string owner; // with its terminator
    std::uint32_t type;
    std::vector<std::uint32_t> desc;
};

Note VersionNote(unsigned a, unsigned b, unsigned c, unsigned d) {
    return {std::string("Korvane", 8), kVersionNoteType, {(a << 16) | b, (c << 16) | d}};
}

// The tests fill this by position with four bools, so reordering the fields would silently change
// what they build. Left empty, it gives a 64-bit little-endian file with a section table only.
struct ElfLayout {
    bool is64 = true;
    bool bigEndian = false;
    bool sectionHeaders = true;
    bool programHeader = false;
};

// A minimal ELF file holding the given notes in one note section (and/or PT_NOTE segment).
class ElfBuilder final {
  public:
    explicit ElfBuilder(ElfLayout layout) : l(layout) {}

    std::string Build(const std::vector<Note>& notes) {
        std::string notesArea;
        for (const Note& n : notes) {
            std::string one;
            Append(one, n.owner.size(), 4);
            Append(one, n.desc.size() * 4, 4);
            Append(one, n.type, 4);
            one += n.owner;
            // Pads to a multiple of four after the owner; the 12 bytes before it do not disturb
            // the alignment. A 7-byte owner ends at 19 and is padded to 20, while the size written
            // above stays 7.
            one.resize((one.size() + 3) / 4 * 4, '\0');
            for (const std::uint32_t w : n.desc) {
                Append(one, w, 4);
            }
            notesArea += one;
        }
        const std::size_t ehSize = l.is64 ? 64 : 52;
        const std::size_t phSize = l.is64 ? 56 : 32;
        const std::size_t shSize = l.is64 ? 64 : 40;
        // The offsets are worked out before any byte is written, since the header at the front
        // needs them; the appends below must keep this same order. Zero marks an absent table.
        const std::size_t phOff = l.programHeader ? ehSize : 0;
        const std::size_t notesOff = ehSize + (l.programHeader ? phSize : 0);
        // The explicit length is needed because the text has zero bytes inside; without it the
        // string would end before the first name.
        const std::string names = std::string("\0.note.korvane.version\0.shstrtab\0", 34);
        const std::size_t namesOff = notesOff + notesArea.size();
        // Rounds up to 8: with the default layout and one version note the names end at 64 + 28 +
        // 34 = 126, so the table starts at 128.
        const std::size_t shOff = l.sectionHeaders ? (namesOff + names.size() + 7) / 8 * 8 : 0;

        std::string f;
        f += "\x7f"
             "ELF";
        f += static_cast<char>(l.is64 ? 2 : 1);
        f += static_cast<char>(l.bigEndian ? 2 : 1);
        f += '\x01';
        f.resize(16, '\0');
        Append(f, 2, 2);                  // e_type: executable
        Append(f, l.is64 ? 62 : 3, 2);    // e_machine
        Append(f, 1, 4);                  // e_version
        Append(f, 0, l.is64 ? 8 : 4);     // e_entry
        Append(f, phOff, l.is64 ? 8 : 4); // e_phoff
        Append(f, shOff, l.is64 ? 8 : 4); // e_shoff
        Append(f, 0, 4);                  // e_flags
        Append(f, ehSize, 2);
        Append(f, l.programHeader ? phSize : 0, 2);
        Append(f, l.programHeader ? 1 : 0, 2);
        Append(f, l.sectionHeaders ? shSize : 0, 2);
        Append(f, l.sectionHeaders ? 3 : 0, 2);
        Append(f, l.sectionHeaders ? 2 : 0, 2); // e_shstrndx
        if (l.programHeader) {
            Append(f, 4, 4); // PT_NOTE
            // The two classes order the fields differently: p_flags is second in the 64-bit entry,
            // but second to last in the 32-bit one.
            if (l.is64) {
                Append(f, 4, 4);                // p_flags
                Append(f, notesOff, 8);         // p_offset
                Append(f, 0, 8);                // p_vaddr
                Append(f, 0, 8);                // p_paddr
                Append(f, notesArea.size(), 8); // p_filesz
                Append(f, notesArea.size(), 8); // p_memsz
                Append(f, 4, 8);                // p_align
            } else {
                Append(f, notesOff, 4);
                Append(f, 0, 4);
                Append(f, 0, 4);
                Append(f, notesArea.size(), 4);
                Append(f, notesArea.size(), 4);
                Append(f, 4, 4); // p_flags
                Append(f, 4, 4); // p_align
            }
        }
        f += notesArea;
        f += names;
        if (l.sectionHeaders) {
            f.resize(shOff, '\0');
            // Entry 0 is the empty one that ELF requires, 1 the notes, 2 the names; the count and
            // e_shstrndx in the header rely on this order.
            Section(f, 0, 0, 0, 0, 0);
            Section(f, 1, 7, notesOff, notesArea.size(), 4);
            Section(f, 24, 3, namesOff, names.size(), 1);
        }
        return f;
    }

  private:
    // Writes the low `bytes` bytes, at most 8, in the chosen order: 0x0102 in two bytes gives 01
    // 02 big-endian and 02 01 little-endian.
    void Append(std::string& out, std::uint64_t value, int bytes) const {
        for (int k = 0; k < bytes; ++k) {
            const int shift = l.bigEndian ? 8 * (bytes - 1 - k) : 8 * k;
            out += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    void Section(std::string& f, std::uint32_t name, std::uint32_t type, std::uint64_t offset,
                 std::uint64_t size, std::uint64_t align) const {
        const int w = l.is64 ? 8 : 4;
        Append(f, name, 4);
        Append(f, type, 4);
        Append(f, 0, w); // sh_flags
        Append(f, 0, w); // sh_addr
        Append(f, offset, w);
        Append(f, size, w);
        Append(f, 0, 4); // sh_link
        Append(f, 0, 4); // sh_info
        Append(f, align, w);
        Append(f, 0, w); // sh_entsize
    }

    ElfLayout l;
};

class FileVersionTest : public ::testing::Test {
  protected:
    // Calls with the same name share one path, so a test that needs two files at once must name
    // them.
    std::string Write(const std::string& content, const std::string& name = "file") {
        const std::string path = dir.File(name);
        WriteWholeFile(path, content);
        return path;
    }
    TempDir dir;
};

struct VersionCase {
    unsigned a, b, c, d;
    const char* text;
};

class FileVersionPartsTest : public FileVersionTest,
                             public ::testing::WithParamInterface<VersionCase> {};

TEST_P(FileVersionPartsTest, FormatsTheFourPartsAsUnsignedDecimals) {
    const VersionCase& v = GetParam();
    const std::string file = Write(ElfBuilder({}).Build({VersionNote(v.a, v.b, v.c, v.d)}));
    EXPECT_EQ(GetFileVersionText(file), v.text);
}

// 65535 and 32768 have the top bit of their half set and would come out negative if taken as
// signed 16-bit values. All zeros is still a version, not an empty result.
INSTANTIATE_TEST_SUITE_P(
    Versions, FileVersionPartsTest,
    ::testing::Values(VersionCase{1, 2, 3, 4, "1.2.3.4"}, VersionCase{0, 0, 2, 0, "0.0.2.0"},
                      VersionCase{0, 0, 0, 0, "0.0.0.0"},
                      VersionCase{65535, 65535, 65535, 65535, "65535.65535.65535.65535"},
                      VersionCase{10, 65535, 0, 32768, "10.65535.0.32768"}));

class FileVersionLayoutTest : public FileVersionTest,
                              public ::testing::WithParamInterface<ElfLayout> {};

TEST_P(FileVersionLayoutTest, FindsTheNoteInEveryElfKind) {
    // Placed first, so the reader must step over its 12 + 4 + 12 = 28 bytes to reach the version
    // note.
    const Note other{std::string("GNU", 4), 3, {0x11111111, 0x22222222, 0x33333333}};
    const std::string file = Write(ElfBuilder(GetParam()).Build({other, VersionNote(1, 2, 3, 4)}));
    EXPECT_EQ(GetFileVersionText(file), "1.2.3.4");
}

// The last two cases have no section table, which leaves the PT_NOTE segment as the only way to
// the note.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileVersionLayoutTest,
    ::testing::Values(ElfLayout{true, false, true, false}, ElfLayout{true, true, true, false},
                      ElfLayout{false, false, true, false}, ElfLayout{false, true, true, false},
                      ElfLayout{true, false, false, true}, ElfLayout{false, true, false, true}));

TEST_F(FileVersionTest, IsEmptyWithoutTheVersionNote) {
    const std::string wrongOwner("Korvanf", 8);
    // The last four entries are each wrong in one respect: the owner's last letter, the type, a
    // descriptor of 4 bytes, an owner size without the terminator. In the last one padding
    // supplies the missing zero, so only the recorded size differs from a good note.
    const std::vector<std::vector<Note>> cases = {
        {},
        {Note{std::string("GNU", 4), 3, {1, 2, 3}}},
        {Note{wrongOwner, kVersionNoteType, {1, 2}}},
        {Note{std::string("Korvane", 8), kVersionNoteType + 1, {1, 2}}},
        {Note{std::string("Korvane", 8), kVersionNoteType, {1}}},
        {Note{std::string("Korvane", 7), kVersionNoteType, {1, 2}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(GetFileVersionText(Write(ElfBuilder({}).Build(cases[i]))), "") << "case " << i;
    }
}

TEST_F(FileVersionTest, IsEmptyForFilesThatAreNotElf) {
    EXPECT_EQ(GetFileVersionText(dir.File("missing")), "");
    EXPECT_EQ(GetFileVersionText(Write("")), "");
    EXPECT_EQ(GetFileVersionText(Write("\x7f"
                                       "ELF")),
              "");
    EXPECT_EQ(GetFileVersionText(Write("MZ\x90\0 not an ELF file, Korvane", "exe")), "");
    // On Linux a directory can be opened for reading and only the read fails, unlike the missing
    // file above.
    EXPECT_EQ(GetFileVersionText(dir.Path().string()), "");
}

// Every cut of a valid file and every damaged byte is read safely: the result is either the
// version or nothing.
TEST_F(FileVersionTest, SurvivesTruncatedAndDamagedFiles) {
    for (const ElfLayout layout :
         {ElfLayout{true, false, true, true}, ElfLayout{false, true, true, true}}) {
        const std::string good = ElfBuilder(layout).Build({VersionNote(1, 2, 3, 4)});
        const std::string file = dir.File("damaged");
        // Both answers are allowed because a cut can spare the note: in the 64-bit file it ends at
        // 64 + 56 + 28 = 148, so longer cuts lose only names or section table.
        for (std::size_t n = 0; n < good.size(); ++n) {
            WriteWholeFile(file, good.substr(0, n));
            const std::string text = GetFileVersionText(file);
            EXPECT_TRUE(text.empty() || text == "1.2.3.4") << "cut at " << n;
        }
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                std::string bad = good;
                bad[i] = static_cast<char>(value);
                WriteWholeFile(file, bad);
                // The result is not compared: a changed byte inside the descriptor still leaves a
                // well-formed note, only with other numbers.
                GetFileVersionText(file); // must neither crash nor read out of bounds
            }
        }
    }
}

TEST_F(FileVersionTest, IgnoresHeadersPointingOutsideTheFile) {
    std::string elf = ElfBuilder({}).Build({VersionNote(1, 2, 3, 4)});
    std::string huge = elf;
    // Eight bytes of 0xFF make the largest 64-bit offset; adding a table size to it wraps round to
    // a small number, which a plain end-of-file comparison would let through.
    for (int k = 0; k < 8; ++k) {
        huge[40 + k] = '\xff'; // e_shoff
    }
    EXPECT_EQ(GetFileVersionText(Write(huge)), "");
    // The note section's size made enormous.
    const std::size_t shOff = static_cast<unsigned char>(elf[40]) |
                              static_cast<std::size_t>(static_cast<unsigned char>(elf[41])) << 8;
    std::string bigNote = elf;
    for (int k = 0; k < 8; ++k) {
        // Skips the 64 bytes of the empty entry 0, then goes 32 bytes into the note section's
        // entry, where its size lies. Its offset stays valid.
        bigNote[shOff + 64 + 32 + k] = '\x7f';
    }
    EXPECT_EQ(GetFileVersionText(Write(bigNote)), "");
}

TEST_F(FileVersionTest, ReadsTheRecordOfTheBuiltExecutable) {
    if (std::string(KORVANE_EXECUTABLE).empty()) {
        GTEST_SKIP() << "built without the executable";
    }
    EXPECT_EQ(GetFileVersionText(KORVANE_EXECUTABLE), KORVANE_PROJECT_VERSION);
}

TEST_F(FileVersionTest, FilesBuiltWithoutTheRecordHaveNone) {
    // This test links the core, which must not carry the executable's record.
    EXPECT_EQ(GetFileVersionText("/proc/self/exe"), "");
    EXPECT_EQ(GetFileVersionText("/bin/true"), "");
}

// A note added by the binutils to a real program is found like the executable's own.
TEST_F(FileVersionTest, FindsANoteAddedToARealProgram) {
    if (std::system("objcopy --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "objcopy is not installed";
    }
    const auto le32 = [](std::uint32_t v) {
        std::string s;
        for (int k = 0; k < 4; ++k) {
            s += static_cast<char>((v >> (8 * k)) & 0xFF);
        }
        return s;
    };
    // Built by hand in little-endian order: owner size, descriptor size, type, owner, two words.
    // The unsigned literals matter, as 65535 << 16 does not fit a signed 32-bit int.
    const std::string note = le32(8) + le32(8) + le32(kVersionNoteType) +
                             std::string("Korvane", 8) + le32((1u << 16) | 2u) +
                             le32((65535u << 16) | 4u);
    const std::string noteFile = Write(note, "note.bin");
    const std::string program = dir.File("program");
    // The section name matches the one the builder uses; the single quotes keep each path one
    // shell word.
    const std::string command = "objcopy --add-section .note.korvane.version='" + noteFile +
                                "' /bin/true '" + program + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(GetFileVersionText(program), "1.2.65535.4");
}

} // namespace
