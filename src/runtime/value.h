#pragma once
// SketchValue: the one dynamically typed value of the sketch language.
//
// A value is 16 bytes: a kind tag, a 32-bit auxiliary word and a payload. Numbers and
// booleans live inline; texts, objects and functions point at reference-counted cells.
// Counting is not atomic: a sketch and its values belong to one thread.

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace voltaro {

enum class ValueKind : std::uint8_t {
    Undefined = 0,
    Null = 1,
    Boolean = 2,
    Number = 3,
    // Kinds with COUNTED_KIND_BIT hold a counted cell, so one bit test decides whether
    // overwriting a value must release something.
    Text = 0x10,
    Object = 0x11,
    Function = 0x12,
    Array = 0x13,
    // Internal to the executor: a declared variable whose declaration has not run yet.
    // Never visible to a sketch or to a native function.
    Uninitialized = 0x20,
};
inline constexpr std::uint8_t COUNTED_KIND_BIT = 0x10;

// Longest text a sketch may build, in 16-bit code units; going past it is a run-time error.
inline constexpr std::size_t MAX_TEXT_LENGTH = std::size_t{1} << 22;

// Thrown by conversions, operators and native functions to stop the running sketch with a
// message. Only the executor catches it; it never leaves the runtime module.
class SketchRuntimeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class RefCounted {
  public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void retain() const noexcept { ++refs_; }
    void release() const noexcept {
        if (--refs_ == 0) delete this;
    }
    std::uint32_t refCount() const noexcept { return refs_; }

  private:
    mutable std::uint32_t refs_ = 0;
};

// Storage of texts, shared by every copy of a text. `s = s + x` and `s += x` extend the buffer
// in place when s alone holds it, so building a text piece by piece stays linear; any other
// `+` makes a new buffer, so a buffer never holds more than the texts that view it.
// All texts alive in this thread together, in code units. Building past it is a run-time
// error too, so a sketch that keeps many long texts fails instead of exhausting memory.
inline constexpr std::size_t MAX_LIVE_TEXT_UNITS = std::size_t{1} << 26;

class TextBuffer final : public RefCounted {
  public:
    // Sketch values stay on one thread; the guard keeps a stray one from wrapping the count.
    ~TextBuffer() override {
        std::size_t& live = liveUnits();
        live -= live < accounted_ ? live : accounted_;
    }
    std::u16string units;
    // Counts a change of units.size() against MAX_LIVE_TEXT_UNITS; throws
    // SketchRuntimeError, counting nothing, when it would pass the limit.
    void account();
    static std::size_t& liveUnits();

  private:
    std::size_t accounted_ = 0;
};

// Text work is weighed by what it costs: in ticks of 1/64 ns as measured on a current
// desktop machine, per code unit of each kind of work. A slice may do about 0.7 s of it;
// past that it fails with TEXT_WORK_MESSAGE. So a loop that the iteration limit allows is
// stopped only after about half a second of real work, and never runs much past a second.
enum class TextWork : std::int64_t {
    Compare = 6,    // comparing two texts, per unit compared
    Append = 10,    // adding to the end of a text, per unit added
    Copy = 10,      // building a new text, per unit of it
    Scan = 48,      // looking for one unit in a text, per unit looked at
    Search = 80,    // looking for a longer text in a text, per unit looked at
    CaseFold = 64,  // comparing or converting ignoring case, per unit
    Numeral = 448,  // reading a text as a number, per unit read
    Match = 700,    // replace(): per occurrence replaced
};
inline constexpr std::int64_t TEXT_WORK_TICKS_PER_NS = 64;
inline constexpr std::int64_t MAX_TEXT_WORK_PER_SLICE = 700'000'000 * TEXT_WORK_TICKS_PER_NS;
inline constexpr const char* TEXT_WORK_MESSAGE =
    "Text limit exceeded — too much text built, copied, searched or compared in one slice "
    "without delay().";

// Counts units of text work of a kind against the running slice's budget; throws
// SketchSliceLimitError past it. Outside a slice it counts nothing.
void chargeTextWork(std::size_t units, TextWork kind);

// Other work weighed the same way shares the budget and fails with its own message: drawing
// shapes so far off the OLED's screen that only exact big-number arithmetic finds its pixels,
// and making arrays.
inline constexpr const char* DRAWING_WORK_MESSAGE =
    "Drawing limit exceeded — too many shapes with coordinates far off the screen in one slice "
    "without delay().";
inline constexpr const char* ARRAY_WORK_MESSAGE =
    "Array limit exceeded — too many array elements made in one slice without delay().";
void chargeSliceWork(double nanoseconds, const char* message);

// Thrown when a per-slice limit is passed; its message is complete as it stands.
class SketchSliceLimitError : public SketchRuntimeError {
  public:
    using SketchRuntimeError::SketchRuntimeError;
};

// The text work a slice may still do. Each run's host keeps its own, so sketches running on
// different threads never share one.
struct TextWorkBudget {
    std::int64_t left = 0;
};

// Counts text work against budget while a slice runs on this thread: the executor opens one
// for each resume. Outside one, text work is not counted.
class TextWorkScope {
  public:
    TextWorkScope(TextWorkBudget& budget, std::int64_t limit) noexcept;
    ~TextWorkScope();
    TextWorkScope(const TextWorkScope&) = delete;
    TextWorkScope& operator=(const TextWorkScope&) = delete;

  private:
    TextWorkBudget* saved_;
};

class SketchValue;
class SketchObject;
class FunctionCell;
class ArrayCell;

// Elements one array may hold, and all arrays alive in this thread together; past either, the
// sketch fails instead of exhausting memory.
inline constexpr std::size_t MAX_ARRAY_LENGTH = std::size_t{1} << 20;
inline constexpr std::size_t MAX_LIVE_ARRAY_ELEMENTS = std::size_t{1} << 22;

class SketchValue {
  public:
    SketchValue() noexcept : kind_(ValueKind::Undefined), aux_(0), bits_(0) {}
    SketchValue(const SketchValue& other) noexcept
        : kind_(other.kind_), aux_(other.aux_), bits_(other.bits_) {
        if (isCounted()) cell()->retain();
    }
    SketchValue(SketchValue&& other) noexcept
        : kind_(other.kind_), aux_(other.aux_), bits_(other.bits_) {
        other.kind_ = ValueKind::Undefined;
    }
    SketchValue& operator=(const SketchValue& other) noexcept {
        if (other.isCounted()) other.cell()->retain();
        if (isCounted()) cell()->release();
        kind_ = other.kind_;
        aux_ = other.aux_;
        bits_ = other.bits_;
        return *this;
    }
    SketchValue& operator=(SketchValue&& other) noexcept {
        if (this != &other) {
            if (isCounted()) cell()->release();
            kind_ = other.kind_;
            aux_ = other.aux_;
            bits_ = other.bits_;
            other.kind_ = ValueKind::Undefined;
        }
        return *this;
    }
    ~SketchValue() {
        if (isCounted()) cell()->release();
    }

    // Makers.
    static SketchValue undefined() noexcept { return {}; }
    static SketchValue null() noexcept { return SketchValue(ValueKind::Null); }
    static SketchValue boolean(bool b) noexcept;
    static SketchValue number(double d) noexcept;
    static SketchValue text(std::u16string units);
    static SketchValue text(std::u16string_view units);
    // UTF-8 in (sketch literals, board texts); invalid bytes become U+FFFD.
    static SketchValue textFromUtf8(std::string_view utf8);
    // A text that views the first `length` units of `buffer`.
    static SketchValue textView(TextBuffer* buffer, std::uint32_t length) noexcept;
    static SketchValue object(SketchObject* object) noexcept;
    static SketchValue function(FunctionCell* function) noexcept;
    static SketchValue array(ArrayCell* array) noexcept;
    static SketchValue uninitialized() noexcept { return SketchValue(ValueKind::Uninitialized); }

    ValueKind kind() const noexcept { return kind_; }
    bool isUndefined() const noexcept { return kind_ == ValueKind::Undefined; }
    bool isNull() const noexcept { return kind_ == ValueKind::Null; }
    bool isBoolean() const noexcept { return kind_ == ValueKind::Boolean; }
    bool isNumber() const noexcept { return kind_ == ValueKind::Number; }
    bool isText() const noexcept { return kind_ == ValueKind::Text; }
    bool isObject() const noexcept { return kind_ == ValueKind::Object; }
    bool isFunction() const noexcept { return kind_ == ValueKind::Function; }
    bool isArray() const noexcept { return kind_ == ValueKind::Array; }
    bool isUninitialized() const noexcept { return kind_ == ValueKind::Uninitialized; }
    bool isCounted() const noexcept {
        return (static_cast<std::uint8_t>(kind_) & COUNTED_KIND_BIT) != 0;
    }

    // Payload access; each is valid only for its kind.
    bool asBoolean() const noexcept { return aux_ != 0; }
    double asNumber() const noexcept;
    std::u16string_view asText() const noexcept;
    TextBuffer* textBuffer() const noexcept { return static_cast<TextBuffer*>(cell()); }
    SketchObject* asObject() const noexcept;
    FunctionCell* asFunction() const noexcept;
    ArrayCell* asArray() const noexcept;

    // Hot-path setters used by the executor: replace the value in place.
    void clear() noexcept {
        if (isCounted()) cell()->release();
        kind_ = ValueKind::Undefined;
    }
    void setNumber(double d) noexcept {
        if (isCounted()) cell()->release();
        kind_ = ValueKind::Number;
        setBits(d);
    }
    void setBoolean(bool b) noexcept {
        if (isCounted()) cell()->release();
        kind_ = ValueKind::Boolean;
        aux_ = b ? 1 : 0;
    }

    // The same value: same kind and same payload (texts by identity of buffer and length).
    bool identical(const SketchValue& other) const noexcept {
        return kind_ == other.kind_ && aux_ == other.aux_ && bits_ == other.bits_;
    }

  private:
    explicit SketchValue(ValueKind kind) noexcept : kind_(kind), aux_(0), bits_(0) {}
    RefCounted* cell() const noexcept { return reinterpret_cast<RefCounted*>(bits_); }
    void setBits(double d) noexcept { __builtin_memcpy(&bits_, &d, sizeof d); }

    ValueKind kind_;
    std::uint32_t aux_;   // boolean value, or text length
    std::uint64_t bits_;  // double bits, or cell pointer
};

inline SketchValue SketchValue::boolean(bool b) noexcept {
    SketchValue v(ValueKind::Boolean);
    v.aux_ = b ? 1 : 0;
    return v;
}

inline SketchValue SketchValue::number(double d) noexcept {
    SketchValue v(ValueKind::Number);
    v.setBits(d);
    return v;
}

inline double SketchValue::asNumber() const noexcept {
    double d;
    __builtin_memcpy(&d, &bits_, sizeof d);
    return d;
}

// Objects: the built-in `Serial` and `display`, and every StubObject.
class SketchObject : public RefCounted {
  public:
    // The member's value, or undefined when the object has none.
    virtual SketchValue getMember(const std::string& name) = 0;
    // Throws SketchRuntimeError when the object refuses the assignment.
    virtual void setMember(const std::string& name, const SketchValue& value) = 0;
    // Text form, used by `+`, printing and comparisons.
    virtual std::u16string textForm() const = 0;
    // A stub acts as undefined when converted, and reports its notice then.
    virtual bool isStub() const noexcept { return false; }
    virtual void reportUse() {}
};

// A built-in object with a fixed table of members (functions or constants).
class BuiltinObject final : public SketchObject {
  public:
    explicit BuiltinObject(std::string name) : name_(std::move(name)) {}
    void define(const std::string& member, SketchValue value) {
        members_[member] = std::move(value);
    }
    const std::string& name() const noexcept { return name_; }

    SketchValue getMember(const std::string& name) override;
    void setMember(const std::string& name, const SketchValue& value) override;
    std::u16string textForm() const override;

  private:
    std::string name_;
    std::unordered_map<std::string, SketchValue> members_;
};

// Called with a stub's notice key on every use of the stub; the board logs each key once.
using StubNotice = std::function<void(const std::string& key)>;

// Stands in for a name or library object that the sandbox does not simulate.
class StubObject final : public SketchObject {
  public:
    StubObject(std::string type, std::string name, StubNotice notice);
    const std::string& type() const noexcept { return type_; }
    const std::string& name() const noexcept { return name_; }
    // "Type name", or the name alone when the type is empty.
    const std::string& noticeKey() const noexcept { return key_; }

    SketchValue getMember(const std::string& name) override;
    void setMember(const std::string& name, const SketchValue& value) override;
    std::u16string textForm() const override { return u"undefined"; }
    bool isStub() const noexcept override { return true; }
    void reportUse() override;

  private:
    std::string type_;
    std::string name_;
    std::string key_;
    StubNotice notice_;
};

SketchValue makeStub(std::string type, std::string name, StubNotice notice);

// A native function receives its arguments (missing ones are simply absent) and returns a
// value. To stop the sketch with a message it throws SketchRuntimeError.
using NativeFunction = std::function<SketchValue(std::span<const SketchValue> args)>;
// Argument i of a native call, or undefined when the call passed fewer.
const SketchValue& nativeArg(std::span<const SketchValue> args, std::size_t i);

struct FunctionProto;  // compiled sketch function (bytecode.h)

class FunctionCell final : public RefCounted {
  public:
    enum class Kind : std::uint8_t { Native, Sketch, Stub };

    static SketchValue native(std::string name, NativeFunction fn);
    static SketchValue sketch(const FunctionProto* proto, std::string name);
    static SketchValue stub(StubObject* owner);

    Kind kind() const noexcept { return kind_; }
    const std::string& name() const noexcept { return name_; }
    const NativeFunction& nativeFn() const noexcept { return native_; }
    const FunctionProto* proto() const noexcept { return proto_; }
    StubObject* stubOwner() const noexcept { return stub_; }

    ~FunctionCell() override;

  private:
    FunctionCell() = default;
    Kind kind_ = Kind::Native;
    std::string name_;
    NativeFunction native_;
    const FunctionProto* proto_ = nullptr;
    StubObject* stub_ = nullptr;  // retained
};

// An array: elements shared by every copy of the value, so a function that receives an array
// changes the caller's (as C passes arrays). An element never holds an array after the array
// is made, so arrays cannot form cycles.
class ArrayCell final : public RefCounted {
  public:
    // Throws SketchRuntimeError past MAX_ARRAY_LENGTH or MAX_LIVE_ARRAY_ELEMENTS.
    ArrayCell(std::size_t length, const SketchValue& fill, std::uint32_t elementBytes);
    ~ArrayCell() override;
    std::vector<SketchValue> items;
    // What sizeof gives for one element: the declared type's size, or an inner array's.
    std::uint32_t elementBytes;
};

inline SketchValue SketchValue::array(ArrayCell* array) noexcept {
    SketchValue v(ValueKind::Array);
    array->retain();
    v.bits_ = reinterpret_cast<std::uint64_t>(static_cast<RefCounted*>(array));
    return v;
}
inline ArrayCell* SketchValue::asArray() const noexcept {
    return static_cast<ArrayCell*>(cell());
}

inline SketchObject* SketchValue::asObject() const noexcept {
    return static_cast<SketchObject*>(cell());
}
inline FunctionCell* SketchValue::asFunction() const noexcept {
    return static_cast<FunctionCell*>(cell());
}
inline std::u16string_view SketchValue::asText() const noexcept {
    return std::u16string_view(textBuffer()->units.data(), aux_);
}

// Conversions. A stub reports its notice when converted to a number, a text or a primitive.
bool toBoolean(const SketchValue& v) noexcept;
SketchValue toPrimitive(const SketchValue& v);
double toNumber(const SketchValue& v);
double textToNumber(std::u16string_view text) noexcept;
std::u16string toText(const SketchValue& v);
std::string toUtf8(const SketchValue& v);  // toText, encoded as UTF-8 for logs and displays
std::string utf16ToUtf8(std::u16string_view units);
std::u16string utf8ToUtf16(std::string_view utf8);
std::int32_t toInt32(const SketchValue& v);
std::int32_t numberToInt32(double d) noexcept;
std::uint32_t toUint32(const SketchValue& v);

// Operators, exactly as the language defines them. `add` may throw when the joined text
// would pass MAX_TEXT_LENGTH, or past the text work of the slice.
SketchValue add(const SketchValue& a, const SketchValue& b);
// target = target + b. A text that target alone holds grows in place.
void addInPlace(SketchValue& target, const SketchValue& b);
double subtract(const SketchValue& a, const SketchValue& b);
double multiply(const SketchValue& a, const SketchValue& b);
double divide(const SketchValue& a, const SketchValue& b);
double remainder(const SketchValue& a, const SketchValue& b);
// Whole-number operands that fit 32 bits take the integer path, fmod the rest. Zero itself
// goes to fmod, which keeps the sign of a negative zero dividend.
inline double numberRemainder(double a, double b) noexcept {
    if (a >= 1 && a <= 2147483647.0 && b >= 1 && b <= 2147483647.0) {
        auto ia = static_cast<std::int32_t>(a);
        auto ib = static_cast<std::int32_t>(b);
        if (ia == a && ib == b) return static_cast<double>(ia % ib);
    }
    return std::fmod(a, b);
}
double shiftLeft(const SketchValue& a, const SketchValue& b);
double shiftRight(const SketchValue& a, const SketchValue& b);
double bitAnd(const SketchValue& a, const SketchValue& b);
double bitOr(const SketchValue& a, const SketchValue& b);
double bitXor(const SketchValue& a, const SketchValue& b);
bool looseEquals(const SketchValue& a, const SketchValue& b);
// Comparisons; both operands become primitives left first. NaN involved: false.
bool lessThan(const SketchValue& a, const SketchValue& b);
bool lessOrEqual(const SketchValue& a, const SketchValue& b);
bool greaterThan(const SketchValue& a, const SketchValue& b);
bool greaterOrEqual(const SketchValue& a, const SketchValue& b);

}  // namespace voltaro
