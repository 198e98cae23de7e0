#pragma once

#include <string>

namespace Json {
class Value;
}

// `root` formatted by Json::StyledWriter, except that a string holding bytes that are not valid
// UTF-8 keeps those bytes as they are instead of turning them into U+FFFD: the settings file
// carries 8-bit text, and Json::Reader reads such bytes back unchanged. Never throws except on
// allocation.
std::string StyledJsonText(const Json::Value& root);
