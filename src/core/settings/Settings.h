#pragma once

#include "udp/UdpClientConf.h"

#include <cstdint>
#include <string>

// Size of the primary screen in pixels, as the window system reports it.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

// Everything the application remembers between runs, in groups named after the JSON
// objects that hold them. Each field is a key of the settings file; the key table in
// Settings.cpp (and UdpClientConf's for udpClient) gives its default, bounds and conversions.
class Settings {
  public:
    // frmMain
    std::int32_t AppPositionX;
    std::int32_t AppPositionY;
    std::int32_t AppHeight;
    std::int32_t AppWidth;
    bool Maximized;
    bool AlwaysOnTop;
    // Logging
    bool LogToFile;
    bool Flush;
    std::int32_t MaxFileSize;
    std::uint32_t MaxUiLogLines;
    // frmStatistics: the statistics window's place (its frame's top left corner; -1 and -1: not
    // placed yet, centred on the screen) and size
    std::int32_t StatisticsPositionX;
    std::int32_t StatisticsPositionY;
    std::int32_t StatisticsWidth;
    std::int32_t StatisticsHeight;
    // udpClient
    UdpClientConf udpClient;

    // Every group at its defaults.
    Settings() { SetDefaults(); }

    // Puts every group but udpClient to its defaults; udpClient is left alone.
    void SetDefaults();

    // Reads the settings file. Returns 0 when read, 1 when a value failed to convert (the reading
    // stopped there, earlier fields kept), 2 when the file is missing, unreadable, not JSON or its
    // root is not an object. Never throws except on allocation.
    // A pipe, device or folder in the file's place is not opened (it could block) and gives 2.
    int Read(const std::string& fileName, ScreenSize screen);

    // Read on the file's content `text`. When the result is not 0 and `notRead` is given, it
    // receives what was not read, in words: the JSON reader's message with its line and column,
    // or the key whose value did not convert, with its group and line.
    int ReadText(const std::string& text, ScreenSize screen, std::string* notRead = nullptr);

    // Writes the whole document. Returns 0 on success, 1 when the file could not be written; an
    // existing file is then left as it was (see WriteFileSafely). When `error` is given it
    // receives what went wrong.
    int Write(const std::string& fileName, std::string* error = nullptr) const;

    // The document Write produces, as text. Running out of memory throws std::bad_alloc, never a
    // JSON library's error of its own.
    std::string ToText() const;

    bool operator==(const Settings& other) const;
    bool operator!=(const Settings& other) const { return !(*this == other); }

  private:
    std::string DocumentText() const;
};
