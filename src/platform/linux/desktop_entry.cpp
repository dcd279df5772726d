/*
 * Builds and edits the text of desktop entries and of mimeapps.list, working on strings alone and
 * touching no file. Reading cuts the text into lines, trims them and matches section headers and
 * keys, so a key counts only inside its own section. Writing puts an Exec argument through two
 * layers, quoting first and string escapes second, and the result can stand in the Exec line of a
 * new entry.
 */
#include "platform/linux/desktop_entry.hpp"

#include <glib.h>

#include <algorithm>

namespace orlavinth::platform::desktop_entry {
namespace {

// Any one of these in an argument puts quotes around the whole of it.
constexpr std::string_view k_reserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view k_default_section = "[Default Applications]";

// A carriage return is dropped at the end too, so lines of a CRLF file still match headers and
// keys.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The key of a "key=value" line, trimmed; empty for other lines.
std::string_view key_of(std::string_view line) {
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : trim(line.substr(0, equals));
}

// The string escapes every value of a desktop entry gets, applied after the quoting rules.
std::string escape_string_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

Result<std::string> exec_argument(std::string_view argument) {
    if (g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr) == FALSE ||
        argument.find('\0') != std::string_view::npos)
        return Error("tostr");
    // An empty argument needs the quotes as well, or nothing would stand for it on the command
    // line.
    const bool quote = argument.empty() || argument.find_first_of(k_reserved) != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    for (const char c : argument) {
        if (c == '%')
            out += "%%";  // a lone "%" would start a field code
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += {'\\', c};
        else
            out += c;
    }
    if (quote) out += '"';
    // The escapes come last because a reader undoes them first. With both layers a$b becomes
    // "a\$b" and then "a\\$b" in the file, and one backslash ends up as four.
    return escape_string_value(out);
}

std::vector<std::string> mime_types(std::string_view entry_text) {
    std::vector<std::string> types;
    bool in_entry = false;
    for (const std::string_view raw : lines_of(entry_text)) {
        const std::string_view line = trim(raw);
        if (line.starts_with('[')) {
            // Other groups of the entry may hold keys of the same name; a new header ends the part
            // that counts.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry || key_of(line) != "MimeType") continue;
        std::string_view value = trim(line.substr(line.find('=') + 1));
        while (!value.empty()) {
            const size_t end = value.find(';');
            const std::string_view type = trim(value.substr(0, end));
            // The list normally ends in ";", and empty pieces are skipped: "a/b;;c/d;" gives "a/b"
            // and "c/d".
            if (!type.empty()) types.emplace_back(type);
            if (end == std::string_view::npos) break;
            value.remove_prefix(end + 1);
        }
    }
    return types;
}

// Name and program go in exactly as given, so the program must already have the form exec_argument
// returns.
std::string application_entry(std::string_view name, std::string_view exec_program,
                              const std::vector<std::string>& types) {
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text += name;
    text += "\nExec=";
    text += exec_program;
    text += " %u\nTerminal=false\nMimeType=";
    for (const std::string& type : types) text += type + ";";
    text += "\n";
    return text;
}

std::string with_default_application(std::string_view mimeapps_text, std::string_view mime_type,
                                     std::string_view desktop_id) {
    const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id) + ";";
    std::vector<std::string> lines;
    for (const std::string_view line : lines_of(mimeapps_text)) lines.emplace_back(line);

    const auto section = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& line) { return trim(line) == k_default_section; });
    if (section == lines.end()) {
        // One blank line parts the new section from the text before it, unless that text is empty
        // or already ends in a blank line.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back(k_default_section);
        lines.push_back(entry);
    } else {
        // The section runs up to the next header or the end of the file; the same key in a later
        // section is left alone.
        auto end =
            std::find_if(section + 1, lines.end(), [](const std::string& line) { return trim(line).starts_with('['); });
        // The first line with this key is replaced whole, so other applications it listed are gone
        // afterwards.
        auto existing =
            std::find_if(section + 1, end, [&](const std::string& line) { return key_of(line) == mime_type; });
        if (existing != end) {
            *existing = entry;
        } else {
            // After the section's last entry, before the blank lines that part it from the next section.
            auto last = end;
            while (last != section + 1 && trim(*(last - 1)).empty()) --last;
            lines.insert(last, entry);
        }
    }
    std::string out;
    // Each line gets its newline back, so the result ends in one even where the input did not.
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace orlavinth::platform::desktop_entry
