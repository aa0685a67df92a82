#pragma once
// Tokens and the syntax tree of a sketch (the program form handed to the compiler).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace voltaro {

enum class TokenType { Num, Ident, Str, Punct, Eof };

struct SketchToken {
    TokenType type = TokenType::Eof;
    std::string value;  // UTF-8; a string's contents with backslashes resolved
    int line = 1;
    int col = 1;
};

// A syntax error: message is "Line N: text".
class SketchSyntaxError : public std::runtime_error {
  public:
    SketchSyntaxError(const std::string& text, int atLine, int atCol)
        : std::runtime_error("Line " + std::to_string(atLine) + ": " + text),
          line(atLine),
          col(atCol) {}
    int line;
    int col;
};

class SketchLexError : public SketchSyntaxError {
  public:
    using SketchSyntaxError::SketchSyntaxError;
};

class SketchParseError : public SketchSyntaxError {
  public:
    using SketchSyntaxError::SketchSyntaxError;
};

// Frees the chain of nodes linked through `link` from head in a loop, not by recursion, so
// that its length costs no native stack.
template <typename Node>
void freeChain(std::unique_ptr<Node>& head, std::unique_ptr<Node> Node::*link) {
    std::unique_ptr<Node> chain = std::move(head);
    while (chain) {
        std::unique_ptr<Node> rest = std::move((*chain).*link);
        chain.reset();
        chain = std::move(rest);
    }
}

// The built-in with which a range-based for counts its list: the elements of an array, the
// characters of a text. A sketch cannot write its name.
inline constexpr std::string_view RANGE_COUNT_BUILTIN = "range count";
// A comma outside a for statement's clauses; the parser refuses it, and the compiler
// refuses a sequence anywhere but where it compiles for effect.
inline constexpr std::string_view COMMA_OPERATOR_MESSAGE =
    "the comma operator is not supported — write each step as its own statement";

// The operators of unary, binary, logical and assignment nodes, with their spellings. The
// parser reads only these spellings, and the compiler handles every one of them.
#define VOLTARO_OPERATORS(X)  \
    X(Not, "!")               \
    X(BitNot, "~")            \
    X(Negate, "-")            \
    X(Plus, "+")              \
    X(AddressOf, "&")         \
    X(Increment, "++")        \
    X(Decrement, "--")        \
    X(LogicalOr, "||")        \
    X(LogicalAnd, "&&")       \
    X(BitOr, "|")             \
    X(BitXor, "^")            \
    X(BitAnd, "&")            \
    X(Equal, "==")            \
    X(NotEqual, "!=")         \
    X(Less, "<")              \
    X(Greater, ">")           \
    X(LessEqual, "<=")        \
    X(GreaterEqual, ">=")     \
    X(ShiftLeft, "<<")        \
    X(ShiftRight, ">>")       \
    X(Add, "+")               \
    X(Subtract, "-")          \
    X(Multiply, "*")          \
    X(Divide, "/")            \
    X(Remainder, "%")         \
    X(Assign, "=")            \
    X(AddAssign, "+=")        \
    X(SubtractAssign, "-=")   \
    X(MultiplyAssign, "*=")   \
    X(DivideAssign, "/=")     \
    X(RemainderAssign, "%=")  \
    X(BitAndAssign, "&=")     \
    X(BitOrAssign, "|=")      \
    X(BitXorAssign, "^=")     \
    X(ShiftLeftAssign, "<<=") \
    X(ShiftRightAssign, ">>=")

enum class Operator : std::uint8_t {
    None,
#define VOLTARO_OPERATOR_ENUM(name, text) name,
    VOLTARO_OPERATORS(VOLTARO_OPERATOR_ENUM)
#undef VOLTARO_OPERATOR_ENUM
};

// The operator as written ("" for None).
std::string_view operatorText(Operator op);

enum class ExprKind {
    Num,
    Str,
    Ident,
    Member,
    Call,
    Unary,
    Binary,
    Logical,
    Assign,
    Conditional,
    Index,     // a[b]
    InitList,  // {args...}: an array's initial elements
    SizeOf,    // sizeof(a), or sizeof(type) with the type word in text
    Sequence,  // args run in order for their effects: `i++, j--` in a for statement's clauses
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // The first operand may begin a long chain (a + b + c + ..., a.b.c, f()()).
    ~Expr() { freeChain(a, &Expr::a); }

    ExprKind kind = ExprKind::Num;
    int line = 0;
    int col = 0;
    int depth = 1;      // height of this subtree, flat chains not counted; bounded by the parser
    double number = 0;  // Num
    std::string text;   // Str value, Ident name, Member property
    Operator op = Operator::None;  // Unary, Binary, Logical, Assign
    bool prefix = false;           // Unary
    bool parenthesized = false;
    ExprPtr a;                  // object, callee, argument, left, target, test, array
    ExprPtr b;                  // right, value, consequent, index
    ExprPtr c;                  // alternate
    std::vector<ExprPtr> args;  // Call, InitList
};

enum class StmtKind {
    Block,
    ExprStmt,
    VarDecl,
    ObjectDecl,
    If,
    While,
    For,
    Return,
    DeclGroup,  // several declarators of one declaration; they belong to the enclosing block
    Switch,     // expr: the subject; body: statements with Case labels among them
    Case,       // a label of the enclosing switch: expr, or none for default
    DoWhile,    // consequent: the body; expr: the test
    Break,
    Continue,
    Empty,
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct Stmt {
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // An else-if chain may be long.
    ~Stmt() { freeChain(alternate, &Stmt::alternate); }

    StmtKind kind = StmtKind::Block;
    int line = 0;
    int col = 0;
    std::vector<StmtPtr> body;  // Block
    ExprPtr expr;      // ExprStmt expression, VarDecl init, If/While/For test, Return argument
    ExprPtr update;    // For
    std::string name;  // VarDecl, ObjectDecl
    std::string type;  // VarDecl, ObjectDecl: the type word as written
    // VarDecl of an array: one size per dimension, none where written as [].
    std::vector<ExprPtr> dims;
    bool isArray = false;
    bool isConst = false;
    bool isStatic = false;
    bool prototype = false;  // ObjectDecl written as a function prototype
    StmtPtr init;            // For initialiser
    StmtPtr consequent;      // If; the body of While and For
    StmtPtr alternate;       // If
};

struct SketchFunction {
    std::string name;
    std::vector<std::string> params;
    StmtPtr body;  // a Block
    int line = 0;
    int col = 0;
};

struct SketchProgram {
    std::vector<SketchFunction> functions;
    std::vector<StmtPtr> topLevel;  // VarDecl or ObjectDecl, in source order
};

}  // namespace voltaro
