#pragma once

#include <cstdint>
#include <string>

// The version record the executable carries: an ELF note owned by "Korvane" of this type, whose
// descriptor holds two 32-bit words, MS = major << 16 | minor and LS = patch << 16 | tweak, in
// the file's byte order.
inline constexpr char kVersionNoteOwner[] = "Korvane";
inline constexpr std::uint32_t kVersionNoteType = 1;

// The file version of the named file as "a.b.c.d" (unsigned decimals), read from the version note
// found through the file's ELF section or program headers. Returns an empty text for a missing or
// unreadable file, a file that is not ELF, a malformed or truncated one, or one without the note.
// Never reads outside the file, never throws except on allocation.
std::string GetFileVersionText(const std::string& fileName);
