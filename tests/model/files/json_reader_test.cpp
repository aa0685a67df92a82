// Hostile texts through the one JSON reader and the project file reader built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "model/files/circuit_json.h"
#include "model/files/json_reader.h"
#include "model/files/number_conversion.h"
#include "model/files/project_file.h"

namespace voltaro {
namespace {

// The depth counts brackets around the inner value: a depth of 3 gives [[[0]]].
std::string nested(std::size_t depth, const std::string& inner = "0") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// A depth of 2 gives {"a":{"a":0}}, so each level is a member value instead of an array element.
std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "0" + std::string(depth, '}');
}

// A one-circuit project file with a single resistor whose fields are given as JSON text.
std::string projectWith(const std::string& rotation, const std::string& properties,
                        const std::string& name = "\"p\"") {
    // The arguments are pasted in without quoting or escaping. A string must bring its own quotes,
    // and a test can put a value of the wrong kind, or a very deep one, in any of the three
    // places.
    return R"({"version":2,"name":)" + name + R"(,"activeCircuitId":"c","circuits":[
        {"id":"c","name":"C","circuit":{"components":[{"id":"r","type":"resistor","x":0,"y":0,
         "rotation":)" +
           rotation + R"(,"terminals":[{"id":"a"},{"id":"b"}],"properties":)" + properties +
           R"(}],"wires":[]}}]})";
}

TEST(JsonReader, RefusesNestingPastTheLimitBeforeBuildingAnything) {
    struct Case {
        std::string what;
        std::string text;
        bool ok;
    };
    // At this depth a reader that recursed once per level could exhaust the stack, so the limit
    // has to act while the text is being read.
    const std::string deep = nested(100000);
    const Case cases[] = {
        {"at the limit", nested(MAX_JSON_DEPTH), true},
        {"one past the limit", nested(MAX_JSON_DEPTH + 1), false},
        {"deep array at the top", deep, false},
        {"deep object values", nestedObjects(100000), false},
        {"deep in a member before another", R"({"a":)" + deep + R"(,"b":0})", false},
        {"deep after a long string", "[\"" + std::string(5000, 'x') + "\"," + deep + "]", false},
        {"unclosed and deep", std::string(100000, '['), false},
        // Brackets inside strings, escaped quotes included, are text, not nesting.
        {"brackets in strings", "[\"" + std::string(100000, '[') + "\\\"]\"]", true},
        {"escaped backslash ends the string", R"(["\\", [0]])", true},
    };
    for (const Case& c : cases) {
        auto read = readJson(c.text);
        EXPECT_EQ(read.ok(), c.ok) << c.what << ": " << read.error();
        // The unclosed text is wrong in two ways, too deep and cut short, so only its refusal is
        // checked and not which reason is given.
        if (!c.ok && c.what != "unclosed and deep") {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test and leaves the rest of the message free.
            EXPECT_EQ(read.error().rfind("nested deeper than 512 levels", 0), 0u)
                << c.what << ": " << read.error();
        }
    }
}

TEST(JsonReader, NumbersAndOtherFailuresAreReasonsNotExceptions) {
    struct Case {
        std::string text;
        std::string error;  // empty: read
    };
    // Too small and too large are treated differently: 1e-400 is read, while 1e400 has no finite
    // double and is refused. The thirty-digit integer overflows 64 bits but still fits a double's
    // range. In the trailing text the t and r could begin true, so the error falls on the a, byte
    // 11.
    const Case cases[] = {
        {"[1e308, -1e308, 5e-324, 1e-400]", ""},
        {"123456789012345678901234567890", ""},
        {"[1e400]", "a number is beyond the range of a double: 1e400"},
        {"{\"a\": -1e999}", "a number is beyond the range of a double: -1e999"},
        {"[NaN]", "syntax error at byte 2"},
        {"[Infinity]", "syntax error at byte 2"},
        {"", "syntax error at byte 1"},
        {"{\"a\":1} trailing", "syntax error at byte 11"},
    };
    for (const Case& c : cases) {
        auto read = readJson(c.text);
        EXPECT_EQ(read.ok(), c.error.empty()) << c.text << ": " << read.error();
        if (!c.error.empty()) {
            EXPECT_EQ(read.error(), c.error) << c.text;
        }
    }
    // The text is seven bytes long, one more than this limit allows.
    auto small = readJson("[1,2,3]", JsonLimits{MAX_JSON_DEPTH, 6});
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), "the text is longer than 6 bytes");
}

// The reader builds its own tree; it must be the library parser's tree exactly, member order,
// number kinds and repeated keys (the last value wins, in the first one's place) included.
TEST(JsonReader, BuildsTheSameTreeAsTheLibraryParser) {
    std::string manyKeys = "{";
    // Forty members share 25 keys, so k0 to k14 come twice. The line after the loop adds k3 a
    // third time, with an object as its final value, and it must still stand fourth.
    for (int i = 0; i < 40; ++i)
        manyKeys += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
    manyKeys += "\"k3\":{\"z\":[1,{\"b\":2,\"a\":3}]}}";
    const std::string texts[] = {
        R"({"z":1,"a":[true,false,null],"m":{"y":-1,"x":18446744073709551615,"w":1.5}})",
        R"({"a":1,"b":2,"a":{"c":[3]},"b":"two"})",
        manyKeys,
        R"([[],{},"",[{}],{"":0,"":[]}])",
        R"("\u00e9\n")",
        "-0.0",
        "  7  ",
    };
    for (const std::string& text : texts) {
        auto read = readJson(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        const OrderedJson expected = OrderedJson::parse(text);
        // Comparing the dumps instead of the values also shows member order and number kind, since
        // a double such as -0.0 is written differently from an integer.
        EXPECT_EQ(read.value().dump(), expected.dump()) << text;
    }
}

TEST(JsonReader, ObjectsWithVeryManyKeysReadInOnePass) {
    // A linear search per key would take minutes here.
    std::string text = "{";
    for (int i = 0; i < 300000; ++i)
        text += "\"" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The first key returns at the very end. Its value is replaced but it gains no second entry,
    // so the size stays at 300000 and the first member is still "0".
    text += "\"0\":\"last\"}";
    auto read = readJson(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value().size(), 300000u);
    EXPECT_EQ(read.value().begin().key(), "0");
    EXPECT_EQ(read.value().at("0"), "last");
    EXPECT_EQ(read.value().at("299999"), 299999);
}

TEST(ProjectFileHostile, DeepNestingAnywhereInAFileIsRefused) {
    const std::string deep = nested(100000);
    // The deep value sits in turn inside the properties, in place of a number, in place of the
    // name, and in a member the project format does not use. The last shows that ignored members
    // are held to the limit too.
    const std::string cases[] = {
        projectWith("0", R"({"resistance":220,"note":)" + deep + "}"),
        projectWith(deep, "{}"),
        projectWith("0", "{}", deep),
        R"({"a":)" + deep + R"(,"b":0})",
    };
    for (const std::string& text : cases) {
        for (auto rules : {ProjectFileRules::Import, ProjectFileRules::Lenient}) {
            auto parsed = parseProjectExport(text, rules);
            ASSERT_FALSE(parsed);
            // The project reader puts its own words in front of the JSON reader's reason, and both
            // sets of rules give the same text.
            EXPECT_EQ(parsed.error().rfind("not a JSON file: nested deeper than 512 levels", 0), 0u)
                << parsed.error();
        }
    }
}

TEST(ProjectFileHostile, PropertiesJustInsideTheLimitStillSaveAndReadBack) {
    // The file's own levels plus the properties' stay at the limit.
    const std::string text = projectWith("0", R"({"note":)" + nested(MAX_JSON_DEPTH - 8) + "}");
    auto parsed = parseProjectExport(text);
    ASSERT_TRUE(parsed) << parsed.error();
    const std::string saved = serializeProjectExport(parsed.value());
    // Saving must add no nesting of its own, or a file that was accepted once could not be opened
    // again.
    auto again = parseProjectExport(saved);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(serializeProjectExport(again.value()), saved);
}

TEST(ProjectFileHostile, RotationsOfAnySizeBecomeWholeDegrees) {
    struct Case {
        const char* rotation;
        int expected;  // -1: too large to say exactly, but within 0..359
    };
    // The fraction is dropped and the rest brought into 0..359: -90 becomes 270, 450 becomes 90,
    // and 2147483647 leaves 127 after 5965232 full turns. A value that is not a number counts as
    // 0.
    const Case cases[] = {
        {"0", 0},       {"90", 90},          {"270.9", 270}, {"-90", 270},
        {"450", 90},    {"2147483647", 127}, {"1e300", -1},  {"-1e300", -1},
        {"9.3e18", -1}, {"\"90\"", 0},       {"null", 0},
    };
    for (const Case& c : cases) {
        auto parsed = parseProjectExport(projectWith(c.rotation, "{}"));
        ASSERT_TRUE(parsed) << c.rotation << ": " << parsed.error();
        const int rotation = parsed->circuits[0].circuit.components->at(0).rotation;
        if (c.expected >= 0) {
            EXPECT_EQ(rotation, c.expected) << c.rotation;
        } else {
            EXPECT_GE(rotation, 0) << c.rotation;
            EXPECT_LT(rotation, 360) << c.rotation;
            // Since 360 is a multiple of 8 too, the remainder must be one as well. A number
            // clamped to the largest integer before the division would leave an odd remainder and
            // fail here.
            EXPECT_EQ(rotation % 8, 0) << c.rotation;  // these huge numbers are multiples of 8
        }
    }
}

TEST(NumberConversion, WholeNumbersOnlyWhereTheTypeHoldsThem) {
    // The fraction is cut off before the range matters, so a value just above the largest int
    // still fits.
    EXPECT_EQ(wholeNumberIn<int>(2147483647.9), 2147483647);
    EXPECT_EQ(wholeNumberIn<int>(-2147483648.0), INT32_MIN);
    EXPECT_EQ(wholeNumberIn<int>(2147483648.0), std::nullopt);
    EXPECT_EQ(wholeNumberIn<int>(-2147483649.0), std::nullopt);
    // Cutting towards zero gives 0 here, not -1.
    EXPECT_EQ(wholeNumberIn<int>(-0.5), 0);
    EXPECT_EQ(wholeNumberIn<int>(1e300), std::nullopt);
    EXPECT_EQ(wholeNumberIn<int>(std::nan("")), std::nullopt);
    // The literal cannot be held exactly and rounds up to 2^63, one more than the type's largest
    // value. A check that compared with that largest value as a double would let it through. The
    // negative bound is exact and therefore accepted.
    EXPECT_EQ(wholeNumberIn<long long>(9223372036854775807.0), std::nullopt);  // 2^63
    EXPECT_EQ(wholeNumberIn<long long>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(wholeNumberIn<unsigned>(-1.0), std::nullopt);
    EXPECT_EQ(wholeNumberIn<std::uint8_t>(255.5), 255);
    EXPECT_EQ(wholeNumberIn<std::uint8_t>(256.0), std::nullopt);
    // Infinity has no remainder to take, so it falls back to 0 degrees.
    EXPECT_EQ(wholeDegrees(HUGE_VAL), 0);
}

}  // namespace
}  // namespace voltaro
