/*
 * Cuts sketch text into typed tokens in one left-to-right pass and turns number literals into
 * doubles. The scanner picks number, name, quoted text or punctuator from the first character or
 * two, reads ahead to the token's end, then moves there while counting lines and columns. Number
 * tokens keep their raw spelling, so a malformed one passes the scanner and becomes NaN only when
 * numberLiteralValue reads it. No state outlives a call.
 */
#include "runtime/tokenizer.h"

#include <cmath>
#include <cstdio>

#include "runtime/number_format.h"

namespace voltaro {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isSuffix(char c) {
    return c == 'f' || c == 'F' || c == 'u' || c == 'U' || c == 'l' || c == 'L';
}

// Longest first: a three-character punctuator wins over its two-character prefix.
constexpr std::string_view MULTI_CHAR_PUNCTUATORS[] = {
    "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=",
    "-=",  "*=",  "/=", "%=", "<<", ">>", "&=", "|=", "^=", "->", "::"};
constexpr std::string_view ONE_CHAR_PUNCTUATORS = "(){}[];,.=+-*/%<>!&|^~?:";

// The character at i as the error message shows it: itself between quotes, or, when it
// cannot be seen (a control character, a NUL, a blank outside ASCII, a byte that is not
// UTF-8), its code.
std::string describeCharacterAt(std::string_view text, std::size_t i) {
    // Read as unsigned char, since a plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    // The lead byte announces the sequence length n, while len counts the bytes really present; a
    // difference means a broken sequence.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t len = 1;
    while (len < n && i + len < text.size() && (byte(i + len) & 0xC0) == 0x80) ++len;
    char code[16];
    if ((c >= 0x80 && c < 0xC0) || c >= 0xF8 || len != n) {
        std::snprintf(code, sizeof code, "byte 0x%02X", c);
        return code;
    }
    // Drops the length bits of the lead byte, then adds six bits per following byte: 0xC2 0xA0
    // gives 2, then 0xA0, reported as U+00A0.
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    // Invisible ones too: a no-break space or a zero-width space pasted from a web page
    // would otherwise show as empty quotes.
    bool invisible = cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD ||
                     (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
                     (cp >= 0x205F && cp <= 0x2064) || cp == 0x3000 || cp == 0xFEFF ||
                     (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
    if (invisible) {
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        return code;
    }
    return "'" + std::string(text.substr(i, len)) + "'";
}

}  // namespace

std::vector<SketchToken> tokenizeSketch(std::string_view text) {
    std::vector<SketchToken> tokens;
    int line = 1;
    int col = 1;
    std::size_t i = 0;
    // The only place where i moves, so line and col stay in step with it. Columns count bytes: a
    // tab is one, a two-byte letter two.
    auto advance = [&](std::size_t to) {
        for (; i < to; ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            advance(i + 1);
            continue;
        }
        SketchToken token;
        token.line = line;
        token.col = col;
        std::size_t j = i;
        // A dot starts a number only when a digit follows, so .5 is a Num while the dot in a.b is
        // a Punct.
        if (isDigit(c) || (c == '.' && j + 1 < text.size() && isDigit(text[j + 1]))) {
            while (j < text.size() && isDigit(text[j])) ++j;
            if (j < text.size() && text[j] == '.') {
                ++j;
                while (j < text.size() && isDigit(text[j])) ++j;
            }
            // Accepted after any digits, not just 0, which keeps 1x5 one token for
            // numberLiteralValue to refuse.
            if (j < text.size() && (text[j] == 'x' || text[j] == 'X')) {
                ++j;
                while (j < text.size() && isHexDigit(text[j])) ++j;
            }
            while (j < text.size() && isSuffix(text[j])) ++j;
            token.type = TokenType::Num;
            token.value = std::string(text.substr(i, j - i));
        } else if (isLetter(c) || c == '_') {
            while (j < text.size() && (isLetter(text[j]) || isDigit(text[j]) || text[j] == '_')) {
                ++j;
            }
            token.type = TokenType::Ident;
            token.value = std::string(text.substr(i, j - i));
        } else if (c == '"' || c == '\'') {
            ++j;
            while (j < text.size() && text[j] != c) {
                // The character after a backslash skips the quote test, so an escaped quote does
                // not end the literal.
                if (text[j] == '\\' && j + 1 < text.size()) ++j;
                token.value.push_back(text[j]);
                ++j;
            }
            if (j < text.size()) ++j;  // the closing quote
            token.type = TokenType::Str;
        } else {
            token.type = TokenType::Punct;
            bool found = false;
            for (std::string_view p : MULTI_CHAR_PUNCTUATORS) {
                // substr stops at the end of the text, so a punctuator longer than what is left
                // simply fails to match.
                if (text.substr(i, p.size()) == p) {
                    found = true;
                    j = i + p.size();
                    break;
                }
            }
            if (!found && ONE_CHAR_PUNCTUATORS.find(c) != std::string_view::npos) {
                found = true;
                j = i + 1;
            }
            if (!found) {
                throw SketchLexError("unexpected character " + describeCharacterAt(text, i), line,
                                     col);
            }
            token.value = std::string(text.substr(i, j - i));
        }
        tokens.push_back(std::move(token));
        // Walks over the token character by character, so line breaks inside a quoted text are
        // counted too.
        advance(j);
    }
    SketchToken eof;
    eof.type = TokenType::Eof;
    eof.line = line;
    eof.col = col;
    tokens.push_back(std::move(eof));
    return tokens;
}

double numberLiteralValue(std::string_view text) {
    std::size_t x = text.find_first_of("xX");
    if (x != std::string_view::npos) {
        if (x != 1 || text[0] != '0') return std::nan("");
        std::size_t i = 2;
        while (i < text.size() && isHexDigit(text[i])) ++i;
        // For 0xFFu the digits are FF and u is the suffix. An f is a digit here, so 0x1f is 31; a
        // bare 0x has no digits and gives NaN.
        std::string_view digits = text.substr(2, i - 2);
        while (i < text.size() && isSuffix(text[i])) ++i;
        if (digits.empty() || i != text.size()) return std::nan("");
        return parsePowerOfTwoBaseDigits(digits, 4);
    }
    std::size_t end = text.size();
    while (end > 0 && isSuffix(text[end - 1])) --end;
    std::string_view body = text.substr(0, end);
    std::size_t i = 0;
    // Counts digits on both sides of the dot: 5. and .5 pass, a lone dot does not.
    std::size_t digits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && isDigit(body[i])) ++i, ++digits;
    }
    if (digits == 0 || i != body.size()) return std::nan("");
    std::string clean(body);
    // Tidies a bare side of the dot: .5 becomes 0.5, and 5. becomes 5.
    if (clean.front() == '.') clean.insert(clean.begin(), '0');
    if (clean.back() == '.') clean.pop_back();
    return parseDecimalNumeral(clean);
}

}  // namespace voltaro
