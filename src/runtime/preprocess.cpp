#include "runtime/preprocess.h"

#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

namespace voltaro {

namespace {

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string stripComments(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
            while (i < in.size() && in[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            std::size_t end = in.find("*/", i + 2);
            std::size_t stop = end == std::string_view::npos ? in.size() : end + 2;
            for (std::size_t j = i; j < stop; ++j) {
                if (in[j] == '\n') out.push_back('\n');
            }
            i = stop;
        } else if (c == '"' || c == '\'') {
            out.push_back(c);
            ++i;
            while (i < in.size()) {
                char d = in[i];
                if (d == '\\' && i + 1 < in.size()) {
                    out.push_back(d);
                    out.push_back(in[i + 1]);
                    i += 2;
                    continue;
                }
                out.push_back(d);
                ++i;
                if (d == c) break;
            }
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

struct Definition {
    std::string name;
    std::string value;
    int line = 0;
};

// Where the line's text after `directive` begins, when the line (past leading blanks)
// begins with it; 0 when it does not.
std::size_t afterDirective(std::string_view line, std::string_view directive) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (line.substr(i, directive.size()) != directive) return 0;
    return i + directive.size();
}

// Reads "#define NAME VALUE" from one line (without its line feed).
bool readDefinition(std::string_view line, Definition& def) {
    std::size_t i = afterDirective(line, "#define");
    if (i == 0) return false;
    std::size_t gap = i;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == gap) return false;
    std::size_t nameStart = i;
    while (i < line.size() && isWordChar(line[i])) ++i;
    if (i == nameStart) return false;
    std::size_t nameEnd = i;
    gap = i;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == gap) return false;
    std::size_t valueEnd = line.size();
    // The value is trimmed of all white space at its end, a carriage return included.
    while (valueEnd > i && (isBlank(line[valueEnd - 1]) || line[valueEnd - 1] == '\r' ||
                            line[valueEnd - 1] == '\v' || line[valueEnd - 1] == '\f')) {
        --valueEnd;
    }
    if (valueEnd <= i) return false;
    def.name = std::string(line.substr(nameStart, nameEnd - nameStart));
    def.value = std::string(line.substr(i, valueEnd - i));
    return true;
}

// Whether the line is `#include "pitches.h"` (or with angle brackets): the note table that
// the tone examples keep beside the sketch.
bool includesPitches(std::string_view line) {
    std::size_t i = afterDirective(line, "#include");
    if (i == 0) return false;
    while (i < line.size() && isBlank(line[i])) ++i;
    std::string_view rest = line.substr(i);
    while (!rest.empty() && (isBlank(rest.back()) || rest.back() == '\r')) rest.remove_suffix(1);
    return rest == "\"pitches.h\"" || rest == "<pitches.h>";
}

// NOTE_B0 (31 Hz) to NOTE_DS8 (4978 Hz): equal temperament from A4 = 440 Hz, rounded to
// hundredths and then to whole hertz, which gives the table's well-known values.
void addPitchDefinitions(std::vector<Definition>& defs, int line) {
    static const char* const NAMES[] = {"C",  "CS", "D",  "DS", "E",  "F",
                                        "FS", "G",  "GS", "A",  "AS", "B"};
    for (int key = 23; key <= 111; ++key) {
        const double hertz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        const double cents = std::round(hertz * 100.0) / 100.0;
        const long whole = static_cast<long>(std::floor(cents + 0.5));
        defs.push_back({std::string("NOTE_") + NAMES[key % 12] + std::to_string(key / 12 - 1),
                        std::to_string(whole), line});
    }
}

// Applies fn to each line's text (without the line feed), replacing it by the result.
template <typename Fn>
std::string mapLines(const std::string& text, Fn fn) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line(text.data() + start,
                              (end == std::string::npos ? text.size() : end) - start);
        out.append(fn(line));
        if (end == std::string::npos) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

std::unordered_set<std::string> wordsOf(const std::string& text) {
    std::unordered_set<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && isWordChar(text[i])) ++i;
        words.emplace(text, start, i - start);
    }
    return words;
}

// Replaces every word of text equal to the name by the value, in one pass over the words:
// linear in the text whatever the name's length. False, with text unchanged, when the text
// would grow past limit.
bool substitute(std::string& text, const Definition& def, std::size_t limit) {
    std::string out;
    std::size_t at = 0;
    std::size_t i = 0;
    bool changed = false;
    const std::size_t n = text.size();
    while (i < n) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < n && isWordChar(text[i])) ++i;
        if (i - start != def.name.size() || text.compare(start, i - start, def.name) != 0) continue;
        if (!changed) out.reserve(n);
        changed = true;
        out.append(text, at, start - at);
        out.append(def.value);
        if (out.size() > limit) return false;
        at = i;
    }
    if (changed) {
        out.append(text, at, std::string::npos);
        if (out.size() > limit) return false;
        text = std::move(out);
    }
    return true;
}

}  // namespace

std::string preprocessSketch(std::string_view input, int& tooLongAtLine) {
    tooLongAtLine = 0;
    // Editors may save a byte-order mark; it is not part of the sketch.
    if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    std::string text = stripComments(input);

    std::vector<Definition> defs;
    int lineNumber = 0;
    text = mapLines(text, [&](std::string_view line) -> std::string {
        Definition def;
        ++lineNumber;
        if (readDefinition(line, def)) {
            def.line = lineNumber;
            defs.push_back(std::move(def));
            return {};
        }
        if (includesPitches(line)) addPitchDefinitions(defs, lineNumber);
        return std::string(line);
    });
    // A pass is needed only for a name that occurs as a word; the words of inserted values
    // join the set. The budget bounds the work of many definitions over a long text.
    std::unordered_set<std::string> words = wordsOf(text);
    std::size_t budget = MAX_SUBSTITUTION_WORK;
    // Only what the definitions add counts against the bound: a long sketch stays loadable.
    const std::size_t limit = text.size() + MAX_PREPROCESSED_LENGTH;
    for (const Definition& def : defs) {
        if (!words.count(def.name)) continue;
        if (text.size() > budget || !substitute(text, def, limit)) {
            tooLongAtLine = def.line;
            break;
        }
        budget -= text.size();
        for (const std::string& w : wordsOf(def.value)) words.insert(w);
    }

    return mapLines(text, [](std::string_view line) -> std::string {
        std::size_t i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i < line.size() && line[i] == '#') return {};
        return std::string(line);
    });
}

std::string preprocessSketch(std::string_view text, bool& tooLong) {
    int line = 0;
    std::string out = preprocessSketch(text, line);
    tooLong = line != 0;
    return out;
}

std::string preprocessSketch(std::string_view text) {
    int line = 0;
    return preprocessSketch(text, line);
}

}  // namespace voltaro
