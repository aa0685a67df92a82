/*
 * Carries out the methods a sketch calls on a text, such as substring, indexOf or toInt. METHODS
 * ties each name to a function that gets a view of the text and the arguments and returns a new
 * value, leaving the original untouched. A caller either looks up an index with textMethodIndex
 * and passes it to callTextMethod, or asks textMember for a function value bound to one text. Work
 * that grows with the length of the texts is reported through chargeTextWork, mostly before it is
 * done. Positions and lengths count UTF-16 units.
 */
#include "runtime/text_methods.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "runtime/number_format.h"

namespace voltaro {

namespace {

using Args = std::span<const SketchValue>;
using Units = std::u16string_view;

// An index argument clamped to 0 .. size, as the board's String does with its unsigned ones.
std::size_t position(const SketchValue& v, std::size_t size, std::size_t fallback) {
    // An absent argument takes the fallback, which lets substring run to the end by default.
    if (v.isUndefined()) return fallback;
    double d = toNumber(v);
    // Written as a negation so that NaN gives 0 too, as negative values do. The size comparison
    // comes before the cast, since a huge or infinite double must not be converted to size_t.
    // Fractions are cut: 2.7 is position 2.
    if (!(d > 0)) return 0;
    return d >= static_cast<double>(size) ? size : static_cast<std::size_t>(d);
}

std::u16string textOf(const SketchValue& v) {
    if (v.isText()) return std::u16string(v.asText());
    return toText(v);
}

// Finds a needle in linear time whatever the two texts hold (a plain search can cost the
// product of their lengths): Knuth, Morris and Pratt's prefix table.
class UnitSearcher {
  public:
    // border_[n] is the length of the longest proper prefix of the needle's first n units that is
    // also their suffix. For "abab" it is 0, 0, 0, 1, 2. The needle is only viewed, so its text
    // must outlive the searcher.
    explicit UnitSearcher(Units needle) : needle_(needle), border_(needle.size() + 1, 0) {
        std::size_t k = 0;
        for (std::size_t i = 1; i < needle.size(); ++i) {
            while (k > 0 && needle[i] != needle[k]) k = border_[k];
            if (needle[i] == needle[k]) ++k;
            border_[i + 1] = k;
        }
    }
    // The first occurrence starting at or after from, or npos; an empty needle is at from.
    std::size_t find(Units hay, std::size_t from) const {
        if (needle_.empty()) return from <= hay.size() ? from : Units::npos;
        if (needle_.size() == 1) return hay.find(needle_[0], from);
        // k is how many needle units match just before i, and on a mismatch it falls back without
        // moving i. Looking for "aab" in "aaab", k is 2 at index 2, drops to 1, grows to 2 again,
        // and index 3 completes the match at 1.
        std::size_t k = 0;
        for (std::size_t i = from; i < hay.size(); ++i) {
            while (k > 0 && hay[i] != needle_[k]) k = border_[k];
            if (hay[i] == needle_[k]) ++k;
            if (k == needle_.size()) return i + 1 - k;
        }
        return Units::npos;
    }
    // The last occurrence starting at or before lastStart, or npos; one pass.
    std::size_t findLast(Units hay, std::size_t lastStart) const {
        if (needle_.empty()) return std::min(lastStart, hay.size());
        std::size_t found = Units::npos;
        // The scan stops where a match starting at lastStart would end, so later occurrences are
        // not seen.
        std::size_t end = std::min(hay.size(), lastStart + needle_.size());
        std::size_t k = 0;
        for (std::size_t i = 0; i < end; ++i) {
            while (k > 0 && hay[i] != needle_[k]) k = border_[k];
            if (hay[i] == needle_[k]) ++k;
            if (k == needle_.size()) {
                found = i + 1 - k;
                // Falling back to the border keeps overlapping matches in view: in "aaa" the
                // needle "aa" is found at 0 and then at 1. It also brings k below the needle's
                // size before needle_[k] is read again.
                k = border_[k];
            }
        }
        return found;
    }

