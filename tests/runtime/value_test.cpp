/*
 * Fixes the meaning of sketch values and operators: truth, conversion to number, text and 32-bit
 * integers, arithmetic, comparison, and text storage. The rules checked are largely those of
 * JavaScript, with texts as UTF-16 code units, and not those of C++. Operators apply the same
 * conversions to mixed operands, so a changed conversion can show up in both groups of tests.
 * Texts count towards a shared total of live units, which the memory test fills and then releases.
 */
#include "runtime/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace voltaro {
namespace {

SketchValue num(double d) {
    return SketchValue::number(d);
}
SketchValue txt(const char16_t* t) {
    return SketchValue::text(std::u16string_view(t));
}
SketchValue boolean(bool b) {
    return SketchValue::boolean(b);
}
const double NaN = std::nan("");
const double INF = std::numeric_limits<double>::infinity();

TEST(SketchValue, Truthiness) {
    auto stub = makeStub("", "Wire", nullptr);
    auto fn = FunctionCell::native("f", [](std::span<const SketchValue>) { return SketchValue(); });
    for (const SketchValue& v : {SketchValue(), SketchValue::null(), boolean(false), num(0),
                                 num(-0.0), num(NaN), txt(u"")}) {
        EXPECT_FALSE(toBoolean(v));
    }
    // A text counts by its length, not its content: 0 and false are true as texts, while the empty
    // text is false.
    for (const SketchValue& v :
         {boolean(true), num(-1), num(INF), txt(u"0"), txt(u"false"), stub, fn}) {
        EXPECT_TRUE(toBoolean(v));
    }
}

TEST(SketchValue, TextToNumber) {
    struct Case {
        const char16_t* text;
        double value;
    };
    // Blank text counts as 0, spaces around a number are ignored, Unicode ones included, and a
    // value too large for a double becomes infinity.
    for (Case c :
         {Case{u" 12 ", 12}, Case{u"\n\t1e3\r\n", 1000}, Case{u"0x1F", 31}, Case{u"0o17", 15},
          Case{u"0B101", 5}, Case{u"", 0}, Case{u"   ", 0}, Case{u"-2.5", -2.5}, Case{u"+.5", 0.5},
          Case{u"5.", 5}, Case{u"1E-2", 0.01}, Case{u"Infinity", INF}, Case{u"-Infinity", -INF},
          Case{u"+Infinity", INF}, Case{u"1e400", INF}, Case{u"\u00a012\u2028", 12}}) {
        EXPECT_EQ(textToNumber(c.text), c.value);
    }
    // The whole text must be a number, so 12abc gives NaN instead of 12; a sign is allowed before
    // decimals but not before 0x, and Infinity needs its capital.
    for (const char16_t* bad : {u"12abc", u"-0x10", u"0x", u"1e", u".", u"e5", u"infinity", u"1 2",
                                u"0x1G", u"--1", u"1_000"}) {
        EXPECT_TRUE(std::isnan(textToNumber(bad)));
    }
}

TEST(SketchValue, ToNumberAndToText) {
    EXPECT_TRUE(std::isnan(toNumber(SketchValue())));
    EXPECT_EQ(toNumber(SketchValue::null()), 0);
    EXPECT_EQ(toNumber(boolean(true)), 1);
    EXPECT_EQ(toText(SketchValue()), u"undefined");
    EXPECT_EQ(toText(SketchValue::null()), u"null");
    EXPECT_EQ(toText(boolean(false)), u"false");
    EXPECT_EQ(toText(num(2.5)), u"2.5");
    auto* serial = new BuiltinObject("Serial");
    SketchValue obj = SketchValue::object(serial);
    EXPECT_EQ(toText(obj), u"[object Serial]");
    EXPECT_TRUE(std::isnan(toNumber(obj)));
}

TEST(SketchValue, StubsActAsUndefinedAndReport) {
    std::vector<std::string> keys;
    // The callback writes into keys by reference, so keys is declared first and outlives the stub.
    SketchValue arm = makeStub("Servo", "arm", [&](const std::string& k) { keys.push_back(k); });
    EXPECT_TRUE(std::isnan(toNumber(arm)));
    EXPECT_EQ(toText(arm), u"undefined");
    SketchValue member = arm.asObject()->getMember("write");
    ASSERT_TRUE(member.isFunction());
    EXPECT_EQ(member.asFunction()->name(), "Servo arm");
    EXPECT_EQ(toText(member), u"undefined");
    // Repeats are reported again here; dropping them is left to the callback, as SketchHost does.
    EXPECT_EQ(keys, (std::vector<std::string>{"Servo arm", "Servo arm", "Servo arm"}));
    EXPECT_TRUE(looseEquals(arm, arm));
    // Stubs compare by identity: a second one with the same key is another object.
    EXPECT_FALSE(looseEquals(arm, makeStub("Servo", "arm", nullptr)));
    EXPECT_FALSE(looseEquals(arm, SketchValue()));
}

TEST(SketchValue, Int32Conversion) {
    struct Case {
        double in;
        std::int32_t out;
    };
    // Fractions are cut towards zero, then the value wraps modulo 2^32 into the signed range:
    // 4294967301 is 2^32 + 5 and gives 5, and 2^31 gives INT32_MIN. NaN and the infinities give 0.
    for (Case c : {Case{2.7, 2}, Case{-2.7, -2}, Case{4294967301.0, 5},
                   Case{2147483648.0, INT32_MIN}, Case{-2147483649.0, 2147483647}, Case{NaN, 0},
                   Case{INF, 0}, Case{-INF, 0}, Case{-0.0, 0}, Case{1e20, 1661992960}}) {
        EXPECT_EQ(toInt32(num(c.in)), c.out) << c.in;
    }
}

TEST(SketchOperators, AddConcatenatesOrAdds) {
    // One text operand is enough to join as text; otherwise both sides become numbers, true as 1,
    // null as 0 and undefined as NaN.
    EXPECT_EQ(add(txt(u"Value: "), num(5)).asText(), u"Value: 5");
    EXPECT_EQ(add(num(3), txt(u"x")).asText(), u"3x");
    EXPECT_EQ(add(boolean(true), num(1)).asNumber(), 2);
    EXPECT_EQ(add(SketchValue::null(), num(1)).asNumber(), 1);
    EXPECT_TRUE(std::isnan(add(SketchValue(), num(1)).asNumber()));
    EXPECT_EQ(add(txt(u"a"), SketchValue()).asText(), u"aundefined");
}

TEST(SketchOperators, AppendInPlaceNeverChangesOtherTexts) {
    SketchValue base = txt(u"ab");
    SketchValue one = add(base, txt(u"c"));  // grows base's buffer in place
    // Writing d into the shared buffer here would turn the abc held by one into abd.
    SketchValue two = add(base, txt(u"d"));  // base is no longer the longest: copies
    SketchValue self = add(one, one);
    EXPECT_EQ(base.asText(), u"ab");
    EXPECT_EQ(one.asText(), u"abc");
    EXPECT_EQ(two.asText(), u"abd");
    EXPECT_EQ(self.asText(), u"abcabc");
}

TEST(SketchOperators, TextLengthIsBounded) {
    SketchValue s = txt(u"x");
    for (int i = 0; i < 21; ++i) s = add(s, s);  // 2^21 units
    EXPECT_EQ(s.asText().size(), std::size_t{1} << 21);
    s = add(s, s);  // 2^22: the limit itself
    EXPECT_THROW(add(s, txt(u"y")), SketchRuntimeError);
    EXPECT_EQ(s.asText().size(), MAX_TEXT_LENGTH);
}

TEST(SketchOperators, LiveTextMemoryIsBounded) {
    std::size_t before = TextBuffer::liveUnits();
    SketchValue small = txt(u"ab");
    // Made before the memory is filled, because creating it later could itself be refused.
    SketchValue tail = SketchValue::text(std::u16string(MAX_TEXT_LENGTH - 2, u'y'));
    std::vector<SketchValue> kept;
    std::u16string big(MAX_TEXT_LENGTH, u'x');
    bool refused = false;
    // Tries one more full-length text than the bound can hold, so a refusal must come within the
    // loop.
    for (std::size_t i = 0; i <= MAX_LIVE_TEXT_UNITS / MAX_TEXT_LENGTH && !refused; ++i) {
        try {
            kept.push_back(SketchValue::text(big));
        } catch (const SketchRuntimeError&) {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(TextBuffer::liveUnits(), MAX_LIVE_TEXT_UNITS);
    // Appending in place is counted too, and a refused append leaves its text unchanged.
    EXPECT_THROW(add(small, tail), SketchRuntimeError);
    EXPECT_EQ(small.asText(), u"ab");
    // Releasing the texts gives their units back; the append refused above now succeeds with 2 +
    // (MAX_TEXT_LENGTH - 2) units.
    kept.clear();
    EXPECT_EQ(add(small, tail).asText().size(), MAX_TEXT_LENGTH);
    EXPECT_LE(TextBuffer::liveUnits(), before + 2 * MAX_TEXT_LENGTH + 2);
}

TEST(SketchOperators, Arithmetic) {
    EXPECT_EQ(divide(num(7), num(2)), 3.5);
    // The remainder takes the sign of the dividend, so -7 by 3 gives -1, and -6 by 3 gives
    // negative zero, which signbit tells from 0.
    EXPECT_EQ(remainder(num(-7), num(3)), -1);
    EXPECT_EQ(remainder(num(7.5), num(2)), 1.5);
    EXPECT_TRUE(std::isnan(remainder(num(5), num(0))));
    EXPECT_TRUE(std::isnan(remainder(num(INF), num(2))));
    EXPECT_EQ(remainder(num(5), num(INF)), 5);
    EXPECT_TRUE(std::signbit(remainder(num(-6), num(3))));
    EXPECT_EQ(divide(num(-1), num(0)), -INF);
    EXPECT_EQ(subtract(txt(u"5"), num(2)), 3);
    EXPECT_EQ(multiply(txt(u"5"), txt(u"2")), 10);
    EXPECT_EQ(shiftLeft(num(1), num(31)), -2147483648.0);
    // A count of 33 keeps 33 & 31 = 1 and gives 2; a count of 32 keeps 0 and leaves the 1
    // unchanged.
    EXPECT_EQ(shiftLeft(num(1), num(33)), 2);
    EXPECT_EQ(shiftLeft(num(1), num(32)), 1);
    EXPECT_EQ(shiftRight(num(-1), num(1)), -1);
    EXPECT_EQ(shiftRight(num(-16), num(-30)), -4);  // the count keeps its low five bits
    EXPECT_EQ(bitOr(num(2.7), num(0)), 2);
    EXPECT_EQ(bitOr(num(4294967301.0), num(0)), 5);
    EXPECT_EQ(bitAnd(num(-1), num(255)), 255);
    EXPECT_EQ(bitXor(num(6), num(3)), 5);
}

TEST(SketchOperators, LooseEquality) {
    auto* serial = new BuiltinObject("Serial");
    SketchValue obj = SketchValue::object(serial);
    struct Case {
        SketchValue a;
        SketchValue b;
        bool equal;
    };
    // null equals undefined but not 0 or false. Mixed pairs of text, boolean and number compare as
    // numbers, so true equals the text 1. An object can equal a text through its own text, but two
    // objects must be the same one.
    const Case cases[] = {
        {txt(u"1"), num(1), true},
        {boolean(true), txt(u"1"), true},
        {txt(u""), num(0), true},
        {SketchValue::null(), num(0), false},
        {num(NaN), num(NaN), false},
        {num(0), num(-0.0), true},
        {SketchValue(), SketchValue::null(), true},
        {SketchValue(), num(0), false},
        {boolean(false), txt(u"0"), true},
        {boolean(false), SketchValue::null(), false},
        {txt(u"a"), txt(u"a"), true},
        {txt(u"a"), txt(u"b"), false},
        {obj, obj, true},
        {obj, txt(u"[object Serial]"), true},
        {obj, SketchValue::object(new BuiltinObject("Serial")), false},
        {txt(u"1e1"), num(10), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looseEquals(c.a, c.b), c.equal) << toUtf8(c.a) << " == " << toUtf8(c.b);
        // Equality must not depend on the order of the operands.
        EXPECT_EQ(looseEquals(c.b, c.a), c.equal) << toUtf8(c.b) << " == " << toUtf8(c.a);
    }
}

TEST(SketchOperators, Comparison) {
    // Two texts compare by their units, so 10 sorts before 9; one number among the operands makes
    // the comparison numeric.
    EXPECT_TRUE(lessThan(txt(u"10"), txt(u"9")));
    EXPECT_FALSE(lessThan(txt(u"10"), num(9)));
    EXPECT_FALSE(lessThan(txt(u"b"), txt(u"a")));
    EXPECT_TRUE(lessThan(txt(u"ab"), txt(u"abc")));
    EXPECT_TRUE(lessOrEqual(txt(u"ab"), txt(u"ab")));
    // NaN fails every ordering, so lessOrEqual cannot be written as the negation of greaterThan.
    EXPECT_FALSE(lessOrEqual(num(NaN), num(1)));
    EXPECT_FALSE(lessOrEqual(num(1), num(NaN)));
    EXPECT_TRUE(greaterThan(txt(u"b"), txt(u"a")));
    EXPECT_FALSE(greaterThan(txt(u"10"), txt(u"9")));
    EXPECT_TRUE(greaterThan(txt(u"10"), num(9)));
    EXPECT_TRUE(greaterOrEqual(txt(u"ab"), txt(u"ab")));
    EXPECT_FALSE(greaterOrEqual(num(NaN), num(1)));
    EXPECT_FALSE(greaterThan(num(1), num(NaN)));
    EXPECT_FALSE(lessThan(SketchValue(), num(1)));
    EXPECT_TRUE(lessThan(SketchValue::null(), num(1)));
    // Code units, not code points: U+FF61 sorts after the surrogate pair of U+1F600.
    EXPECT_TRUE(lessThan(txt(u"\U0001F600"), txt(u"\uFF61")));
}

TEST(SketchValue, Utf8RoundTrip) {
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("aé€😀")), "aé€😀");
    // The literal is split because the b would otherwise be read as a further digit of the hex
    // escape.
    EXPECT_EQ(utf8ToUtf16("a\xff"
                          "b"),
              u"a\uFFFDb");
    // A sequence cut short gives one replacement character, not one per byte.
    EXPECT_EQ(utf8ToUtf16("\xe2\x82"), u"\uFFFD");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace voltaro
