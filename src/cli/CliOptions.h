#pragma once

#include <functional>
#include <string>
#include <vector>

// One long option of a command: its name without the dashes, whether it takes a value, and what
// that value may be (for the message when it is missing).
struct OptionSpec {
    const char* name;
    bool takesValue;
    const char* accepts;
};

// Reads `args` (the words after the command's name) as GNU long options: "--name VALUE" or
// "--name=VALUE", a flag as "--name". Calls `handle` with each option's
// name and value ("" for a flag) in order. Throws UsageError for an unknown option, a missing
// value, a value given to a flag, or a word that is no option.
void ParseOptions(
    const std::string& command, const std::vector<std::string>& args,
    const std::vector<OptionSpec>& table,
    const std::function<void(const std::string& name, const std::string& value)>& handle);
