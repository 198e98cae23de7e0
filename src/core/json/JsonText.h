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

// StyledJsonText(root) with the string `text` as the value of `slot`, a member of `root`: the same
// bytes, made without a copy of `text` in the document or in the writer (a payload text can be
// most of a large settings file). `slot` is left holding a placeholder.
std::string StyledJsonTextWithString(Json::Value& root, Json::Value& slot, const std::string& text);
