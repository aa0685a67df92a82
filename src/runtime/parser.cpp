#include "runtime/parser.h"

#include <algorithm>
#include <utility>

#include "runtime/tokenizer.h"

namespace voltaro {

namespace {

constexpr std::string_view TYPE_WORDS[] = {"void", "int",  "long",    "short", "float", "double",
                                           "byte", "bool", "boolean", "char",  "String"};
constexpr Operator ASSIGNMENT_OPERATORS[] = {Operator::Assign,         Operator::AddAssign,
                                             Operator::SubtractAssign, Operator::MultiplyAssign,
                                             Operator::DivideAssign,   Operator::RemainderAssign};
constexpr Operator PREFIX_OPERATORS[] = {Operator::Not,       Operator::Negate,
                                         Operator::Plus,      Operator::AddressOf,
                                         Operator::Increment, Operator::Decrement};

struct Level {
    ExprKind kind;
    std::vector<Operator> ops;
};

const Level LEVELS[] = {
    {ExprKind::Logical, {Operator::LogicalOr}},
    {ExprKind::Logical, {Operator::LogicalAnd}},
    {ExprKind::Binary, {Operator::BitOr}},
    {ExprKind::Binary, {Operator::BitXor}},
    {ExprKind::Binary, {Operator::BitAnd}},
    {ExprKind::Binary, {Operator::Equal, Operator::NotEqual}},
    {ExprKind::Binary,
     {Operator::Less, Operator::Greater, Operator::LessEqual, Operator::GreaterEqual}},
    {ExprKind::Binary, {Operator::ShiftLeft, Operator::ShiftRight}},
    {ExprKind::Binary, {Operator::Add, Operator::Subtract}},
    {ExprKind::Binary, {Operator::Multiply, Operator::Divide, Operator::Remainder}},
};
constexpr int LEVEL_COUNT = 10;

// The operator of `ops` spelled as the punctuator t, or None.
template <typename Ops>
Operator operatorAt(const SketchToken& t, const Ops& ops) {
    if (t.type != TokenType::Punct) return Operator::None;
    for (Operator op : ops) {
        if (operatorText(op) == t.value) return op;
    }
    return Operator::None;
}

std::string quoted(const SketchToken& t) {
    return "'" +
           (t.value.empty() && t.type == TokenType::Eof ? std::string("<end of input>") : t.value) +
           "'";
}

}  // namespace

std::string_view operatorText(Operator op) {
    switch (op) {
        case Operator::None:
            return {};
#define VOLTARO_OPERATOR_TEXT(name, text) \
    case Operator::name:                  \
        return text;
            VOLTARO_OPERATORS(VOLTARO_OPERATOR_TEXT)
#undef VOLTARO_OPERATOR_TEXT
    }
    return {};
}

bool isTypeWord(std::string_view word) {
    return std::find(std::begin(TYPE_WORDS), std::end(TYPE_WORDS), word) != std::end(TYPE_WORDS);
}

bool isQualifierWord(std::string_view word) {
    return word == "unsigned" || word == "const";
}

SketchParser::SketchParser(std::vector<SketchToken> tokens) : tokens_(std::move(tokens)) {
    if (tokens_.empty() || tokens_.back().type != TokenType::Eof) {
        SketchToken eof;
        if (!tokens_.empty()) {
            eof.line = tokens_.back().line;
            eof.col = tokens_.back().col;
        }
        tokens_.push_back(eof);
    }
}

const SketchToken& SketchParser::peek(std::size_t k) const {
    std::size_t i = pos_ + k;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

bool SketchParser::at(std::string_view v) const {
    const SketchToken& t = peek();
    return (t.type == TokenType::Punct || t.type == TokenType::Ident) && t.value == v;
}

SketchToken SketchParser::next() {
    SketchToken t = peek();
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
}

void SketchParser::expect(std::string_view v) {
    if (!at(v)) {
        error("expected '" + std::string(v) + "' but found " + quoted(peek()));
    }
    next();
}

void SketchParser::error(const std::string& message) const {
    errorAt(message, peek());
}

void SketchParser::errorAt(const std::string& message, const SketchToken& token) const {
    throw SketchParseError(message, token.line, token.col);
}

std::size_t SketchParser::matchParen(std::size_t i) const {
    int count = 0;
    for (std::size_t j = i; j < tokens_.size(); ++j) {
        const SketchToken& t = tokens_[j];
        if (t.type != TokenType::Punct) continue;
        if (t.value == "(") ++count;
        if (t.value == ")" && --count == 0) return j;
    }
    return std::string::npos;
}

void SketchParser::enter() {
    if (++depth_ > MAX_NESTING_DEPTH) {
        error("nesting too deep — at most " + std::to_string(MAX_NESTING_DEPTH) +
              " levels of brackets, blocks and operators");
    }
}

StmtPtr SketchParser::makeStmt(StmtKind kind, const SketchToken& at) const {
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = kind;
    stmt->line = at.line;
    stmt->col = at.col;
    return stmt;
}

ExprPtr SketchParser::makeExpr(ExprKind kind, const SketchToken& at) const {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = at.line;
    e->col = at.col;
    return e;
}

void SketchParser::finish(Expr& e) const {
    // The left operand of a binary or logical operator adds no height: a flat chain such as
    // a + b + c + ... is compiled and freed in loops, however long it is.
    bool flatLeft = e.kind == ExprKind::Binary || e.kind == ExprKind::Logical;
    int h = 0;
    if (e.a) h = std::max(h, flatLeft ? e.a->depth - 1 : e.a->depth);
    if (e.b) h = std::max(h, e.b->depth);
    if (e.c) h = std::max(h, e.c->depth);
    for (const ExprPtr& arg : e.args) h = std::max(h, arg->depth);
    e.depth = h + 1;
    if (e.depth > MAX_EXPRESSION_HEIGHT) {
        error("expression too deeply nested — at most " + std::to_string(MAX_EXPRESSION_HEIGHT) +
              " levels");
    }
}

SketchProgram SketchParser::parseProgram() {
    SketchProgram program;
    while (peek().type != TokenType::Eof) {
        Declaration d = parseTopLevelDecl();
        if (d.isFunction) {
            program.functions.push_back(std::move(d.function));
        } else {
            program.topLevel.push_back(std::move(d.statement));
        }
    }
    return program;
}

SketchParser::Declaration SketchParser::parseTopLevelDecl() {
    while (peek().type == TokenType::Ident && isQualifierWord(peek().value)) next();
    if (peek().type != TokenType::Ident) {
        error("expected a type or declaration, found " + quoted(peek()));
    }
    SketchToken typeTok = next();
    if (peek().type != TokenType::Ident) {
        error("expected a name after '" + typeTok.value + "'");
    }
    SketchToken nameTok = next();
    Declaration d;
    auto stmt = std::make_unique<Stmt>();
    stmt->line = typeTok.line;
    stmt->col = typeTok.col;
    stmt->name = nameTok.value;
    if (peek().type == TokenType::Punct && peek().value == "(") {
        std::size_t open = pos_;
        std::size_t close = matchParen(open);
        if (close == std::string::npos) {
            errorAt("unterminated '(' after '" + nameTok.value + "'", tokens_[open]);
        }
        const SketchToken& after = close + 1 < tokens_.size() ? tokens_[close + 1] : tokens_.back();
        if (after.type == TokenType::Punct && after.value == "{") {
            d.isFunction = true;
            d.function.name = nameTok.value;
            d.function.line = nameTok.line;
            d.function.col = nameTok.col;
            d.function.params = parseParamNames(open, close);
            pos_ = close + 1;
            d.function.body = parseBlock();
            return d;
        }
        pos_ = close + 1;
        expect(";");
        stmt->kind = StmtKind::ObjectDecl;
        stmt->type = typeTok.value;
        d.statement = std::move(stmt);
        return d;
    }
    if (isTypeWord(typeTok.value)) {
        stmt->kind = StmtKind::VarDecl;
        if (at("=") && peek().type == TokenType::Punct) {
            next();
            stmt->expr = parseAssignment();
        }
        expect(";");
    } else {
        expect(";");
        stmt->kind = StmtKind::ObjectDecl;
        stmt->type = typeTok.value;
    }
    d.statement = std::move(stmt);
    return d;
}

std::vector<std::string> SketchParser::parseParamNames(std::size_t open, std::size_t close) {
    std::vector<std::string> names;
    if (close == open + 1) return names;
    std::size_t start = open + 1;
    for (std::size_t i = open + 1; i <= close; ++i) {
        const SketchToken& t = tokens_[i];
        bool split = i == close || (t.type == TokenType::Punct && t.value == ",");
        if (!split) continue;
        std::string name;
        for (std::size_t j = start; j < i; ++j) {
            const SketchToken& p = tokens_[j];
            if (p.type == TokenType::Ident && !isTypeWord(p.value) && !isQualifierWord(p.value)) {
                name = p.value;
            }
        }
        if (name.empty()) errorAt("expected a parameter name", tokens_[open]);
        names.push_back(std::move(name));
        start = i + 1;
    }
    return names;
}

StmtPtr SketchParser::parseBlock() {
    enter();
    auto block = makeStmt(StmtKind::Block, peek());
    expect("{");
    while (!(peek().type == TokenType::Punct && peek().value == "}")) {
        if (peek().type == TokenType::Eof) error("unterminated block — missing '}'");
        block->body.push_back(parseStatement());
    }
    next();
    leave();
    return block;
}

StmtPtr SketchParser::parseStatement() {
    const SketchToken& t = peek();
    if (t.type == TokenType::Punct && t.value == "{") return parseBlock();
    if (t.type == TokenType::Ident) {
        if (t.value == "if") return parseIf();
        if (t.value == "while") return parseWhile();
        if (t.value == "for") return parseFor();
        if (t.value == "return") return parseReturn();
    }
    if (isDeclarationStart()) return parseLocalDecl();
    auto stmt = makeStmt(StmtKind::ExprStmt, t);
    stmt->expr = parseExpression();
    expect(";");
    return stmt;
}

bool SketchParser::isDeclarationStart() const {
    std::size_t k = 0;
    while (peek(k).type == TokenType::Ident && isQualifierWord(peek(k).value)) ++k;
    return peek(k).type == TokenType::Ident && peek(k + 1).type == TokenType::Ident;
}

StmtPtr SketchParser::parseLocalDecl() {
    Declaration d = parseTopLevelDecl();
    if (d.isFunction) error("nested function declarations are not supported");
    return std::move(d.statement);
}

StmtPtr SketchParser::parseIf() {
    // An else-if chain is read in a loop, so its length costs no nesting depth.
    enter();
    auto readIf = [this]() {
        auto stmt = makeStmt(StmtKind::If, peek());
        next();
        expect("(");
        stmt->expr = parseExpression();
        expect(")");
        stmt->consequent = parseStatement();
        return stmt;
    };
    StmtPtr root = readIf();
    Stmt* tail = root.get();
    while (peek().type == TokenType::Ident && peek().value == "else") {
        next();
        if (peek().type == TokenType::Ident && peek().value == "if") {
            tail->alternate = readIf();
            tail = tail->alternate.get();
        } else {
            tail->alternate = parseStatement();
            break;
        }
    }
    leave();
    return root;
}

StmtPtr SketchParser::parseWhile() {
    enter();
    auto stmt = makeStmt(StmtKind::While, peek());
    next();
    expect("(");
    stmt->expr = parseExpression();
    expect(")");
    stmt->consequent = parseStatement();
    leave();
    return stmt;
}

StmtPtr SketchParser::parseFor() {
    enter();
    auto stmt = makeStmt(StmtKind::For, peek());
    next();
    expect("(");
    if (at(";")) {
        next();
    } else if (isDeclarationStart()) {
        stmt->init = parseLocalDecl();
    } else {
        auto init = makeStmt(StmtKind::ExprStmt, peek());
        init->expr = parseExpression();
        expect(";");
        stmt->init = std::move(init);
    }
    if (!at(";")) stmt->expr = parseExpression();
    expect(";");
    if (!at(")")) stmt->update = parseExpression();
    expect(")");
    stmt->consequent = parseStatement();
    leave();
    return stmt;
}

StmtPtr SketchParser::parseReturn() {
    auto stmt = makeStmt(StmtKind::Return, peek());
    next();
    if (!at(";")) stmt->expr = parseExpression();
    expect(";");
    return stmt;
}

ExprPtr SketchParser::parseExpression() {
    return parseAssignment();
}

ExprPtr SketchParser::parseAssignment() {
    enter();
    ExprPtr left = parseConditional();
    Operator assign = operatorAt(peek(), ASSIGNMENT_OPERATORS);
    if (assign != Operator::None) {
        SketchToken op = next();
        ExprPtr e = makeExpr(ExprKind::Assign, op);
        e->op = assign;
        e->a = std::move(left);
        e->b = parseAssignment();
        finish(*e);
        leave();
        return e;
    }
    leave();
    return left;
}

ExprPtr SketchParser::parseConditional() {
    ExprPtr test = parseLogicalOr();
    if (peek().type == TokenType::Punct && peek().value == "?") {
        SketchToken q = next();
        ExprPtr e = makeExpr(ExprKind::Conditional, q);
        e->a = std::move(test);
        e->b = parseAssignment();
        expect(":");
        e->c = parseAssignment();
        finish(*e);
        return e;
    }
    return test;
}

ExprPtr SketchParser::parseBinary(int level) {
    if (level >= LEVEL_COUNT) return parseUnary();
    const Level& lv = LEVELS[level];
    ExprPtr left = parseBinary(level + 1);
    while (true) {
        Operator found = operatorAt(peek(), lv.ops);
        if (found == Operator::None) break;
        SketchToken op = next();
        ExprPtr e = makeExpr(lv.kind, op);
        e->op = found;
        e->a = std::move(left);
        e->b = parseBinary(level + 1);
        finish(*e);
        left = std::move(e);
    }
    return left;
}

ExprPtr SketchParser::parseUnary() {
    Operator prefix = operatorAt(peek(), PREFIX_OPERATORS);
    if (prefix != Operator::None) {
        enter();
        SketchToken op = next();
        ExprPtr e = makeExpr(ExprKind::Unary, op);
        e->op = prefix;
        e->prefix = true;
        e->a = parseUnary();
        finish(*e);
        leave();
        return e;
    }
    return parsePostfix();
}

ExprPtr SketchParser::parsePostfix() {
    ExprPtr e = parsePrimary();
    while (true) {
        const SketchToken& t = peek();
        if (t.type != TokenType::Punct) break;
        if (t.value == ".") {
            SketchToken dot = next();
            if (peek().type != TokenType::Ident) {
                next();
                error("expected a property name after '.'");
            }
            ExprPtr m = makeExpr(ExprKind::Member, dot);
            m->text = next().value;
            m->a = std::move(e);
            finish(*m);
            e = std::move(m);
        } else if (t.value == "(") {
            SketchToken open = next();
            ExprPtr call = makeExpr(ExprKind::Call, open);
            call->line = e->line;
            call->col = e->col;
            call->a = std::move(e);
            if (!at(")")) {
                call->args.push_back(parseAssignment());
                while (peek().type == TokenType::Punct && peek().value == ",") {
                    next();
                    call->args.push_back(parseAssignment());
                }
            }
            expect(")");
            finish(*call);
            e = std::move(call);
        } else if (t.value == "++" || t.value == "--") {
            SketchToken op = next();
            ExprPtr u = makeExpr(ExprKind::Unary, op);
            u->op = op.value == "++" ? Operator::Increment : Operator::Decrement;
            u->prefix = false;
            u->a = std::move(e);
            finish(*u);
            e = std::move(u);
        } else {
            break;
        }
    }
    return e;
}

ExprPtr SketchParser::parsePrimary() {
    const SketchToken& t = peek();
    switch (t.type) {
        case TokenType::Num: {
            ExprPtr e = makeExpr(ExprKind::Num, t);
            e->number = numberLiteralValue(t.value);
            next();
            return e;
        }
        case TokenType::Str: {
            ExprPtr e = makeExpr(ExprKind::Str, t);
            e->text = t.value;
            next();
            return e;
        }
        case TokenType::Ident: {
            ExprPtr e = makeExpr(ExprKind::Ident, t);
            e->text = t.value;
            next();
            return e;
        }
        case TokenType::Punct:
            if (t.value == "(") {
                // The expression inside counts one level of nesting, as any expression does.
                next();
                ExprPtr e = parseExpression();
                expect(")");
                e->parenthesized = true;
                return e;
            }
            break;
        default:
            break;
    }
    error("unexpected token " + quoted(t));
}

}  // namespace voltaro