  private:
    Units needle_;
    std::vector<std::size_t> border_;
};

// A one-unit needle is looked for with a plain scan; a longer one with the prefix table.
TextWork searchWork(Units needle) {
    return needle.size() <= 1 ? TextWork::Scan : TextWork::Search;
}

// The last occurrence starting at or before from, or npos (as std::u16string::rfind).
std::size_t findLast(Units hay, Units needle, std::size_t from) {
    // Has to come first, since the subtraction below would wrap for a needle longer than the text.
    if (needle.size() > hay.size()) return Units::npos;
    return UnitSearcher(needle).findLast(hay, std::min(from, hay.size() - needle.size()));
}

// The methods that return a text pass it through here, so the cost of the copy is charged in one
// place, before the value is made.
SketchValue text(std::u16string units) {
    chargeTextWork(units.size(), TextWork::Copy);
    return SketchValue::text(std::move(units));
}

SketchValue number(double d) {
    return SketchValue::number(d);
}

// Folds ASCII letters alone; accented and other letters stay as they are, here and in upper.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}
char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool isBlank(char16_t c) {
    // Space, or one of the five control characters from tab to carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The number at the start of the text, as toInt() and toFloat() read it: leading blanks
// skipped, then an optional sign and digits (and a fraction for toFloat); 0 when none.
double leadingNumber(Units t, bool fraction) {
    // "  -12.7abc" gives -12 for toInt, which stops at the point, and -12.7 for toFloat, which
    // stops at 'a'.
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
    // i counts the blanks as well, so a long run of spaces before the number is charged too.
    chargeTextWork(i, TextWork::Numeral);
    // Covers an empty text, a lone sign and a lone point. Past this line ascii holds at least one
    // digit, so ascii[0], numeral[0] and numeral.back() exist.
    if (digits == 0) return 0;
    bool negative = !ascii.empty() && ascii[0] == '-';
    std::string numeral = ascii.substr(ascii[0] == '-' || ascii[0] == '+' ? 1 : 0);
    // Pads or trims a bare point before parsing: ".5" becomes "0.5" and "5." becomes "5".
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
    double d = toNumber(nativeArg(a, 0));
    // NaN fails both comparisons and gives the empty text, as any index outside the text does.
    if (!(d >= 0 && d < static_cast<double>(self.size()))) return text(u"");
    return text(std::u16string(1, self[static_cast<std::size_t>(d)]));
}
SketchValue substring(Units self, Args a) {
    std::size_t from = position(nativeArg(a, 0), self.size(), 0);
    std::size_t to = position(nativeArg(a, 1), self.size(), self.size());
    // Reversed bounds are exchanged: substring(5, 2) of "abcdefg" gives "cde", the same as
    // substring(2, 5). Without this, to - from would wrap.
    if (to < from) std::swap(from, to);
    return text(std::u16string(self.substr(from, to - from)));
}
SketchValue indexOf(Units self, Args a) {
    std::u16string needle = textOf(nativeArg(a, 0));
    std::size_t from = position(nativeArg(a, 1), self.size(), 0);
    // Position keeps from within the text, so the subtraction cannot go below zero. The needle is
    // counted because building its table takes time as well.
    chargeTextWork(self.size() - from + needle.size(), searchWork(needle));
    std::size_t at = UnitSearcher(needle).find(self, from);
    return number(at == Units::npos ? -1 : static_cast<double>(at));
}
SketchValue lastIndexOf(Units self, Args a) {
    std::u16string needle = textOf(nativeArg(a, 0));
    // Without a start the search covers the whole text. With one, a match may extend past it: in
    // "abcabc", "bc" from 3 gives 1, and from 4 gives 4.
    std::size_t from = position(nativeArg(a, 1), self.size(), self.size());
    chargeTextWork(self.size() + needle.size(), searchWork(needle));
    std::size_t at = findLast(self, needle, from);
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
    chargeTextWork(out.size(), TextWork::CaseFold);
    return text(std::move(out));
}
SketchValue toLowerCase(Units self, Args) {
    std::u16string out(self);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    chargeTextWork(out.size(), TextWork::CaseFold);
    return text(std::move(out));
}
SketchValue trim(Units self, Args) {
    std::size_t b = 0, e = self.size();
    while (b < e && isBlank(self[b])) ++b;
    while (e > b && isBlank(self[e - 1])) --e;
    return text(std::u16string(self.substr(b, e - b)));
}
SketchValue replace(Units self, Args a) {
    std::u16string from = textOf(nativeArg(a, 0));
    std::u16string to = textOf(nativeArg(a, 1));
    // An empty needle is found at every position without moving at forward, so the loop below
    // would not advance.
    if (from.empty()) return text(std::u16string(self));
    // One charge covers the whole loop, because successive searches go on behind the last match
    // and so pass over the text about once.
    chargeTextWork(self.size() + from.size(), searchWork(from));
    UnitSearcher searcher(from);
    std::u16string out;
    std::size_t at = 0;
    std::size_t matches = 0;
    while (true) {
        std::size_t found = searcher.find(self, at);
        if (found == Units::npos) break;
        out.append(self.substr(at, found - at));
        out.append(to);
        ++matches;
        if (out.size() > MAX_TEXT_LENGTH) break;  // SketchValue::text refuses it below
        // Goes on behind the match and reads from self, not out, so inserted text is not searched
        // again: replacing "a" by "aa" in "aba" gives "aabaa" and ends.
        at = found + from.size();
    }
    chargeTextWork(matches, TextWork::Match);
    out.append(self.substr(std::min(at, self.size())));
    return text(std::move(out));
}
SketchValue removeUnits(Units self, Args a) {
    std::size_t from = position(nativeArg(a, 0), self.size(), 0);
    // Without a count everything from the position on goes: remove(2) leaves "ab" of "abcdef". A
    // given count is held to what follows from, so remove(1, 2) leaves "adef" and from + count
    // stays within the text.
    std::size_t count = nativeArg(a, 1).isUndefined()
                            ? self.size() - from
                            : position(nativeArg(a, 1), self.size() - from, 0);
    std::u16string out(self.substr(0, from));
    out.append(self.substr(from + count));
    return text(std::move(out));
}
SketchValue setCharAt(Units self, Args a) {
    std::u16string out(self);
    double d = toNumber(nativeArg(a, 0));
    std::u16string c = textOf(nativeArg(a, 1));
    // An index outside the text, NaN or an empty replacement leaves the text as it was. Of a
    // longer replacement the first unit is used.
    if (d >= 0 && d < static_cast<double>(out.size()) && !c.empty()) {
        out[static_cast<std::size_t>(d)] = c[0];
    }
    return text(std::move(out));
}
SketchValue concat(Units self, Args a) {
    std::u16string out(self);
    out.append(textOf(nativeArg(a, 0)));
    return text(std::move(out));
}
// An argument as text: the text itself when it is one (no copy), else its text form.
class TextArg {
  public:
    explicit TextArg(const SketchValue& v) {
        if (v.isText()) {
            view_ = v.asText();
        } else {
            own_ = toText(v);
            view_ = own_;
        }
    }
    // A copy's view_ would still point into the own_ of the object it came from, so copying is
    // ruled out.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    Units view() const { return view_; }

  private:
    std::u16string own_;
    Units view_;
};

bool sameUnits(Units a, Units b) {
    chargeTextWork(std::min(a.size(), b.size()), TextWork::Compare);
    // The sizes are compared first, so memcmp stays within both texts. Empty views skip it, as
    // their data pointer may be null.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

SketchValue startsWith(Units self, Args a) {
    TextArg prefix(nativeArg(a, 0));
    std::size_t offset = position(nativeArg(a, 1), self.size(), 0);
    // The offset is at most the size, where substr still gives an empty view. If fewer units
    // remain than the prefix has, the sizes differ and the answer is false.
    return SketchValue::boolean(
        sameUnits(self.substr(offset).substr(0, prefix.view().size()), prefix.view()));
}
SketchValue endsWith(Units self, Args a) {
    TextArg suffix(nativeArg(a, 0));
    Units s = suffix.view();
    // The size test guards the subtraction, which would wrap for a suffix longer than the text.
    return SketchValue::boolean(self.size() >= s.size() &&
                                sameUnits(self.substr(self.size() - s.size()), s));
}
SketchValue equals(Units self, Args a) {
    TextArg other(nativeArg(a, 0));
    return SketchValue::boolean(sameUnits(self, other.view()));
}
SketchValue equalsIgnoreCase(Units self, Args a) {
    TextArg otherArg(nativeArg(a, 0));
    Units other = otherArg.view();
    chargeTextWork(std::min(other.size(), self.size()), TextWork::CaseFold);
    if (other.size() != self.size()) return SketchValue::boolean(false);
    for (std::size_t i = 0; i < self.size(); ++i) {
        if (lower(self[i]) != lower(other[i])) return SketchValue::boolean(false);
    }
    return SketchValue::boolean(true);
}
SketchValue compareTo(Units self, Args a) {
    TextArg otherArg(nativeArg(a, 0));
    Units other = otherArg.view();
    // The first unit that differs decides; memcmp finds where the texts part.
    std::size_t n = std::min(self.size(), other.size());
    chargeTextWork(n, TextWork::Compare);
    std::size_t i = 0;
    // Skips equal stretches 64 units at a time, then goes unit by unit: with 200 equal units,
    // three blocks reach 192 and the plain loop does the last 8. memcmp serves here for equality
    // alone, because the order of bytes need not be the order of 16-bit units.
    constexpr std::size_t BLOCK = 64;
    while (i + BLOCK <= n &&
           std::memcmp(self.data() + i, other.data() + i, BLOCK * sizeof(char16_t)) == 0) {
        i += BLOCK;
    }
    while (i < n && self[i] == other[i]) ++i;
    // With no difference in the shared length the shorter text comes first: "ab" against "abc"
    // gives -1. Otherwise the numeric order of the differing units decides.
    int c = i < n ? (self[i] < other[i] ? -1 : 1)
                  : (self.size() < other.size()   ? -1
                     : self.size() > other.size() ? 1
                                                  : 0);
    return number(c);
}
SketchValue itself(Units self, Args) {
    return text(std::u16string(self));
}
// Texts manage their own storage, so reserve has nothing to do and reports success.
SketchValue nothing(Units, Args) {
    return SketchValue::boolean(true);
}

// changes marks the methods whose result is the altered text itself; isChangingTextMethod passes
// the mark on. The functions return that text and do not write to self.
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

}  // namespace

// Names are compared exactly, including case; -1 means there is no such method.
int textMethodIndex(std::string_view name) {
    for (std::size_t i = 0; i < std::size(METHODS); ++i) {
        if (METHODS[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// The index is used unchecked, so it must be a result of textMethodIndex other than -1.
SketchValue callTextMethod(int index, std::u16string_view self, std::span<const SketchValue> args) {
    return METHODS[index].method(self, args);
}

SketchValue textMember(const SketchValue& self, const std::string& name) {
    int index = textMethodIndex(name);
    if (index < 0) return SketchValue();
    Method method = METHODS[index].method;
    // The closure holds its own SketchValue, so the function can be called after the caller's
    // variable is gone. self has to be a text, since the method is run on its asText().
    return FunctionCell::native("String." + name,
                                [self, method](Args args) { return method(self.asText(), args); });
}

bool isChangingTextMethod(std::string_view name) {
    int index = textMethodIndex(name);
    return index >= 0 && METHODS[index].changes;
}

}  // namespace voltaro
