#pragma once

#include <string>

// The system's text for an error number, in English whatever the locale: logged texts read the
// same in every language ("No space left on device"). Never throws except on allocation.
std::string SystemErrorText(int error);

// The resolver's text for a getaddrinfo() result (EAI_...), in English likewise.
std::string LookupErrorText(int result);
