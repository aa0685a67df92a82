/*
 * Pins down what preprocessSketch makes of a sketch's text: comments removed, directives blanked,
 * definitions put in place of their names. The table runs through one parameterised test that
 * compares whole outputs, line feeds included, because code after a removed comment or directive
 * has to keep its line number. The PreprocessBounds tests call the overload with a flag, which
 * reports when growth or work passes the limits.
 */
#include "runtime/preprocess.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

// The name serves twice: as the message of a failed comparison and, with other characters turned
// into underscores, as the test's name, so two rows must still differ after that change.
struct Case {
    const char* name;
    const char* input;
    const char* output;
};

class PreprocessTest : public ::testing::TestWithParam<Case> {};

TEST_P(PreprocessTest, Transforms) {
    EXPECT_EQ(preprocessSketch(GetParam().input), GetParam().output) << GetParam().name;
}

// Definitions are applied one after the other, in the order they stand. With A as B first and B as
// 5 second, A becomes B and then 5; with B first, its pass is over when A turns into B, so B
// stays. A definition also reaches uses above it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreprocessTest,
    ::testing::Values(
        Case{"empty", "", ""}, Case{"line comment keeps its line feed", "a // note\nb", "a \nb"},
        Case{"line comment at the end", "a // note", "a "},
        Case{"block comment keeps line feeds", "a /* x\ny\nz */ b", "a \n\n b"},
        Case{"block comment joins its sides", "in/**/t", "int"},
        Case{"slash star slash does not close", "a /*/ b */ c", "a  c"},
        Case{"unclosed block comment", "a /* b\nc", "a \n"},
        Case{"markers inside literals are text", "\"//x\" '/*' \"a\\\"//b\"",
             "\"//x\" '/*' \"a\\\"//b\""},
        Case{"unclosed literal runs to the end", "\"abc // d", "\"abc // d"},
        Case{"define applies before and after", "X\n#define X 13\nX+X1 _X X", "13\n\n13+X1 _X 13"},
        Case{"define reaches literals", "#define LED 13\n\"LED\"", "\n\"13\""},
        Case{"define chain forward", "#define A B\n#define B 5\nA", "\n\n5"},
        Case{"define chain backward stays", "#define B 5\n#define A B\nA", "\n\nB"},
        Case{"own name is not replaced again", "#define N N+1\nN", "\nN+1"},
        Case{"value is trimmed", "#define V   4 2  \t\nV", "\n4 2"},
        Case{"define without value is blanked", "#define FLAG\nFLAG", "\nFLAG"},
        Case{"macro with parameters is blanked", "#define SQ(x) x*x\nSQ(2)", "\nSQ(2)"},
        Case{"indented directives are blanked", "  #include <Wire.h>\n#ifdef A\nx\n#endif",
             "\n\nx\n"},
        Case{"hash later on a line stays", "a # b", "a # b"},
        Case{"comment hides a define", "// #define X 1\nX", "\nX"},
        Case{"the tone examples' note table",
             "#include \"pitches.h\"\nNOTE_B0 NOTE_C4 NOTE_FS2 NOTE_A4 NOTE_AS7 NOTE_DS8 NOTE_E8",
             "\n31 262 93 440 3729 4978 NOTE_E8"},
        Case{"note table with angle brackets", "  #include <pitches.h> \r\nNOTE_GS3", "\n208"},
        Case{"no note table without its include", "#include \"notes.h\"\nNOTE_C4", "\nNOTE_C4"}),
    [](const ::testing::TestParamInfo<Case>& param) {
        std::string n = param.param.name;
        for (char& c : n) {
            // GoogleTest accepts letters, digits and underscores in a parameter name; the cast is
            // needed because isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return n;
    });

TEST(PreprocessBounds, DoublingDefinitionsStopAtTheLimit) {
    // Every definition doubles the text; twenty-five of them would make 2^25 copies.
    std::string text;
    for (int i = 0; i < 25; ++i) {
        text += "#define X" + std::to_string(i) + " X" + std::to_string(i + 1) + " X" +
                std::to_string(i + 1) + "\n";
    }
    text += "X0\n";
    bool tooLong = false;
    std::string out = preprocessSketch(text, tooLong);
    EXPECT_TRUE(tooLong);
    EXPECT_LE(out.size(), text.size() + MAX_PREPROCESSED_LENGTH);
}

TEST(PreprocessBounds, OnlyGrowthCountsAgainstTheBound) {
    // A long sketch whose one definition adds little loads; the same definition growing a
    // short text past the bound does not.
    std::string text = "#define LED 13\npinMode(LED);\n" + std::string(5 << 20, ' ') + "LED";
    // Starts as true so that the check below shows the call clearing the flag, not leaving it
    // alone.
    bool tooLong = true;
    std::string out = preprocessSketch(text, tooLong);
    EXPECT_FALSE(tooLong);
    EXPECT_EQ(out.substr(0, 13), "\npinMode(13);");
    EXPECT_EQ(out.substr(out.size() - 2), "13");

    std::string growing = "#define W " + std::string(1024, 'w') + "\n";
    // 4200 uses each swap one character for 1024, a growth of 4,296,600 characters.
    for (int i = 0; i < 4200; ++i) growing += "W ";
    preprocessSketch(growing, tooLong);
    EXPECT_TRUE(tooLong);
}

TEST(PreprocessBounds, ALongNameIsReplacedOnlyAsAWholeWord) {
    // Words that begin with the name, or hold it, are other words; scanning them costs
    // their length once, not once per place the name could start.
    const std::string name(200000, 'N');
    std::string text = "#define " + name + " 13\n";
    // The third word alone is the name by itself; the others add an N at either end or an x in
    // front.
    text += name + "N " + "N" + name + " " + name + " x" + name + "\n";
    std::string out = preprocessSketch(text);
    EXPECT_EQ(out, "\n" + name + "N N" + name + " 13 x" + name + "\n");
}

TEST(PreprocessBounds, ManyDefinitionsOverALongTextStayBounded) {
    // Each definition is used, so each needs a pass over half a megabyte.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "#define N" + std::to_string(i) + " " + std::to_string(i) + "\n";
    // N12 becomes 12, so each use shortens the text; the flag is raised by the work of the passes,
    // not by growth.
    for (int i = 0; i < 5000; ++i) text += "N" + std::to_string(i) + std::string(100, ' ') + "\n";
    bool tooLong = false;
    preprocessSketch(text, tooLong);
    EXPECT_TRUE(tooLong);
}

TEST(PreprocessBounds, UnusedDefinitionsCostNothing) {
    std::string text;
    // Four times as many definitions as in the test above, but these names are not used in the
    // text, so they must not count as passes over it.
    for (int i = 0; i < 20000; ++i) text += "#define UNUSED" + std::to_string(i) + " 1\n";
    text += "#define USED 7\nUSED";
    bool tooLong = false;
    std::string out = preprocessSketch(text, tooLong);
    EXPECT_FALSE(tooLong);
    EXPECT_EQ(out.substr(out.size() - 2), "\n7");
}

}  // namespace
}  // namespace voltaro
