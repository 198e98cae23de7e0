#pragma once

#include <string>

// Windows only: its wide-character calls take and give UTF-16; the core's texts and file names
// are UTF-8. Ill-formed input becomes U+FFFD rather than failing.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
std::string Utf8FromWide(const wchar_t* text, std::size_t length);

// The system's own text for the Win32 or Winsock error `code`, in English where the system has
// it, without the line break Windows ends its texts with.
std::string WindowsErrorText(unsigned long code);

// The errno value nearest to the Win32 error `code`, so that a failure reads as on Linux.
int ErrnoFromSystemError(unsigned long code);
