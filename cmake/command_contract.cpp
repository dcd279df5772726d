// Build tool: prints the application's command table as the front end's typed command table (a TypeScript
// module), so that a command or argument key renamed in the core fails the front end's type check.
//   command_contract FILE           writes FILE when its text differs
//   command_contract --check FILE   exits 1 when FILE differs from what the table says
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "cmd/application_commands.hpp"

namespace {

using orlavinth::platform::commands::CommandContract;
using orlavinth::platform::commands::ContractRecords;

constexpr std::string_view k_update = "cmake --build build --target update_command_contract";

std::string args_text(const CommandContract& contract) {
    if (contract.args.empty()) return "Record<string, never>";
    std::string out = "{";
    for (const auto& arg : contract.args) {
        // A value that may be anything may be null too.
        const std::string absent = arg.type == "unknown" ? "" : " | null";
        out += " " + arg.key + (arg.optional ? "?: " + arg.type + absent + ";" : ": " + arg.type + ";");
    }
    return out + " }";
}

// Returns false when a command declares an argument of a kind the contract cannot name.
bool module_text(std::string& out) {
    ContractRecords records;
    std::string commands;
    bool complete = true;
    for (const auto& entry : orlavinth::cmd::application_commands().entries()) {
        const CommandContract contract = entry->contract(records);
        for (const auto& arg : contract.args) {
            if (arg.key.empty()) {
                std::cerr << "command_contract: " << entry->name << " has an argument without a key\n";
                complete = false;
            }
        }
        commands += "  " + entry->name + ": { args: " + args_text(contract) + "; reply: " + contract.reply + " };\n";
    }
    out =
        "// The core's commands as its command table declares them, printed by cmake/command_contract.cpp: do not "
        "edit.\n";
    out += "// After a change to the table: " + std::string(k_update) + "\n\n";
    for (const auto& [name, body] : records) {
        out += "export interface ";
        out += name;
        out += " ";
        out += body;
        out += "\n";
    }
    out +=
        "\n/** Each command: the arguments it reads by key (\"?\": may be left out) and its reply (\"unknown\": any "
        "JSON value). */\n";
    out += "export interface Commands {\n" + commands + "}\n";
    return complete;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::cerr << "usage: command_contract [--check] FILE\n";
        return 2;
    }
    const std::string path = argv[argc - 1];
    std::string text;
    if (!module_text(text)) return 1;
    const bool same = file_text(path) == text;
    if (check) {
        if (same) return 0;
        std::cerr << path << " does not match the core's command table: run `" << k_update << "` and commit it\n";
        return 1;
    }
    if (same) return 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "command_contract: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
