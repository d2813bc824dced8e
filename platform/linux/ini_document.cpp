#include "platform/linux/ini_document.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace aurelune::ini {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using LineKind = Entry::Kind;

struct Line {
    std::string_view content;  // the line without its end
    std::string_view end;      // "\r\n", "\n", "\r", or empty for a last line without one
    LineKind kind = LineKind::blank;
    std::string_view name;  // section or key name, trimmed
    std::string_view value;  // key value, trimmed
    bool hasValue = false;   // a key line with "="
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A' || c == '\r' ||
           c == '\n';
}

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

void classify(Line& line, bool first) {
    std::string_view content = line.content;
    if (first && content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        content.remove_prefix(kByteOrderMark.size());
    }
    content = trim(content);
    if (content.empty()) {
        line.kind = LineKind::blank;
        return;
    }
    if (content.front() == '[') {
        const std::size_t close = content.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::section;
            line.name = trim(content.substr(1, close - 1));
            return;
        }
    }
    line.kind = LineKind::key;
    const std::size_t equals = content.find('=');
    line.name = trim(content.substr(0, equals));
    if (equals != std::string_view::npos) {
        line.hasValue = true;
        line.value = trim(content.substr(equals + 1));
    }
}

struct Document {
    std::vector<Line> lines;
    std::string_view lineEnd = "\n";
};

Document parse(std::string_view text) {
    Document doc;
    bool lineEndKnown = false;
    while (!text.empty()) {
        Line line;
        const std::size_t stop = text.find_first_of("\r\n");
        line.content = text.substr(0, stop);
        if (stop != std::string_view::npos) {
            const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
            line.end = text.substr(stop, crlf ? 2 : 1);
            if (!lineEndKnown) {
                lineEndKnown = true;
                doc.lineEnd = line.end;
            }
        }
        classify(line, doc.lines.empty());
        text.remove_prefix(line.content.size() + line.end.size());
        doc.lines.push_back(line);
    }
    return doc;
}

// Index of the first section line named section, or lines.size().
std::size_t findSection(const Document& doc, std::string_view section) {
    section = trim(section);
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
    key = trim(key);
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
    if (at == end || !doc.lines[at].hasValue) return std::nullopt;
    return std::string(unquote(doc.lines[at].value));
}

std::vector<Entry> entries(std::string_view text) {
    const Document doc = parse(text);
    std::vector<Entry> result;
    result.reserve(doc.lines.size());
    int number = 0;
    for (const Line& line : doc.lines) {
        Entry entry;
        entry.kind = line.kind;
        entry.lineNumber = ++number;
        entry.name = std::string(line.name);
        entry.value = std::string(unquote(line.value));
        entry.hasValue = line.hasValue;
        result.push_back(std::move(entry));
    }
    return result;
}

std::string withValues(std::string_view text, const std::vector<KeyValue>& values) {
    Document doc = parse(text);
    // The texts of new and rewritten lines; a deque, so the views into them
    // that the lines hold stay valid as more are added.
    std::deque<std::string> storage;
    auto makeLine = [&doc, &storage](std::string content) {
        Line line;
        line.content = storage.emplace_back(std::move(content));
        line.end = doc.lineEnd;
        classify(line, false);
        return line;
    };

    for (const KeyValue& kv : values) {
        Line keyLine = makeLine(kv.key + "=" + kv.value);
        const std::size_t start = findSection(doc, kv.section);
        if (start < doc.lines.size()) {
            const std::size_t end = sectionEnd(doc, start);
            const std::size_t at = findKey(doc, start, end, kv.key);
            if (at < end) {
                keyLine.end = doc.lines[at].end;
                doc.lines[at] = keyLine;
            } else {
                std::size_t last = end - 1;
                while (last > start && doc.lines[last].kind == LineKind::blank) --last;
                doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(last + 1), keyLine);
            }
        } else {
            // Appended right after the last line, as the Windows profile
            // functions do (no blank line between sections).
            doc.lines.push_back(makeLine("[" + kv.section + "]"));
            doc.lines.push_back(keyLine);
        }
    }

    std::string result;
    for (const Line& line : doc.lines) {
        result += line.content;
        // Only a last line can lack an end; anything after it needs one, and
        // the text ends with one.
        result += line.end.empty() ? doc.lineEnd : line.end;
    }
    return result;
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    return withValues(text, {{std::string(section), std::string(key), std::string(value)}});
}

}  // namespace aurelune::ini
