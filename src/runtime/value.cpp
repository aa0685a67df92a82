/*
 * Builds the sketch's runtime values, converts them between kinds and applies the operators to
 * them. Texts, arrays, objects and functions live in cells that values point to, and texts and
 * functions made here are handed out with a reference already taken. Most operators first reduce
 * objects, functions and arrays with toPrimitive, then work on numbers or texts. Three
 * thread-local items are shared: the current work budget and the counts of live text units and
 * array elements. Work is charged only while a TextWorkScope is open on the thread, and a charge
 * that takes the budget below zero throws.
 */
#include "runtime/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/number_format.h"

namespace voltaro {

// ---- text work of a slice -------------------------------------------------------------

namespace {

// The budget of the slice running on this thread, if any. Only a pointer lives here: the
// count itself belongs to the run.
thread_local TextWorkBudget* currentTextWork = nullptr;

}  // namespace

// The kind's numeric value is the price per unit. Outside a TextWorkScope the work is free. The
// amount is taken off before the test, so once the budget is below zero further charges throw as
// well until a new scope sets it again; landing exactly on zero still passes.
void chargeTextWork(std::size_t units, TextWork kind) {
    TextWorkBudget* work = currentTextWork;
    if (!work) return;
    // Texts are at most MAX_TEXT_LENGTH long, so the product cannot overflow.
    work->left -= static_cast<std::int64_t>(units) * static_cast<std::int64_t>(kind);
    if (work->left < 0) throw SketchSliceLimitError(TEXT_WORK_MESSAGE);
}

void chargeSliceWork(double nanoseconds, const char* message) {
    TextWorkBudget* work = currentTextWork;
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // times.
    if (!work || !(nanoseconds > 0)) return;
    const double ticks = nanoseconds * static_cast<double>(TEXT_WORK_TICKS_PER_NS);
    // Converting a double beyond the int64 range is undefined behaviour, so a huge cost is capped
    // at a whole slice's budget.
    work->left -= ticks < static_cast<double>(MAX_TEXT_WORK_PER_SLICE)
                      ? static_cast<std::int64_t>(ticks)
                      : MAX_TEXT_WORK_PER_SLICE;
    if (work->left < 0) throw SketchSliceLimitError(message);
}

// Fills the budget and makes it current for this thread, remembering the one before so that scopes
// can nest. Only its address is kept: the budget must outlive the scope.
TextWorkScope::TextWorkScope(TextWorkBudget& budget, std::int64_t limit) noexcept
    : saved_(currentTextWork) {
    budget.left = limit;
    currentTextWork = &budget;
}

// Puts the outer budget back, also when a limit error unwinds the stack. Nested scopes must
// therefore end in reverse order, on the thread that opened them.
TextWorkScope::~TextWorkScope() {
    currentTextWork = saved_;
}

// ---- makers ----------------------------------------------------------------------------

SketchValue SketchValue::text(std::u16string units) {
    // Tested before the buffer is made, which also guarantees that the length fits the 32-bit
    // field textView stores.
    if (units.size() > MAX_TEXT_LENGTH) {
        throw SketchRuntimeError("Text too long — a text may hold at most 4194304 characters.");
    }
    auto* buffer = new TextBuffer;
    buffer->units = std::move(units);
    try {
        // No value owns the buffer yet, so if the live-text limit makes this throw, it has to be
        // deleted by hand.
        buffer->account();
    } catch (...) {
        delete buffer;
        throw;
    }
    return textView(buffer, static_cast<std::uint32_t>(buffer->units.size()));
}

SketchValue SketchValue::text(std::u16string_view units) {
    return text(std::u16string(units));
}

SketchValue SketchValue::textFromUtf8(std::string_view utf8) {
    return text(utf8ToUtf16(utf8));
}

// A text value is a buffer plus a length, so it can cover just the start of a buffer. addInPlace
// depends on this: it compares the two lengths before it lets a buffer grow.
SketchValue SketchValue::textView(TextBuffer* buffer, std::uint32_t length) noexcept {
    SketchValue v(ValueKind::Text);
    buffer->retain();
    v.aux_ = length;
    // The address stored is that of the RefCounted base, which need not equal the derived object's
    // address. Code that reads bits_ back must go through RefCounted too.
    v.bits_ = reinterpret_cast<std::uint64_t>(static_cast<RefCounted*>(buffer));
    return v;
}

SketchValue SketchValue::object(SketchObject* object) noexcept {
    SketchValue v(ValueKind::Object);
    object->retain();
    v.bits_ = reinterpret_cast<std::uint64_t>(static_cast<RefCounted*>(object));
    return v;
}

SketchValue SketchValue::function(FunctionCell* function) noexcept {
    SketchValue v(ValueKind::Function);
    function->retain();
    v.bits_ = reinterpret_cast<std::uint64_t>(static_cast<RefCounted*>(function));
    return v;
}

// One counter per thread, handed out by reference so that callers can change it.
std::size_t& TextBuffer::liveUnits() {
    thread_local std::size_t live = 0;
    return live;
}

// Brings the thread's count in line with the buffer's present size by adding only the difference:
// with 100 units accounted and 140 now, 40 are added. Only growth can hit the limit. When it
// throws, neither count has changed, so a caller may shrink the text back and carry on.
void TextBuffer::account() {
    std::size_t now = units.size();
    std::size_t& live = liveUnits();
    if (now > accounted_ && live + (now - accounted_) > MAX_LIVE_TEXT_UNITS) {
        throw SketchRuntimeError(
            "Out of text memory — the sketch keeps too many long texts at once.");
    }
    live = live + now - accounted_;
    accounted_ = now;
}

// ---- arrays ---------------------------------------------------------------------------

namespace {
std::size_t& liveArrayElements() {
    thread_local std::size_t live = 0;
    return live;
}
}  // namespace

// Both limits and the work charge come before the allocation, so an oversized request fails
// without touching memory.
ArrayCell::ArrayCell(std::size_t length, const SketchValue& fill, std::uint32_t bytes)
    : elementBytes(bytes) {
    std::size_t& live = liveArrayElements();
    if (length > MAX_ARRAY_LENGTH) {
        throw SketchRuntimeError("Array too large — an array may hold at most " +
                                 std::to_string(MAX_ARRAY_LENGTH) + " elements.");
    }
    if (live + length > MAX_LIVE_ARRAY_ELEMENTS) {
        throw SketchRuntimeError(
            "Out of array memory — the sketch keeps too many array elements at once.");
    }
    // Making and later freeing an element costs about 1.5 ns (measured).
    chargeSliceWork(1.5 * static_cast<double>(length), ARRAY_WORK_MESSAGE);
    items.assign(length, fill);
    // Counted last, because the destructor does not run for a constructor that throws, and nothing
    // would take the elements off again.
    live += length;
}

ArrayCell::~ArrayCell() {
    std::size_t& live = liveArrayElements();
    // The clamp keeps the unsigned counter from wrapping round to a huge value, which would block
    // every later array.
    live -= std::min(live, items.size());
}

// ---- objects and functions -------------------------------------------------------------

SketchValue BuiltinObject::getMember(const std::string& name) {
    // An unknown name is no error: it yields a default-made value.
    auto it = members_.find(name);
    return it == members_.end() ? SketchValue() : it->second;
}

// Refuses whatever the name, whether or not the object has such a member.
void BuiltinObject::setMember(const std::string& name, const SketchValue&) {
    throw SketchRuntimeError("cannot assign to '" + name_ + "." + name +
                             "' — members of built-in objects are read-only.");
}

std::u16string BuiltinObject::textForm() const {
    return u"[object " + utf8ToUtf16(name_) + u"]";
}

StubObject::StubObject(std::string type, std::string name, StubNotice notice)
    : type_(std::move(type)), name_(std::move(name)), notice_(std::move(notice)) {
    // The key identifies the stub in notices: type and name with a blank between, or the name
    // alone when the type is empty.
    key_ = type_.empty() ? name_ : type_ + " " + name_;
}

// The name is ignored: whatever member is asked for, the answer is a new stub function tied to
// this object. Reading one reports nothing yet.
SketchValue StubObject::getMember(const std::string&) {
    return FunctionCell::stub(this);
}

// Assignments are accepted and dropped, so a sketch that sets a member of a stub keeps running.
void StubObject::setMember(const std::string&, const SketchValue&) {}

void StubObject::reportUse() {
    if (notice_) notice_(key_);
}

SketchValue makeStub(std::string type, std::string name, StubNotice notice) {
    return SketchValue::object(new StubObject(std::move(type), std::move(name), std::move(notice)));
}

// Like the other two makers here, returns the cell already wrapped in a value that holds a
// reference to it, so callers never handle the raw pointer.
SketchValue FunctionCell::native(std::string name, NativeFunction fn) {
    auto* cell = new FunctionCell;
    cell->kind_ = Kind::Native;
    cell->name_ = std::move(name);
    cell->native_ = std::move(fn);
    return SketchValue::function(cell);
}

SketchValue FunctionCell::sketch(const FunctionProto* proto, std::string name) {
    auto* cell = new FunctionCell;
    cell->kind_ = Kind::Sketch;
    cell->name_ = std::move(name);
    // The cell keeps only the pointer, so the proto must outlive every function value made from
    // it.
    cell->proto_ = proto;
    return SketchValue::function(cell);
}

SketchValue FunctionCell::stub(StubObject* owner) {
    auto* cell = new FunctionCell;
    cell->kind_ = Kind::Stub;
    cell->name_ = owner->noticeKey();
    // The cell stores a raw pointer, so it takes its own reference; otherwise the function could
    // outlive the stub it reports to. The destructor gives it back.
    owner->retain();
    cell->stub_ = owner;
    return SketchValue::function(cell);
}

FunctionCell::~FunctionCell() {
    if (stub_) stub_->release();
}

// ---- text encodings --------------------------------------------------------------------

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        // How many continuation bytes the lead byte calls for.
        std::size_t need = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            need = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            need = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            need = 3;
        } else {
            // A continuation byte without a lead, or 0xF8 and above: one replacement character for
            // this one byte.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= need; ++j) {
            if (i + j >= s.size()) break;
            auto d = static_cast<unsigned char>(s[i + j]);
            if ((d & 0xC0) != 0x80) break;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The loop ended early. Only the bytes that fitted are skipped, so the one that broke the
        // sequence is read afresh: E2 82 41 gives U+FFFD and then A.
        if (j <= need) {
            out.push_back(u'\uFFFD');
            i += j;
            continue;
        }
        i += need + 1;
        // Longer than the code point needs: C0 80 would decode to 0. Such forms, surrogates and
        // values past 0x10FFFF each become one U+FFFD.
        bool overlong =
            (need == 1 && cp < 0x80) || (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
        } else if (cp >= 0x10000) {
            // Splits the remaining 20 bits over a surrogate pair: 0x1F600 leaves 0xF600, whose
            // upper part 0x3D gives D83D and lower part 0x200 gives DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // The reverse of the split in utf8ToUtf16: D83D DE00 gives 0xF400 + 0x200 + 0x10000 =
            // 0x1F600. The second half is consumed here, hence the extra step of i.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- conversions -----------------------------------------------------------------------

namespace {

bool isStubLike(const SketchValue& v) {
    if (v.isObject()) return v.asObject()->isStub();
    if (v.isFunction()) return v.asFunction()->kind() == FunctionCell::Kind::Stub;
    return false;
}

// A stub function passes the report on to the object it came from, so both forms of use reach the
// same notice.
void reportStub(const SketchValue& v) {
    if (v.isObject()) {
        v.asObject()->reportUse();
    } else if (v.isFunction() && v.asFunction()->stubOwner()) {
        v.asFunction()->stubOwner()->reportUse();
    }
}

std::u16string functionTextForm(const FunctionCell* fn) {
    return u"[function " + utf8ToUtf16(fn->name()) + u"]";
}

// The blanks textToNumber strips from both ends. The range in the default branch adds the Unicode
// spaces U+2000 to U+200A.
bool isWhite(char16_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Numbers and texts go straight into out without a temporary string; other kinds take the detour
// through toText. A text that lies in out's own memory must be copied first, as addInPlace does.
void appendTextForm(std::u16string& out, const SketchValue& v) {
    switch (v.kind()) {
        case ValueKind::Number:
            appendNumber(out, v.asNumber());
            return;
        case ValueKind::Text:
            out.append(v.asText());
            return;
        default:
            out.append(toText(v));
            return;
    }
}

}  // namespace

// Converts nothing, so testing a stub in a condition counts as true and sends no notice. Any text
// but the empty one is true, even "0".
bool toBoolean(const SketchValue& v) noexcept {
    switch (v.kind()) {
        case ValueKind::Boolean:
            return v.asBoolean();
        case ValueKind::Number: {
            double d = v.asNumber();
            // NaN is the one number that differs from itself; it counts as false, like zero.
            return d == d && d != 0;
        }
        case ValueKind::Text:
            return !v.asText().empty();
        case ValueKind::Object:
        case ValueKind::Function:
        case ValueKind::Array:
            return true;
        default:
            return false;
    }
}

// Turns arrays, objects and functions into plain values and returns the rest unchanged. This is
// where using a stub gets reported, so calling it twice for one operand would report twice. The
// operators therefore convert once and go on with the result.
SketchValue toPrimitive(const SketchValue& v) {
    if (v.isArray()) {
        return SketchValue::textFromUtf8("[array of " + std::to_string(v.asArray()->items.size()) +
                                         "]");
    }
    if (v.isObject() || v.isFunction()) {
        if (isStubLike(v)) {
            reportStub(v);
            return SketchValue();
        }
        return SketchValue::text(v.isObject() ? v.asObject()->textForm()
                                              : functionTextForm(v.asFunction()));
    }
    return v;
}

// The whole text has to be a numeral apart from blanks at its ends: "12px" is NaN, not 12. A text
// that is empty or all blanks is 0.
double textToNumber(std::u16string_view t) noexcept {
    std::size_t b = 0, e = t.size();
    while (b < e && isWhite(t[b])) ++b;
    while (e > b && isWhite(t[e - 1])) --e;
    t = t.substr(b, e - b);
    if (t.empty()) return 0;
    // 0x / 0o / 0b integers, unsigned.
    if (t.size() > 2 && t[0] == u'0') {
        // A prefix needs something behind it and no sign in front: "0x" and "-0x10" fall through
        // to the decimal rules, which stop at the x and give NaN.
        int base = 0;
        char16_t p = t[1];
        if (p == u'x' || p == u'X') base = 16;
        if (p == u'o' || p == u'O') base = 8;
        if (p == u'b' || p == u'B') base = 2;
        if (base) return parsePowerOfTwoBaseDigits(t.substr(2), base == 16 ? 4 : base == 8 ? 3 : 1);
    }
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        i = 1;
    }
    // Only this exact spelling, with or without a sign.
    if (t.substr(i) == u"Infinity") return negative ? -INFINITY : INFINITY;
    // Decimal numeral: digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t start = i;
    std::size_t mantissaDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++mantissaDigits;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return std::nan("");
    // An exponent must have a digit of its own: "1e3" is read, "1e" and "1e+" are NaN.
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nan("");
    }
    if (i != t.size()) return std::nan("");
    // Every unit from start on has been checked to be a digit, dot, e or sign, so narrowing to
    // char loses nothing. For "-.5e3" the numeral is "0.5e3", read as 500 and negated at the end.
    std::string ascii;
    ascii.reserve(t.size() - start + 1);
    if (t[start] == u'.') ascii.push_back('0');
    for (std::size_t j = start; j < t.size(); ++j) ascii.push_back(static_cast<char>(t[j]));
    double value = parseDecimalNumeral(ascii);
    return negative ? -value : value;
}

double toNumber(const SketchValue& v) {
    switch (v.kind()) {
        case ValueKind::Number:
            return v.asNumber();
        case ValueKind::Null:
            return 0;
        case ValueKind::Boolean:
            return v.asBoolean() ? 1 : 0;
        case ValueKind::Text:
            // Reading a numeral costs several times what copying a unit does.
            chargeTextWork(v.asText().size(), TextWork::Numeral);
            return textToNumber(v.asText());
        case ValueKind::Object:
        case ValueKind::Function:
        case ValueKind::Array:
            // Arrays and ordinary objects are read through their text form, so an array of three
            // elements becomes "[array of 3]" and then NaN.
            return toNumber(toPrimitive(v));
        default:
            return std::nan("");
    }
}

std::u16string toText(const SketchValue& v) {
    switch (v.kind()) {
        case ValueKind::Undefined:
            return u"undefined";
        case ValueKind::Null:
            return u"null";
        case ValueKind::Boolean:
            return v.asBoolean() ? u"true" : u"false";
        case ValueKind::Number: {
            std::u16string out;
            appendNumber(out, v.asNumber());
            return out;
        }
        case ValueKind::Text:
            return std::u16string(v.asText());
        case ValueKind::Object:
        case ValueKind::Function:
        case ValueKind::Array: {
            SketchValue p = toPrimitive(v);
            // toPrimitive gives a text, or for a stub a plain value, so this second call goes no
            // deeper.
            return p.isText() ? std::u16string(p.asText()) : toText(p);
        }
        default:
            return u"undefined";
    }
}

std::string toUtf8(const SketchValue& v) {
    // Numbers and texts skip the extra UTF-16 copy that toText would make.
    if (v.isNumber()) return formatNumber(v.asNumber());
    if (v.isText()) return utf16ToUtf8(v.asText());
    return utf16ToUtf8(toText(v));
}

// Wraps to 32 bits instead of saturating, and drops the fraction towards zero. NaN fails both
// range tests and ends as 0, as do the infinities.
std::int32_t numberToInt32(double d) noexcept {
    if (d >= -2147483648.0 && d <= 2147483647.0) return static_cast<std::int32_t>(d);
    if (!std::isfinite(d)) return 0;
    // Brings the value into 0 up to 2^32 first, because casting a double outside the target range
    // is undefined. 3000000000 stays as it is, and the final cast reads its bits as -1294967296.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

const SketchValue& nativeArg(std::span<const SketchValue> args, std::size_t i) {
    // A static, so the returned reference stays valid when the argument is absent. A reference to
    // a present argument lives only as long as the args.
    static const SketchValue missing;
    return i < args.size() ? args[i] : missing;
}

std::int32_t toInt32(const SketchValue& v) {
    double d = toNumber(v);
    if (d != d) return 0;
    return numberToInt32(d);
}

// The same 32 bits read as unsigned: -1 becomes 4294967295.
std::uint32_t toUint32(const SketchValue& v) {
    return static_cast<std::uint32_t>(toInt32(v));
}

// ---- operators -------------------------------------------------------------------------

namespace {

[[noreturn]] void textTooLong() {
    throw SketchRuntimeError("Text too long — a text may hold at most 4194304 characters.");
}

// A new text: left's text form followed by right's.
SketchValue joinTexts(const SketchValue& left, const SketchValue& right) {
    std::u16string joined;
    // 24 units is a guess at the text form of anything that is not a text.
    std::size_t l = left.isText() ? left.asText().size() : 24;
    std::size_t r = right.isText() ? right.asText().size() : 24;
    // Turns away hopeless joins before building them. The slack of 48 covers both guesses, so a
    // text near the limit plus a short number is not refused on an estimate; the exact test
    // follows once the result exists.
    if (l + r > MAX_TEXT_LENGTH + 48) textTooLong();
    joined.reserve(l + r);
    appendTextForm(joined, left);
    appendTextForm(joined, right);
    if (joined.size() > MAX_TEXT_LENGTH) textTooLong();
    chargeTextWork(joined.size(), TextWork::Copy);
    return SketchValue::text(std::move(joined));
}

}  // namespace

// Two numbers take the short way. Otherwise one text operand is enough to join: "1" + 2 is "12",
// while true + 2 is 3. The left side is converted first, which fixes the order of stub notices.
SketchValue add(const SketchValue& a, const SketchValue& b) {
    if (a.isNumber() && b.isNumber()) return SketchValue::number(a.asNumber() + b.asNumber());
    SketchValue pa = toPrimitive(a);
    SketchValue pb = toPrimitive(b);
    if (pa.isText() || pb.isText()) return joinTexts(pa, pb);
    return SketchValue::number(toNumber(pa) + toNumber(pb));
}

// Appends to the target's own buffer when it can, so that building a text piece by piece does not
// copy it all each time; in other cases it falls back to add.
void addInPlace(SketchValue& target, const SketchValue& b) {
    // Only target holds the buffer, and all of it: nothing else can see it grow.
    if (!target.isText() || target.textBuffer()->refCount() != 1 ||
        target.asText().size() != target.textBuffer()->units.size() || b.isObject() ||
        b.isFunction()) {
        // The sum is finished before target is overwritten, so an error leaves target as it was.
        SketchValue sum = add(target, b);
        target = std::move(sum);
        return;
    }
    TextBuffer* buffer = target.textBuffer();
    std::size_t before = buffer->units.size();
    // With a single holder this means b is target itself, as in s += s. The text is copied first,
    // since growing the buffer may move the memory being read.
    if (b.isText() && b.textBuffer() == buffer) {
        if (2 * before > MAX_TEXT_LENGTH) textTooLong();
        buffer->units.append(std::u16string(b.asText()));
    } else {
        // A long text is refused before the buffer grows. Other kinds have no length to test yet
        // and are measured afterwards.
        if (b.isText() && before + b.asText().size() > MAX_TEXT_LENGTH) textTooLong();
        appendTextForm(buffer->units, b);
    }
    std::size_t after = buffer->units.size();
    try {
        if (after > MAX_TEXT_LENGTH) textTooLong();
        // Charges only the added units, whereas joinTexts pays for the whole result.
        chargeTextWork(after - before, TextWork::Append);
        buffer->account();
    } catch (...) {
        // Back to the old length, which target still shows and account last recorded.
        buffer->units.resize(before);
        throw;
    }
    // The new view takes its reference before the old one is replaced, so the count cannot drop to
    // zero in between.
    target = SketchValue::textView(buffer, static_cast<std::uint32_t>(after));
}

// The left operand goes into a variable first because C++ leaves the order of the two calls open.
// The order matters: a conversion can send a stub notice or throw. The arithmetic and bit
// operators below follow the same pattern.
double subtract(const SketchValue& a, const SketchValue& b) {
    double x = toNumber(a);
    return x - toNumber(b);
}
double multiply(const SketchValue& a, const SketchValue& b) {
    double x = toNumber(a);
    return x * toNumber(b);
}
// Always a floating-point division: 7 / 2 is 3.5, and a zero divisor gives an infinity or NaN, not
// an error.
double divide(const SketchValue& a, const SketchValue& b) {
    double x = toNumber(a);
    return x / toNumber(b);
}

double remainder(const SketchValue& a, const SketchValue& b) {
    double x = toNumber(a);
    return numberRemainder(x, toNumber(b));
}

double shiftLeft(const SketchValue& a, const SketchValue& b) {
    std::int32_t x = toInt32(a);
    // Only the low five bits of the count are used, so shifting by 33 shifts by 1; a count of 32
    // or more would be undefined in C++.
    std::uint32_t n = toUint32(b) & 31;
    // Shifted as unsigned and read back as signed: 1 << 31 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << n);
}
double shiftRight(const SketchValue& a, const SketchValue& b) {
    std::int32_t x = toInt32(a);
    std::uint32_t n = toUint32(b) & 31;
    // Keeps the sign: -8 >> 1 is -4.
    return x >> n;
}
double bitAnd(const SketchValue& a, const SketchValue& b) {
    std::int32_t x = toInt32(a);
    return x & toInt32(b);
}
double bitOr(const SketchValue& a, const SketchValue& b) {
    std::int32_t x = toInt32(a);
    return x | toInt32(b);
}
double bitXor(const SketchValue& a, const SketchValue& b) {
    std::int32_t x = toInt32(a);
    return x ^ toInt32(b);
}

// Equal kinds are compared directly; different kinds are converted step by step, each recursive
// call having one operand simpler than before.
bool looseEquals(const SketchValue& a, const SketchValue& b) {
    ValueKind ka = a.kind(), kb = b.kind();
    if (ka == kb) {
        switch (ka) {
            case ValueKind::Number:
                // NaN is not equal even to itself.
                return a.asNumber() == b.asNumber();
            case ValueKind::Text:
                // Texts of different length are told apart without any charge.
                if (a.asText().size() != b.asText().size()) return false;
                chargeTextWork(a.asText().size(), TextWork::Compare);
                return std::memcmp(a.asText().data(), b.asText().data(),
                                   a.asText().size() * sizeof(char16_t)) == 0;
            case ValueKind::Boolean:
                return a.asBoolean() == b.asBoolean();
            case ValueKind::Undefined:
            case ValueKind::Null:
                return true;
            default:
                return a.identical(b);
        }
    }
    bool emptyA = ka == ValueKind::Undefined || ka == ValueKind::Null;
    bool emptyB = kb == ValueKind::Undefined || kb == ValueKind::Null;
    // Undefined and null equal each other and nothing else, so null == 0 is false even though
    // toNumber makes null 0.
    if (emptyA || emptyB) return emptyA && emptyB;
    if (ka == ValueKind::Number && kb == ValueKind::Text) return a.asNumber() == toNumber(b);
    if (ka == ValueKind::Text && kb == ValueKind::Number) return toNumber(a) == b.asNumber();
    // A boolean counts as 1 or 0, so true == "1" is compared as 1 == "1" and holds.
    if (ka == ValueKind::Boolean) return looseEquals(SketchValue::number(a.asBoolean()), b);
    if (kb == ValueKind::Boolean) return looseEquals(a, SketchValue::number(b.asBoolean()));
    bool objA = ka == ValueKind::Object || ka == ValueKind::Function || ka == ValueKind::Array;
    bool objB = kb == ValueKind::Object || kb == ValueKind::Function || kb == ValueKind::Array;
    if (objA && (kb == ValueKind::Number || kb == ValueKind::Text)) {
        return looseEquals(toPrimitive(a), b);
    }
    if (objB && (ka == ValueKind::Number || ka == ValueKind::Text)) {
        return looseEquals(a, toPrimitive(b));
    }
    // What remains is two different kinds among object, function and array. They are unequal, and
    // nothing is converted or reported.
    return false;
}

namespace {

// Code-unit order of two texts, a proper prefix first. Equal runs are skipped a block at a
// time with memcmp, whose byte order is not code-unit order, so only the block that differs
// is compared unit by unit. Comparing reads at most the shorter text.
bool textLess(const SketchValue& a, const SketchValue& b) {
    std::u16string_view x = a.asText(), y = b.asText();
    std::size_t n = std::min(x.size(), y.size());
    chargeTextWork(n, TextWork::Compare);
    constexpr std::size_t BLOCK = 32;
    std::size_t i = 0;
    while (i + BLOCK <= n &&
           std::memcmp(x.data() + i, y.data() + i, BLOCK * sizeof(char16_t)) == 0) {
        i += BLOCK;
    }
    // Starts at the block that differs, or at the tail shorter than a block: two equal texts of 70
    // units skip 0 to 63 and compare 64 to 69 here.
    for (; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i];
    }
    return x.size() < y.size();
}

}  // namespace

// Two texts are compared as texts, anything else as numbers: "10" < "9" is true, but "10" < 9 is
// false.
bool lessThan(const SketchValue& a, const SketchValue& b) {
    if (a.isNumber() && b.isNumber()) return a.asNumber() < b.asNumber();
    SketchValue pa = toPrimitive(a);
    SketchValue pb = toPrimitive(b);
    if (pa.isText() && pb.isText()) {
        return textLess(pa, pb);
    }
    double x = toNumber(pa);
    return x < toNumber(pb);
}

bool lessOrEqual(const SketchValue& a, const SketchValue& b) {
    if (a.isNumber() && b.isNumber()) return a.asNumber() <= b.asNumber();
    SketchValue pa = toPrimitive(a);
    SketchValue pb = toPrimitive(b);
    if (pa.isText() && pb.isText()) {
        // Not greater is the same as less or equal for texts, which are always ordered. Numbers
        // need their own <= below: with NaN, the negated form would wrongly come out true.
        return !textLess(pb, pa);
    }
    double x = toNumber(pa);
    return x <= toNumber(pb);
}

bool greaterThan(const SketchValue& a, const SketchValue& b) {
    if (a.isNumber() && b.isNumber()) return a.asNumber() > b.asNumber();
    SketchValue pa = toPrimitive(a);
    SketchValue pb = toPrimitive(b);
    if (pa.isText() && pb.isText()) {
        // Only the comparison is swapped. The operands are still converted left first, as in
        // lessThan, so notices keep their order.
        return textLess(pb, pa);
    }
    double x = toNumber(pa);
    return x > toNumber(pb);
}

bool greaterOrEqual(const SketchValue& a, const SketchValue& b) {
    if (a.isNumber() && b.isNumber()) return a.asNumber() >= b.asNumber();
    SketchValue pa = toPrimitive(a);
    SketchValue pb = toPrimitive(b);
    if (pa.isText() && pb.isText()) {
        // Equal texts give false in textLess and so true here.
        return !textLess(pa, pb);
    }
    double x = toNumber(pa);
    return x >= toNumber(pb);
}

}  // namespace voltaro
