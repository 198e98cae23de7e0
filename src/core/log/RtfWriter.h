#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a Rich Text Format document from runs of text, each with a font name, a colour and a
// size. Fonts and colours are collected into the document's font and colour tables.
class RtfWriter final {
  public:
    // Appends a run. `text` is UTF-8 (invalid bytes are taken as Latin-1); a line feed ends the
    // paragraph. `color` is 0xRRGGBB. `pointSize` 0 leaves the size to the reader's default.
    // Never throws except on allocation.
    void AddText(const std::string& text, const std::string& fontName, std::uint32_t color,
                 int pointSize = 0);

    // The whole document. Every text is escaped, so no run can inject control words.
    std::string Document() const;

  private:
    int FontIndex(const std::string& fontName);
    int ColorIndex(std::uint32_t color);

    std::vector<std::string> fonts;
    std::vector<std::uint32_t> colors;
    std::string body;
};
