#include "CliOptions.h"

#include "CliValues.h"

namespace {

const OptionSpec* Find(const std::vector<OptionSpec>& table, const std::string& name) {
    for (const OptionSpec& spec : table) {
        if (name == spec.name) {
            return &spec;
        }
    }
    return nullptr;
}

} // namespace

void ParseOptions(
    const std::string& command, const std::vector<std::string>& args,
    const std::vector<OptionSpec>& table,
    const std::function<void(const std::string& name, const std::string& value)>& handle) {
    const std::string seeHelp = "; korvane-cli " + command + " --help lists the options";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            throw UsageError(arg == "--" || arg.empty() || arg[0] != '-'
                                 ? "unexpected argument \"" + arg + "\"" + seeHelp
                                 : "unknown option \"" + arg + "\"" + seeHelp);
        }
        const std::size_t equals = arg.find('=');
        const std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec* spec = Find(table, name);
        if (spec == nullptr) {
            throw UsageError("unknown option \"--" + name + "\"" + seeHelp);
        }
        const std::string option = "--" + name;
        if (!spec->takesValue) {
            if (equals != std::string::npos) {
                throw UsageError(option + " takes no value");
            }
            handle(name, "");
            continue;
        }
        if (equals != std::string::npos) {
            handle(name, arg.substr(equals + 1));
            continue;
        }
        if (i + 1 >= args.size()) {
            throw UsageError(option + " needs a value: " + spec->accepts);
        }
        handle(name, args[++i]);
    }
}
