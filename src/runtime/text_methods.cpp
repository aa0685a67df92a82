#include "runtime/text_methods.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "runtime/number_format.h"

namespace voltaro {

namespace {

using Args = std::span<const SketchValue>;
using Units = std::u16string_view;

const SketchValue& arg(Args args, std::size_t i) {
    static const SketchValue missing;
    return i < args.size() ? args[i] : missing;
}

// An index argument clamped to 0 .. size, as the board's String does with its unsigned ones.
std::size_t position(const SketchValue& v, std::size_t size, std::size_t fallback) {
    if (v.isUndefined()) return fallback;
    double d = toNumber(v);
    if (!(d > 0)) return 0;
    return d >= static_cast<double>(size) ? size : static_cast<std::size_t>(d);
}

std::u16string textOf(const SketchValue& v) {
    if (v.isText()) return std::u16string(v.asText());
    return toText(v);
}

SketchValue text(std::u16string units) {
    chargeTextWork(units.size());
    return SketchValue::text(std::move(units));
}

SketchValue number(double d) {
    return SketchValue::number(d);
}

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}
char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool isBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The number at the start of the text, as toInt() and toFloat() read it: leading blanks
// skipped, then an optional sign and digits (and a fraction for toFloat); 0 when none.
double leadingNumber(Units t, bool fraction) {
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    std::string ascii;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ascii.push_back(static_cast<char>(t[i++]));
    bool point = false;
    std::size_t digits = 0;
    for (; i < t.size(); ++i) {
        if (t[i] >= u'0' && t[i] <= u'9') {
            ascii.push_back(static_cast<char>(t[i]));
            ++digits;
        } else if (fraction && t[i] == u'.' && !point) {
            point = true;
            ascii.push_back('.');
        } else {
            break;
        }
    }
    chargeTextWork(i);
    if (digits == 0) return 0;
    bool negative = !ascii.empty() && ascii[0] == '-';
    std::string numeral = ascii.substr(ascii[0] == '-' || ascii[0] == '+' ? 1 : 0);
    if (numeral[0] == '.') numeral = "0" + numeral;
    if (numeral.back() == '.') numeral.pop_back();
    double value = parseDecimalNumeral(numeral);
    if (!fraction) value = std::trunc(value);
    return negative ? -value : value;
}

using Method = SketchValue (*)(Units self, Args args);

SketchValue length(Units self, Args) {
    return number(static_cast<double>(self.size()));
}
SketchValue isEmpty(Units self, Args) {
    return SketchValue::boolean(self.empty());
}
SketchValue charAt(Units self, Args a) {
    double d = toNumber(arg(a, 0));
    if (!(d >= 0 && d < static_cast<double>(self.size()))) return text(u"");
    return text(std::u16string(1, self[static_cast<std::size_t>(d)]));
}
SketchValue substring(Units self, Args a) {
    std::size_t from = position(arg(a, 0), self.size(), 0);
    std::size_t to = position(arg(a, 1), self.size(), self.size());
    if (to < from) std::swap(from, to);
    return text(std::u16string(self.substr(from, to - from)));
}
SketchValue indexOf(Units self, Args a) {
    std::u16string needle = textOf(arg(a, 0));
    std::size_t from = position(arg(a, 1), self.size(), 0);
    chargeTextWork(self.size());
    std::size_t at = self.find(needle, from);
    return number(at == Units::npos ? -1 : static_cast<double>(at));
}
SketchValue lastIndexOf(Units self, Args a) {
    std::u16string needle = textOf(arg(a, 0));
    std::size_t from = position(arg(a, 1), self.size(), self.size());
    chargeTextWork(self.size());
    std::size_t at = self.rfind(needle, from);
    return number(at == Units::npos ? -1 : static_cast<double>(at));
}
SketchValue toInt(Units self, Args) {
    return number(leadingNumber(self, false));
}
SketchValue toFloat(Units self, Args) {
    return number(leadingNumber(self, true));
}
SketchValue toUpperCase(Units self, Args) {
    std::u16string out(self);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return text(std::move(out));
}
SketchValue toLowerCase(Units self, Args) {
    std::u16string out(self);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return text(std::move(out));
}
SketchValue trim(Units self, Args) {
    std::size_t b = 0, e = self.size();
    while (b < e && isBlank(self[b])) ++b;
    while (e > b && isBlank(self[e - 1])) --e;
    return text(std::u16string(self.substr(b, e - b)));
}
SketchValue replace(Units self, Args a) {
    std::u16string from = textOf(arg(a, 0));
    std::u16string to = textOf(arg(a, 1));
    if (from.empty()) return text(std::u16string(self));
    std::u16string out;
    std::size_t at = 0;
    while (true) {
        std::size_t found = self.find(from, at);
        if (found == Units::npos) break;
        out.append(self.substr(at, found - at));
        out.append(to);
        if (out.size() > MAX_TEXT_LENGTH) break;  // SketchValue::text refuses it below
        at = found + from.size();
    }
    out.append(self.substr(std::min(at, self.size())));
    return text(std::move(out));
}
SketchValue removeUnits(Units self, Args a) {
    std::size_t from = position(arg(a, 0), self.size(), 0);
    std::size_t count =
        arg(a, 1).isUndefined() ? self.size() - from : position(arg(a, 1), self.size() - from, 0);
    std::u16string out(self.substr(0, from));
    out.append(self.substr(from + count));
    return text(std::move(out));
}
SketchValue setCharAt(Units self, Args a) {
    std::u16string out(self);
    double d = toNumber(arg(a, 0));
    std::u16string c = textOf(arg(a, 1));
    if (d >= 0 && d < static_cast<double>(out.size()) && !c.empty()) {
        out[static_cast<std::size_t>(d)] = c[0];
    }
    return text(std::move(out));
}
SketchValue concat(Units self, Args a) {
    std::u16string out(self);
    out.append(textOf(arg(a, 0)));
    return text(std::move(out));
}
SketchValue startsWith(Units self, Args a) {
    std::u16string prefix = textOf(arg(a, 0));
    std::size_t offset = position(arg(a, 1), self.size(), 0);
    chargeTextWork(prefix.size());
    return SketchValue::boolean(self.substr(offset).substr(0, prefix.size()) == prefix);
}
SketchValue endsWith(Units self, Args a) {
    std::u16string suffix = textOf(arg(a, 0));
    chargeTextWork(suffix.size());
    return SketchValue::boolean(self.size() >= suffix.size() &&
                                self.substr(self.size() - suffix.size()) == suffix);
}
SketchValue equals(Units self, Args a) {
    std::u16string other = textOf(arg(a, 0));
    chargeTextWork(std::min(other.size(), self.size()));
    return SketchValue::boolean(self == other);
}
SketchValue equalsIgnoreCase(Units self, Args a) {
    std::u16string other = textOf(arg(a, 0));
    chargeTextWork(std::min(other.size(), self.size()));
    if (other.size() != self.size()) return SketchValue::boolean(false);
    for (std::size_t i = 0; i < self.size(); ++i) {
        if (lower(self[i]) != lower(other[i])) return SketchValue::boolean(false);
    }
    return SketchValue::boolean(true);
}
SketchValue compareTo(Units self, Args a) {
    std::u16string other = textOf(arg(a, 0));
    chargeTextWork(std::min(other.size(), self.size()));
    int c = self.compare(other);
    return number(c < 0 ? -1 : c > 0 ? 1 : 0);
}
SketchValue itself(Units self, Args) {
    return text(std::u16string(self));
}
SketchValue nothing(Units, Args) {
    return SketchValue::boolean(true);
}

struct Entry {
    std::string_view name;
    Method method;
    bool changes;
};

constexpr Entry METHODS[] = {
    {"length", length, false},
    {"isEmpty", isEmpty, false},
    {"charAt", charAt, false},
    {"substring", substring, false},
    {"indexOf", indexOf, false},
    {"lastIndexOf", lastIndexOf, false},
    {"toInt", toInt, false},
    {"toFloat", toFloat, false},
    {"toDouble", toFloat, false},
    {"toUpperCase", toUpperCase, true},
    {"toLowerCase", toLowerCase, true},
    {"trim", trim, true},
    {"replace", replace, true},
    {"remove", removeUnits, true},
    {"setCharAt", setCharAt, true},
    {"concat", concat, true},
    {"startsWith", startsWith, false},
    {"endsWith", endsWith, false},
    {"equals", equals, false},
    {"equalsIgnoreCase", equalsIgnoreCase, false},
    {"compareTo", compareTo, false},
    {"c_str", itself, false},
    {"reserve", nothing, false},
};

const Entry* find(std::string_view name) {
    for (const Entry& e : METHODS) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

}  // namespace

SketchValue textMember(const SketchValue& self, const std::string& name) {
    const Entry* entry = find(name);
    if (!entry) return SketchValue();
    Method method = entry->method;
    return FunctionCell::native("String." + name,
                                [self, method](Args args) { return method(self.asText(), args); });
}

bool isChangingTextMethod(std::string_view name) {
    const Entry* entry = find(name);
    return entry && entry->changes;
}

}  // namespace voltaro
