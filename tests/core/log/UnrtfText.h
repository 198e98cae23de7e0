#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The text lines a real RTF reader (Debian's unrtf, --text) finds in a file, turned from its
// Latin-1 output into UTF-8; empty when unrtf cannot be run.
inline std::vector<std::string> UnrtfLines(const std::string& fileName) {
    std::string output;
    const std::string command = "unrtf --text '" + fileName + "' 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    std::string utf8;
    for (const char c : output) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    // The body follows unrtf's header, after a line of dashes.
    std::vector<std::string> lines;
    bool inBody = false;
    std::size_t start = 0;
    while (start <= utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string::npos) {
            end = utf8.size();
        }
        const std::string line = utf8.substr(start, end - start);
        if (inBody) {
            lines.push_back(line);
        } else if (line.rfind("-----", 0) == 0) {
            inBody = true;
        }
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}
