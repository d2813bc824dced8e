#include "platform/linux/ini_document.h"

#include <cstddef>
#include <vector>

namespace aurelune::ini {

namespace {

enum class LineKind { blank, comment, section, key };

struct Line {
    std::string_view raw;  // without its "\n"; may end with "\r"
    LineKind kind = LineKind::blank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII only, so the process's locale cannot change which names match.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

Line classify(std::string_view raw, bool first) {
    Line line;
    line.raw = raw;
    std::string_view content = raw;
    // An editor's UTF-8 byte order mark in front of the first line is no part of its name.
    if (first && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    content = trim(content);
    if (content.empty()) {
        line.kind = LineKind::blank;
    } else if (content.front() == ';' || content.front() == '#') {
        line.kind = LineKind::comment;
    } else if (content.front() == '[') {
        line.kind = LineKind::section;
        std::string_view name = content.substr(1);
        name = name.substr(0, name.find(']'));
        line.name = trim(name);
    } else {
        line.kind = LineKind::key;
        const std::size_t equals = content.find('=');
        line.name = trim(content.substr(0, equals));
        if (equals != std::string_view::npos) line.value = trim(content.substr(equals + 1));
    }
    return line;
}

struct Document {
    std::vector<Line> lines;
    std::string_view lineEnd = "\n";
};

Document parse(std::string_view text) {
    Document doc;
    bool lineEndKnown = false;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view raw = text.substr(0, newline);
        if (!lineEndKnown && newline != std::string_view::npos) {
            lineEndKnown = true;
            if (!raw.empty() && raw.back() == '\r') doc.lineEnd = "\r\n";
        }
        doc.lines.push_back(classify(raw, doc.lines.empty()));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }
    return doc;
}

// Index of the first section line named section, or lines.size().
std::size_t findSection(const Document& doc, std::string_view section) {
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::section && sameName(line.name, section)) return i;
    }
    return doc.lines.size();
}

// Index one past the last line of the section that starts at line start.
std::size_t sectionEnd(const Document& doc, std::size_t start) {
    std::size_t i = start + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != LineKind::section) ++i;
    return i;
}

std::size_t findKey(const Document& doc, std::size_t start, std::size_t end, std::string_view key) {
    for (std::size_t i = start + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::key && sameName(line.name, key)) return i;
    }
    return end;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    const Document doc = parse(text);
    const std::size_t start = findSection(doc, section);
    if (start == doc.lines.size()) return std::nullopt;
    const std::size_t end = sectionEnd(doc, start);
    const std::size_t at = findKey(doc, start, end, key);
    if (at == end) return std::nullopt;
    return std::string(unquote(doc.lines[at].value));
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const Document doc = parse(text);
    const std::string_view crlfTail = doc.lineEnd.size() == 2 ? "\r" : "";
    const std::string keyLine = std::string(key) + "=" + std::string(value);

    // Every line keeps its raw text, "\r" included; each one is ended with
    // "\n" again, so a last line that had no end gets one.
    std::vector<std::string> out;
    out.reserve(doc.lines.size() + 3);
    for (const Line& line : doc.lines) out.emplace_back(line.raw);

    const std::size_t start = findSection(doc, section);
    if (start < doc.lines.size()) {
        const std::size_t end = sectionEnd(doc, start);
        const std::size_t at = findKey(doc, start, end, key);
        if (at < end) {
            const std::string_view raw = doc.lines[at].raw;
            const bool hadCr = !raw.empty() && raw.back() == '\r';
            out[at] = keyLine + (hadCr ? "\r" : "");
        } else {
            std::size_t last = end - 1;
            while (last > start && doc.lines[last].kind == LineKind::blank) --last;
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(last + 1),
                       keyLine + std::string(crlfTail));
        }
    } else {
        // Appended right after the last line, as the Windows profile functions
        // do (no blank line between sections).
        out.push_back("[" + std::string(section) + "]" + std::string(crlfTail));
        out.push_back(keyLine + std::string(crlfTail));
    }

    std::string result;
    std::size_t size = 0;
    for (const std::string& line : out) size += line.size() + 1;
    result.reserve(size);
    for (const std::string& line : out) {
        result += line;
        result += '\n';
    }
    return result;
}

}  // namespace aurelune::ini
