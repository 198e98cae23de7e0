#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir final {
  public:
    TempDir() {
        // A name no other folder has: create_directory makes it only when it is new.
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 random(seed());
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::string name = "korvane-";
            for (int i = 0; i < 8; ++i) {
                name += letters[random() % (sizeof letters - 1)];
            }
            if (std::filesystem::create_directory(base / name, error)) {
                path_ = base / name;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // The names of everything in the folder, to check that nothing stray is left beside a file.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

  private:
    std::filesystem::path path_;
};

// File names are UTF-8, also on Windows (where a narrow name would be read in the ANSI code page).
inline std::string ReadWholeFile(const std::string& fileName) {
    std::ifstream in(std::filesystem::u8path(fileName), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& fileName, const std::string& content) {
    std::ofstream out(std::filesystem::u8path(fileName), std::ios::binary | std::ios::trunc);
    out << content;
}
