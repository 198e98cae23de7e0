// The executable's version record: an ELF note in a section of its own, which
// GetFileVersionText finds through the file's headers. Only the executable is built with this
// file, so the libraries and the tests that link them carry no version.
#include "FileVersion.h"

#include <cstdint>

namespace {

struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descSize;
    std::uint32_t type;
    char name[sizeof kVersionNoteOwner];
    std::uint32_t fileVersionMs;
    std::uint32_t fileVersionLs;
};
static_assert(sizeof kVersionNoteOwner % 4 == 0, "the owner name must need no padding");
static_assert(sizeof(VersionNote) == 28, "the note must have no gaps");

constexpr std::uint32_t Pair(unsigned high, unsigned low) {
    return (static_cast<std::uint32_t>(high & 0xFFFFu) << 16) | (low & 0xFFFFu);
}

[[gnu::used, gnu::section(".note.korvane.version"),
  gnu::aligned(4)]] const VersionNote versionNote = {
    sizeof kVersionNoteOwner,
    8,
    kVersionNoteType,
    {'K', 'o', 'r', 'v', 'a', 'n', 'e', '\0'},
    Pair(KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR),
    Pair(KORVANE_VERSION_PATCH, KORVANE_VERSION_TWEAK)};

} // namespace
