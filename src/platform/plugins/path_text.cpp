/*
 * Splits a path on "/", works on the list of parts and builds a new string from them, so the
 * result never depends on what exists on disk. Splitting drops empty and "." parts and with them
 * the leading and trailing "/"; callers that need those read them from the original text and put
 * them back. normalize, join and resolve go through folded, which cancels ".." against the part
 * before it, while dirname, basename and extname take the parts as written and leave ".."
 * unfolded.
 */
#include "platform/plugins/path_text.hpp"

namespace orlavinth::platform::plugins::path_text {
namespace {

// The views point into the caller's text, so they are valid only as long as it is.
std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::string_view piece = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (!piece.empty() && piece != ".") out.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// The last real component (trailing "/" and "." ignored), or empty.
std::string_view last_component(std::string_view path) {
    const auto parts = pieces(path);
    return parts.empty() ? std::string_view() : parts.back();
}

// In "a/b/../../../c" the first two ".." remove "b" and "a"; the third finds nothing left and is
// kept, giving "../c".
std::string folded(std::string_view path) {
    const bool absolute = is_absolute(path);
    std::vector<std::string_view> kept;
    for (std::string_view piece : pieces(path)) {
        if (piece != "..") {
            kept.push_back(piece);
        } else if (!kept.empty() && kept.back() != "..") {
            kept.pop_back();
        } else if (!absolute) {
            kept.push_back(piece);
        }
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    return out;
}

}  // namespace

bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string normalize(std::string_view path) {
    std::string out = folded(path);
    const bool trailing = !path.empty() && path.back() == '/';
    if (out.empty()) return trailing ? "./" : ".";
    if (trailing && out.back() != '/') out.push_back('/');
    return out;
}

// A later absolute piece does not start over: "a" and "/b" become "a//b", which normalizes to
// "a/b".
std::string join(const std::vector<std::string>& paths) {
    std::string whole;
    for (const std::string& p : paths) {
        if (p.empty()) continue;
        if (!whole.empty()) whole += '/';
        whole += p;
    }
    return whole.empty() ? "." : normalize(whole);
}

std::string resolve(const std::vector<std::string>& paths, std::string_view cwd) {
    std::string whole;
    // Walks from the back and stops once the text is absolute: "a", "/b", "c" gives "c", then
    // "/b/c", and "a" is never read.
    for (auto it = paths.rbegin(); it != paths.rend() && !is_absolute(whole); ++it)
        if (!it->empty()) whole = whole.empty() ? *it : *it + "/" + whole;
    if (!is_absolute(whole)) whole = whole.empty() ? std::string(cwd) : std::string(cwd) + "/" + whole;
    const std::string out = folded(whole);
    return out.empty() ? "/" : out;
}

Result<std::string> dirname(std::string_view path) {
    auto parts = pieces(path);
    if (parts.empty()) return Error("Couldn't get the parent directory");
    parts.pop_back();
    std::string out = is_absolute(path) ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext) {
    const std::string_view name = last_component(path);
    if (name.empty() || name == "..") return Error("Couldn't get the basename");
    // The size check keeps a name that equals the suffix: ".txt" with ext ".txt" stays ".txt".
    if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
        return std::string(name.substr(0, name.size() - ext->size()));
    return std::string(name);
}

Result<std::string> extname(std::string_view path) {
    const std::string_view name = last_component(path);
    const std::size_t dot = name.rfind('.');
    if (name.empty() || name == ".." || dot == std::string_view::npos || dot == 0)
        return Error("Couldn't get the extension of the file");
    return std::string(name.substr(dot + 1));
}

}  // namespace orlavinth::platform::plugins::path_text
