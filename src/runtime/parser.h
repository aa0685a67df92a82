#pragma once
// Third stage of the front end: a recursive-descent parser from tokens to SketchProgram.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ast.h"

namespace voltaro {

// Blocks, statements, parentheses, call arguments, assignments, conditionals and prefix
// operators nested deeper than this are a syntax error, so that a hostile sketch cannot
// exhaust the native stack of the parser or the compiler.
inline constexpr int MAX_NESTING_DEPTH = 256;
// Height of one expression tree: members, calls and postfix operators chained on a value
// count, left operands of binary and logical operators do not (a + b + ... + z is flat).
inline constexpr int MAX_EXPRESSION_HEIGHT = 1000;

class SketchParser {
  public:
    explicit SketchParser(std::vector<SketchToken> tokens);

    // Throws SketchParseError at the first fault.
    SketchProgram parseProgram();

    // Cursor operations.
    const SketchToken& peek(std::size_t k = 0) const;
    bool at(std::string_view v) const;
    SketchToken next();
    void expect(std::string_view v);
    [[noreturn]] void error(const std::string& message) const;
    // Index of the ")" matching the "(" at index i, or npos.
    std::size_t matchParen(std::size_t i) const;

  private:
    struct Declaration {
        bool isFunction = false;
        SketchFunction function;
        StmtPtr statement;
    };

    Declaration parseTopLevelDecl();
    Declaration parseEnum();
    Declaration parseTypedefEnum();
    std::vector<std::string> parseParamNames(std::size_t open, std::size_t close);
    StmtPtr parseBlock();
    StmtPtr parseStatement();
    bool isDeclarationStart() const;
    StmtPtr parseLocalDecl();
    StmtPtr parseIf();
    StmtPtr parseWhile();
    StmtPtr parseFor();
    StmtPtr parseReturn();
    StmtPtr parseSwitch();
    StmtPtr parseDoWhile();
    void parseDeclarator(Stmt& stmt);
    bool skipPointerMarks(const SketchToken& typeTok);
    ExprPtr parseInitList();
    ExprPtr makeEmptyText(const Stmt& at) const;
    bool looksLikeParameterList(std::size_t open, std::size_t close) const;
    bool isCastStart(std::string& castType) const;
    ExprPtr parseSizeOf();
    ExprPtr changesFirstArgument(ExprPtr call);
    // Fails with a message naming a form outside the language when one starts here.
    void refuseUnsupported() const;
    bool isRangeFor() const;
    StmtPtr parseRangeFor(const Stmt& loopAt);
    ExprPtr parseForClause();
    ExprPtr parseExpression();
    ExprPtr parseAssignment();
    ExprPtr parseConditional();
    ExprPtr parseBinary(int level);
    ExprPtr parseLogicalOr() { return parseBinary(0); }
    ExprPtr parseLogicalAnd() { return parseBinary(1); }
    ExprPtr parseBitOr() { return parseBinary(2); }
    ExprPtr parseBitXor() { return parseBinary(3); }
    ExprPtr parseBitAnd() { return parseBinary(4); }
    ExprPtr parseEquality() { return parseBinary(5); }
    ExprPtr parseRelational() { return parseBinary(6); }
    ExprPtr parseShift() { return parseBinary(7); }
    ExprPtr parseAdditive() { return parseBinary(8); }
    ExprPtr parseMultiplicative() { return parseBinary(9); }
    ExprPtr parseUnary();
    ExprPtr parsePostfix();
    ExprPtr parsePrimary();

    void enter();
    void leave() { --depth_; }
    StmtPtr makeStmt(StmtKind kind, const SketchToken& at) const;
    ExprPtr makeExpr(ExprKind kind, const SketchToken& at) const;
    void finish(Expr& e) const;
    [[noreturn]] void errorAt(const std::string& message, const SketchToken& token) const;

    std::vector<SketchToken> tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    // Names of the enums declared so far: as a type they mean int; scoped ones (enum class)
    // name their enumerators as Type::Name.
    std::set<std::string, std::less<>> enumTypes_;
    std::set<std::string, std::less<>> scopedEnumTypes_;
};

// Type words and qualifier words of declarations.
bool isTypeWord(std::string_view word);
bool isQualifierWord(std::string_view word);

}  // namespace voltaro
