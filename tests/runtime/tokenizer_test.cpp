/*
 * Checks how sketch text is cut into tokens with a type, a value and a position, and how the text
 * of a number token becomes a double. The two steps are separate: tokenizeSketch takes a run such
 * as 1x5 as one number token, and numberLiteralValue then answers NaN for it.
 */
#include "runtime/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voltaro {
namespace {

std::string describe(const std::vector<SketchToken>& tokens) {
    // Indexed by the numeric value of TokenType, so the order must follow that enum.
    static const char* const TYPES[] = {"num", "ident", "str", "punct", "eof"};
    std::string out;
    for (const SketchToken& t : tokens) {
        out += std::string(TYPES[static_cast<int>(t.type)]) + ":" + t.value + "@" +
               std::to_string(t.line) + "." + std::to_string(t.col) + " ";
    }
    return out;
}

TEST(Tokenizer, TypesValuesAndPositions) {
    // Columns start at 1 and count source characters: the tab takes one, so foo_2 stands at 2.2,
    // and the first string fills columns 8 to 13 with its quotes and backslash, which puts the
    // comma at 14.
    EXPECT_EQ(describe(tokenizeSketch("int x=0x1Fu;\n\tfoo_2(\"a\\\"b\", 'cd');")),
              "ident:int@1.1 ident:x@1.5 punct:=@1.6 num:0x1Fu@1.7 punct:;@1.12 "
              "ident:foo_2@2.2 punct:(@2.7 str:a\"b@2.8 punct:,@2.14 str:cd@2.16 "
              "punct:)@2.20 punct:;@2.21 eof:@2.22 ");
}

TEST(Tokenizer, LongestPunctuatorWins) {
    std::string all;
    for (const SketchToken& t :
         tokenizeSketch("a<<=b>>c&&d||e!=f==g<=h>=i++--+=-=*=/=%=[]~?:^&=|=^=>>=->::")) {
        if (t.type == TokenType::Punct) all += t.value + " ";
    }
    EXPECT_EQ(all, "<<= >> && || != == <= >= ++ -- += -= *= /= %= [ ] ~ ? : ^ &= |= ^= >>= -> :: ");
}

TEST(Tokenizer, NumberRuns) {
    struct Case {
        const char* text;
        const char* first;
    };
    // Exponents and binary prefixes are not part of a number: 1e3 stops after 1, 0b101 after 0. A
    // second point ends the run too.
    for (Case c : {Case{"1000UL", "1000UL"}, Case{"1.5f", "1.5f"}, Case{".5", ".5"},
                   Case{"5.", "5."}, Case{"0xFFf", "0xFFf"}, Case{"1e3", "1"}, Case{"0b101", "0"},
                   Case{"1x5", "1x5"}, Case{"1.2.3", "1.2"}}) {
        EXPECT_EQ(tokenizeSketch(c.text).front().value, c.first) << c.text;
    }
}

TEST(Tokenizer, StringsKeepEscapedCharactersAndRunToTheEnd) {
    // The backslash goes and the character after it stays, so an escaped n gives the letter n, not
    // a line feed.
    auto tokens = tokenizeSketch("\"a\\nb\\\\\" 'x");
    EXPECT_EQ(tokens[0].value, "anb\\");
    EXPECT_EQ(tokens[1].value, "x");
    EXPECT_EQ(tokens[2].type, TokenType::Eof);
}

TEST(Tokenizer, EofOnlyForBlankText) {
    auto tokens = tokenizeSketch("  \r\n\n ");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].type, TokenType::Eof);
    EXPECT_EQ(tokens[0].line, 3);
    EXPECT_EQ(tokens[0].col, 2);
}

TEST(Tokenizer, UnexpectedCharacters) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The é is two bytes in UTF-8 but must be reported as one character.
    for (Case c : {Case{"a $b", "Line 1: unexpected character '$'"},
                   Case{"\n\n  `", "Line 3: unexpected character '`'"},
                   Case{"x \\ y", "Line 1: unexpected character '\\'"},
                   Case{"int é;", "Line 1: unexpected character 'é'"},
                   Case{"a # b", "Line 1: unexpected character '#'"}}) {
        try {
            tokenizeSketch(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const SketchLexError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(NumberLiteralValue, Forms) {
    struct Case {
        const char* text;
        double value;
    };
    // A leading zero does not mean octal: 010 is ten.
    for (Case c : {Case{"1000UL", 1000}, Case{"0x1F", 31}, Case{"0XffUL", 255}, Case{"0xFFu", 255},
                   Case{"010", 10}, Case{".5", 0.5}, Case{"5.", 5}, Case{"1.5f", 1.5}, Case{"0", 0},
                   Case{"0.1", 0.1}}) {
        EXPECT_EQ(numberLiteralValue(c.text), c.value) << c.text;
    }
    // NaN is unequal to itself, so it needs isnan rather than EXPECT_EQ.
    for (const char* bad : {"1x5", "0x", "0xg", "1.5x2"}) {
        EXPECT_TRUE(std::isnan(numberLiteralValue(bad))) << bad;
    }
}

}  // namespace
}  // namespace voltaro
