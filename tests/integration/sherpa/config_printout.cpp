/*
 * Turns a record printed in a log into a flat map from dotted names to text. The search function
 * finds the record's heading, then a recursive parser walks the items behind it, and record() and
 * value() call each other for nested records. They share one read position, so each call continues
 * where the last one stopped. For example, A(x=1, y=B(z="t")) gives x as 1 and y.z as t.
 */
#include "config_printout.hpp"

#include <cctype>

namespace orlavinth::test {

namespace {

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // At the character after "Name(": reads key=value items up to the matching ')'.
    bool record(const std::string& prefix, ConfigPrintout& out) {
        while (true) {
            skip_separators();
            if (m_pos >= m_text.size()) return false;
            if (m_text[m_pos] == ')') {
                ++m_pos;
                return true;
            }
            const std::size_t eq = m_text.find('=', m_pos);
            if (eq == std::string_view::npos) return false;
            const std::string key = prefix + std::string(m_text.substr(m_pos, eq - m_pos));
            m_pos = eq + 1;
            if (!value(key, out)) return false;
        }
    }

private:
    // Quoted text is taken up to the next quote, so commas and brackets inside it are kept; an
    // escaped quote is not recognised.
    bool value(const std::string& key, ConfigPrintout& out) {
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            const std::size_t close = m_text.find('"', m_pos + 1);
            if (close == std::string_view::npos) return false;
            out[key] = std::string(m_text.substr(m_pos + 1, close - m_pos - 1));
            m_pos = close + 1;
            return true;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != ',' && m_text[m_pos] != ')' && m_text[m_pos] != '(') {
            ++m_pos;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '(') {  // a nested record: its type name is dropped
            ++m_pos;
            return record(key + ".", out);
        }
        // Text that ends here without a bracket is still stored, but record() then finds no
        // closing one and reports failure.
        out[key] = std::string(m_text.substr(start, m_pos - start));
        return true;
    }

    void skip_separators() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ',' || m_text[m_pos] == ' ' || m_text[m_pos] == '\n')) {
            ++m_pos;
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

std::optional<ConfigPrintout> parse_config_printout(std::string_view log, std::string_view record) {
    const std::string opening = std::string(record) + "(";
    // Moving on by one character lets the search pass over matches that are only part of a longer
    // name.
    for (std::size_t at = log.find(opening); at != std::string_view::npos; at = log.find(opening, at + 1)) {
        // "embedding=SpeakerEmbeddingExtractorConfig(" is nested in another record's printout.
        if (at > 0 && (is_name_char(log[at - 1]) || log[at - 1] == '=')) continue;
        ConfigPrintout out;
        Parser parser(log.substr(at + opening.size()));
        // A record cut off in the log yields nothing, rather than a partly filled map.
        if (!parser.record("", out)) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

}  // namespace orlavinth::test
