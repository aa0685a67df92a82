/*
 * Feeds small sketches through the preprocessor, tokenizer and parser and checks the tree or the
 * error message that comes out. Expressions are wrapped in a function, parsed and printed with
 * explicit grouping, so a test compares two strings; errors are caught and compared as text in the
 * same way. Declarations and statements are checked on the tree itself. Since the text passes
 * through three stages, the line numbers in the messages hold only if preprocessing keeps the line
 * count.
 */
#include "runtime/parser.h"

#include <gtest/gtest.h>

#include "runtime/number_format.h"
#include "runtime/preprocess.h"
#include "runtime/tokenizer.h"

namespace voltaro {
namespace {

SketchProgram parse(const std::string& text) {
    SketchParser parser(tokenizeSketch(preprocessSketch(text)));
    return parser.parseProgram();
}

// The tree as an s-expression, so grouping shows at a glance.
std::string show(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Num:
            return formatNumber(e.number);
        case ExprKind::Str:
            return "\"" + e.text + "\"";
        case ExprKind::Ident:
            return e.text;
        case ExprKind::Member:
            return "(. " + show(*e.a) + " " + e.text + ")";
        case ExprKind::Call: {
            std::string out = "(call " + show(*e.a);
            for (const ExprPtr& arg : e.args) out += " " + show(*arg);
            return out + ")";
        }
        case ExprKind::Unary:
            // Prefix operators print before the operand and postfix ones after it, so !x++ shows
            // as (! (x ++)).
            return e.prefix ? "(" + std::string(operatorText(e.op)) + " " + show(*e.a) + ")"
                            : "(" + show(*e.a) + " " + std::string(operatorText(e.op)) + ")";
        case ExprKind::Conditional:
            return "(? " + show(*e.a) + " " + show(*e.b) + " " + show(*e.c) + ")";
        // Prints the operator and both operands, so a and b must be set. A kind that lacks either
        // needs its own case above before a test can show it.
        default:
            return "(" + std::string(operatorText(e.op)) + " " + show(*e.a) + " " + show(*e.b) +
                   ")";
    }
}

// Wraps the text in a function, because a bare expression is an error at top level, and shows the
// first statement's expression. The text must be a single expression without its final semicolon,
// since anything after a first statement would be ignored.
std::string expression(const std::string& text) {
    SketchProgram p = parse("void f() { " + text + "; }");
    return show(*p.functions.at(0).body->body.at(0)->expr);
}

// Returns the message of a syntax error from any of the three stages, or an empty string when the
// text is accepted. Other exceptions are not caught and fail the test.
std::string errorOf(const std::string& text) {
    try {
        parse(text);
    } catch (const SketchSyntaxError& e) {
        return e.what();
    }
    return "";
}

TEST(SketchParser, GroupsAsC) {
    struct Case {
        const char* text;
        const char* tree;
    };
    // The printed parentheses show which operator took its operands first. In a | b ^ c & d == e
    // the comparison binds tightest, then &, ^ and |, as in C. Between ? and : a whole expression
    // is allowed, so x = 1 needs no parentheses there.
    for (Case c : {
             Case{"a - b - c", "(- (- a b) c)"},
             Case{"a = b = c", "(= a (= b c))"},
             Case{"a ? b : c ? d : e", "(? a b (? c d e))"},
             Case{"1 << 2 < 5", "(< (<< 1 2) 5)"},
             Case{"a | b ^ c & d == e", "(| a (^ b (& c (== d e))))"},
             Case{"a || b && c", "(|| a (&& b c))"},
             Case{"-a * +b % c", "(% (* (- a) (+ b)) c)"},
             Case{"!x++", "(! (x ++))"},
             Case{"++x.y", "(++ (. x y))"},
             Case{"a.b.c(1, 2)(3)", "(call (call (. (. a b) c) 1 2) 3)"},
             Case{"x += f()", "(+= x (call f))"},
             Case{"(a + b) * c", "(* (+ a b) c)"},
             Case{"&v", "(& v)"},
             Case{"c ? x = 1 : y", "(? c (= x 1) y)"},
         }) {
        EXPECT_EQ(expression(c.text), c.tree) << c.text;
    }
}

TEST(SketchParser, TopLevelDeclarations) {
    SketchProgram p = parse(
        "const unsigned long interval = 1000UL;\n"
        "String name;\n"
        "MyDisplay display(128, 64, &Wire, -1);\n"
        "int x(5);\n"
        "Servo arm;\n"
        "void blink(int n);\n"
        "void go(const int* pin, byte &count, float scale = 2.0) { }\n"
        "void setup() {}\n");
    // Eight declarations give six entries here, since the two functions with bodies go to
    // p.functions. The prototype of blink stays among the entries as an ObjectDecl. Of const
    // unsigned long only the last word is kept as the type, with const recorded in isConst.
    ASSERT_EQ(p.topLevel.size(), 6u);
    struct Expect {
        StmtKind kind;
        const char* type;
        const char* name;
    };
    const Expect expected[] = {
        {StmtKind::VarDecl, "long", "interval"},        {StmtKind::VarDecl, "String", "name"},
        {StmtKind::ObjectDecl, "MyDisplay", "display"}, {StmtKind::ObjectDecl, "int", "x"},
        {StmtKind::ObjectDecl, "Servo", "arm"},         {StmtKind::ObjectDecl, "void", "blink"}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(p.topLevel[i]->kind, expected[i].kind) << i;
        EXPECT_EQ(p.topLevel[i]->type, expected[i].type) << i;
        EXPECT_EQ(p.topLevel[i]->name, expected[i].name) << i;
    }
    EXPECT_EQ(show(*p.topLevel[0]->expr), "1000");
    EXPECT_TRUE(p.topLevel[0]->isConst);
    EXPECT_TRUE(p.topLevel[5]->prototype);
    EXPECT_FALSE(p.topLevel[3]->prototype);  // int x(5) has arguments, not parameters
    EXPECT_EQ(p.topLevel[1]->expr, nullptr);
    ASSERT_EQ(p.functions.size(), 2u);
    // params holds bare names: the pointer star, the reference mark and the default value 2.0
    // leave no trace in it.
    EXPECT_EQ(p.functions[0].params, (std::vector<std::string>{"pin", "count", "scale"}));
    EXPECT_TRUE(p.functions[1].params.empty());
}

TEST(SketchParser, StatementsInTheirOrder) {
    SketchProgram p = parse(
        "void loop() {\n"
        "  if (a) if (b) x(); else y();\n"
        "  for (int i = 0; i < 3; i++) {}\n"
        "  for (;;) {}\n"
        "  while (k) k--;\n"
        "  return;\n"
        "  Wire begin;\n"
        "}\n");
    const auto& body = p.functions[0].body->body;
    ASSERT_EQ(body.size(), 6u);
    // The else belongs to the nearest if.
    EXPECT_EQ(body[0]->alternate, nullptr);
    ASSERT_NE(body[0]->consequent->alternate, nullptr);
    EXPECT_EQ(body[1]->init->kind, StmtKind::VarDecl);
    EXPECT_EQ(show(*body[1]->expr), "(< i 3)");
    EXPECT_EQ(show(*body[1]->update), "(i ++)");
    // Parts left out of for (;;) are null, so code that walks the tree must test init, expr and
    // update before using them.
    EXPECT_EQ(body[2]->init, nullptr);
    EXPECT_EQ(body[2]->expr, nullptr);
    EXPECT_EQ(body[2]->update, nullptr);
    EXPECT_EQ(body[3]->kind, StmtKind::While);
    EXPECT_EQ(body[4]->kind, StmtKind::Return);
    EXPECT_EQ(body[5]->kind, StmtKind::ObjectDecl);
}

TEST(SketchParser, EmptyAndCommentOnlyPrograms) {
    for (const char* text : {"", "// nothing\n/* at\nall */\n#include <x.h>\n"}) {
        SketchProgram p = parse(text);
        EXPECT_TRUE(p.functions.empty());
        EXPECT_TRUE(p.topLevel.empty());
    }
}

TEST(SketchParser, ErrorMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (Case c : {
             Case{"int big = 1e3;", "Line 1: expected ';' but found 'e3'"},
             Case{"void f(void) {}", "Line 1: expected a parameter name"},
             Case{"void f() {}\n\n5;", "Line 3: expected a type or declaration, found '5'"},
             Case{"int", "Line 1: expected a name after 'int'"},
             Case{"int *p;",
                  "Line 1: pointers are not supported — use an array or a global variable"},
             Case{"void f() {\n  int &r = x;\n}",
                  "Line 2: references are not supported outside parameter lists — use the "
                  "variable itself"},
             Case{"void f() { *p = 1; }",
                  "Line 1: pointers are not supported — use an array or a global variable"},
             Case{"void f() { p->x = 1; }",
                  "Line 1: pointers are not supported — use an array or a global variable"},
             Case{"void f() { int v = (int*)p; }",
                  "Line 1: pointers are not supported — use an array or a global variable"},
             Case{"struct Point { int x; };",
                  "Line 1: structs are not supported — use separate variables or arrays"},
             Case{"void f() { goto end; }",
                  "Line 1: goto is not supported — use a loop, break or a function"},
             Case{"void f() { case 1: x(); }", "Line 1: 'case' outside a switch"},
             Case{"void f() { switch (x) { y(); } }",
                  "Line 1: expected 'case' or 'default' in the switch"},
             Case{"\nvoid f(int a {", "Line 2: unterminated '(' after 'f'"},
             Case{"void f() {\n  int x = 1;\n", "Line 3: unterminated block — missing '}'"},
             Case{"void f() {\n  int x = 1;", "Line 2: unterminated block — missing '}'"},
             Case{"void f() {\n  void g() {}\n  x();\n}",
                  "Line 3: nested function declarations are not supported"},
             Case{"void f() { a.+b; }", "Line 1: expected a property name after '.'"},
             Case{"void f() { x = ; }", "Line 1: unexpected token ';'"},
             Case{"void f() { y = \"\" + ; }", "Line 1: unexpected token ';'"},
             Case{"int x = ", "Line 1: unexpected token '<end of input>'"},
             Case{"void f() { a[0 = 1; }", "Line 1: expected ']' but found ';'"},
             Case{"void f() { if (x) { } else }", "Line 1: unexpected token '}'"},
             Case{"void f() { do { } until (x); }",
                  "Line 1: expected 'while' after the body of 'do' but found 'until'"},
             Case{"int x = 1\nint y = 2;", "Line 2: expected ';' but found 'int'"},
             // Forms of C++ outside the language are named, not reported as a stray token.
             Case{"void f() {\n  for (int &p : pins) { p = 0; }\n}",
                  "Line 2: a range-based for gives copies of the elements — to change them, "
                  "count with an index: for (int i = 0; i < count; i++) { a[i] = …; }"},
             Case{"void f() { for (i = 0; i < j, k; i++) { } }",
                  "Line 1: the comma operator is not supported — write each step as its own "
                  "statement"},
             Case{"void f() { a = (b, c); }",
                  "Line 1: the comma operator is not supported — write each step as its own "
                  "statement"},
             Case{"void f() { auto g = [](int x) { return x; }; }",
                  "Line 1: lambdas are not supported — write a named function"},
             Case{"virtual void f();",
                  "Line 1: classes are not supported — use functions and global variables"},
             Case{"void f() {}\nISR(TIMER1_COMPA_vect) { }",
                  "Line 2: ISR() interrupt vectors are not supported — use attachInterrupt()"},
         }) {
        EXPECT_EQ(errorOf(c.text), c.message) << c.text;
    }
}

TEST(SketchParser, NestingIsBounded) {
    // The body's block and the statement's expression are two levels; each parenthesis one.
    auto parens = [](int n) {
        return "void f() { " + std::string(n, '(') + "1" + std::string(n, ')') + "; }";
    };
    // With the limit of 256 named in the message, 254 parentheses reach exactly 256 levels and
    // pass, while 255 make 257 and fail.
    EXPECT_EQ(errorOf(parens(MAX_NESTING_DEPTH - 2)), "");
    EXPECT_EQ(errorOf(parens(MAX_NESTING_DEPTH - 1)),
              "Line 1: nesting too deep — at most 256 levels of brackets, blocks and operators");

    // Blocks count against the same limit, so 2,000 of them must end in this error and not in an
    // exhausted call stack.
    std::string blocks = "void f() " + std::string(2000, '{') + std::string(2000, '}');
    EXPECT_NE(errorOf(blocks).find("nesting too deep"), std::string::npos);

    // Flat chains of left operands are not nesting, whatever their length; a chain of
    // members is.
    std::string chain = "void f() { x = 1";
    // The text gets 10,000 || operators, which group to the left, so the tree is about that deep.
    // It is both built and freed inside errorOf, and neither may recurse once per left operand
    // without risking the stack.
    for (int i = 0; i < 30000; ++i) chain += i % 3 ? " + 1" : " * 2 < 3 || y";
    EXPECT_EQ(errorOf(chain + "; }"), "");
    std::string members = "void f() { x = y";
    // Each .z wraps everything before it in another Member node, so the height passes
    // MAX_EXPRESSION_HEIGHT, which has a message of its own.
    for (int i = 0; i < MAX_EXPRESSION_HEIGHT; ++i) members += ".z";
    EXPECT_NE(errorOf(members + "; }").find("expression too deeply nested"), std::string::npos);

    // An else-if chain is not nesting: thousands of branches parse, compile and free.
    std::string chain2 = "void f() { if (x == 0) { }";
    // With the first if this makes 20,000 conditions. The depth count must not rise with each else
    // if, or the chain would be refused after some 250 branches.
    for (int i = 1; i < 20000; ++i) chain2 += " else if (x == " + std::to_string(i) + ") { }";
    EXPECT_EQ(errorOf(chain2 + " else { } }"), "");

    // Nesting within the bounds parses.
    std::string fine =
        "void f() { x = " + std::string(100, '(') + "1" + std::string(100, ')') + "; }";
    EXPECT_EQ(errorOf(fine), "");
}

}  // namespace
}  // namespace voltaro
