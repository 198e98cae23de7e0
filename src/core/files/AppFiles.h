#pragma once

#include <string>

// `path` with its extension (everything from the last dot of the file name on) replaced by
// `extension`, or with `extension` appended when the file name has no dot. Dots in folder names
// do not count.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// The folder that holds `path`: everything before its last slash (on Windows also backslash),
// "/" for a file in the root and "." for a bare name.
std::string FolderOf(const std::string& path);
