#include "files/AppFiles.h"

#include "files/PlatformFile.h"

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return path + extension;
    }
    return path.substr(0, dot) + extension;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}
