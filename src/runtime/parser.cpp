/*
 * Builds the syntax tree of a sketch from its tokens by recursive descent. parseProgram calls
 * parseTopLevelDecl until the Eof token; function bodies go through parseBlock and parseStatement,
 * and expressions run from parseAssignment through the operator table down to parsePrimary. The
 * methods share one position in tokens_, and decide between forms by looking ahead with peek
 * before they consume anything. Several forms are rewritten into simpler ones on the way:
 * enumerators become const ints, casts become calls, and a range-based for becomes a counted loop.
 * Nesting is limited twice, by enter while reading and by finish on the finished tree. The first
 * error throws and ends the parse.
 */
#include "runtime/parser.h"

#include <algorithm>
#include <utility>

#include "runtime/tokenizer.h"

namespace voltaro {

namespace {

// "unsigned" and "signed" stand in this list and in QUALIFIER_WORDS on purpose. Before another
// type word they are skipped as qualifiers, while in `unsigned x` the word is itself the type, so
// both isTypeWord and isQualifierWord have to accept it.
constexpr std::string_view TYPE_WORDS[] = {
    "void",     "int",     "long",     "short",   "float",   "double",   "byte",     "bool",
    "boolean",  "char",    "String",   "word",    "uint8_t", "int8_t",   "uint16_t", "int16_t",
    "uint32_t", "int32_t", "uint64_t", "int64_t", "size_t",  "unsigned", "signed",   "auto"};
// PROGMEM (keep in flash) changes nothing here: every variable is simply a variable.
constexpr std::string_view QUALIFIER_WORDS[] = {"unsigned", "signed", "const",     "static",
                                                "volatile", "inline", "constexpr", "extern",
                                                "register", "PROGMEM"};
constexpr std::string_view CLASS_MESSAGE =
    "classes are not supported — use functions and global variables";
// Words that begin a form outside the language, with what to write instead.
struct Unsupported {
    std::string_view word;
    std::string_view message;
};
// Compared as whole words by refuseUnsupported, where a statement or a declaration starts. "enum"
// is absent because parseEnum reads it, and "typedef" is present although parseTypedefEnum exists:
// parseTopLevelDecl tests for `typedef enum` before it asks for the refusal.
constexpr Unsupported UNSUPPORTED_WORDS[] = {
    {"struct", "structs are not supported — use separate variables or arrays"},
    {"class", CLASS_MESSAGE},
    {"union", "unions are not supported — use separate variables"},
    {"typedef", "typedef is not supported — use the type itself"},
    {"template", "templates are not supported — write the function for each type"},
    {"namespace", "namespaces are not supported"},
    {"using", "'using' is not supported"},
    {"goto", "goto is not supported — use a loop, break or a function"},
    {"new", "'new' is not supported — use a global variable or an array"},
    {"delete", "'delete' is not supported — use a global variable or an array"},
    {"try", "exceptions are not supported"},
    {"throw", "exceptions are not supported"},
    {"virtual", CLASS_MESSAGE},
    {"operator", CLASS_MESSAGE},
};
constexpr std::string_view RANGE_FOR_REFERENCE_MESSAGE =
    "a range-based for gives copies of the elements — to change them, count with an index: "
    "for (int i = 0; i < count; i++) { a[i] = …; }";
constexpr std::string_view LAMBDA_MESSAGE = "lambdas are not supported — write a named function";
constexpr std::string_view ISR_MESSAGE =
    "ISR() interrupt vectors are not supported — use attachInterrupt()";
constexpr std::string_view POINTER_MESSAGE =
    "pointers are not supported — use an array or a global variable";
constexpr std::string_view REFERENCE_MESSAGE =
    "references are not supported outside parameter lists — use the variable itself";
constexpr Operator ASSIGNMENT_OPERATORS[] = {
    Operator::Assign,          Operator::AddAssign,       Operator::SubtractAssign,
    Operator::MultiplyAssign,  Operator::DivideAssign,    Operator::RemainderAssign,
    Operator::BitAndAssign,    Operator::BitOrAssign,     Operator::BitXorAssign,
    Operator::ShiftLeftAssign, Operator::ShiftRightAssign};
// Kept apart from the binary operators because one punctuator can mean two things: a '-' where an
// operand should begin is looked up here and gives Negate, while a '-' after an operand is looked
// up in LEVELS and gives Subtract.
constexpr Operator PREFIX_OPERATORS[] = {
    Operator::Not,       Operator::BitNot,    Operator::Negate,   Operator::Plus,
    Operator::AddressOf, Operator::Increment, Operator::Decrement};

// One row of the precedence table: the operators that bind equally strongly, and the kind of node
// they produce.
struct Level {
    ExprKind kind;
    std::vector<Operator> ops;
};

// Ordered from the weakest binding to the strongest, and the index is the level that parseBinary
// takes. Additive operators are at 8 and multiplicative ones at 9, so in a + b * c the product is
// read as the right operand of the sum. Moving a row changes how expressions group.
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
// Must equal the number of rows in LEVELS. With a smaller value the strongest operators would not
// be recognised; with a larger one parseBinary would index past the table.
constexpr int LEVEL_COUNT = 10;

// The operator of `ops` spelled as the punctuator t, or None.
template <typename Ops>
Operator operatorAt(const SketchToken& t, const Ops& ops) {
    // A string literal whose text happens to be "+" is not an operator, so the token type is
    // tested before the spelling.
    if (t.type != TokenType::Punct) return Operator::None;
    for (Operator op : ops) {
        if (operatorText(op) == t.value) return op;
    }
    return Operator::None;
}

// Puts a token into an error message. The Eof token that the constructor appends has no text, so
// it is shown as '<end of input>' instead of an empty pair of quotes.
std::string quoted(const SketchToken& t) {
    return "'" +
           (t.value.empty() && t.type == TokenType::Eof ? std::string("<end of input>") : t.value) +
           "'";
}

}  // namespace

// The cases are generated from the VOLTARO_OPERATORS list, so an operator added there gets its
// spelling here without a change. operatorAt depends on these spellings to recognise operators in
// the token stream.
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
    return std::find(std::begin(QUALIFIER_WORDS), std::end(QUALIFIER_WORDS), word) !=
           std::end(QUALIFIER_WORDS);
}

void SketchParser::refuseUnsupported() const {
    const SketchToken& t = peek();
    if (t.type == TokenType::Ident) {
        for (const Unsupported& u : UNSUPPORTED_WORDS) {
            if (t.value == u.word) error(std::string(u.message));
        }
        // Only ISR followed by '(' is refused, so a plain variable of that name still parses.
        if (t.value == "ISR" && peek(1).type == TokenType::Punct && peek(1).value == "(")
            error(std::string(ISR_MESSAGE));
    }
}

SketchParser::SketchParser(std::vector<SketchToken> tokens) : tokens_(std::move(tokens)) {
    // Guarantees that tokens_ is never empty and ends in Eof, which peek, next and the loops that
    // run until Eof rely on. The added Eof takes the position of the last real token, so that an
    // error at the end of the input points to where the text stops.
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
    // Looking past the end gives the last token, which is Eof, so callers can ask for peek(1) or
    // peek(2) without checking how much input is left.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

bool SketchParser::at(std::string_view v) const {
    const SketchToken& t = peek();
    // Number and string tokens do not match whatever their text is, so a literal ";" inside quotes
    // cannot end a statement.
    return (t.type == TokenType::Punct || t.type == TokenType::Ident) && t.value == v;
}

SketchToken SketchParser::next() {
    SketchToken t = peek();
    // The position stops on the final Eof, so repeated calls keep returning it and pos_ stays a
    // valid index. The token is returned as a copy, which remains usable when tokens_ is changed
    // later.
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
}

void SketchParser::expect(std::string_view v) {
    // Wherever a ')' or ';' may end an expression, a ',' can only be the comma operator:
    // argument lists and declarators take their commas before asking for the end.
    if ((v == ")" || v == ";") && at(",")) error(std::string(COMMA_OPERATOR_MESSAGE));
    if (!at(v)) {
        error("expected '" + std::string(v) + "' but found " + quoted(peek()));
    }
    next();
}

void SketchParser::error(const std::string& message) const {
    errorAt(message, peek());
}

void SketchParser::errorAt(const std::string& message, const SketchToken& token) const {
    // The throw that error, expect and the limit checks end in. Nothing in this code catches it,
    // so there is no recovery, and statements placed after a call to error do not run.
    throw SketchParseError(message, token.line, token.col);
}

// Expects i to be the index of a '('. In `f(a, (b))` the count goes 1, 2, 1, 0 and the index of
// the last ')' is returned; npos means the input ended first. Nothing is consumed, so the caller
// can look at the token after the ')' before deciding what it is reading.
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

// Bounds the recursion of the parser, so that deeply nested input gives an error message instead
// of exhausting the stack. A depth of exactly MAX_NESTING_DEPTH is accepted. Each normal way out
// of a method that calls this must call leave; a throw may skip it because the parse is over then.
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

// Computes the height of a node from its children, so it has to run after they are attached. It
// complements enter: a postfix chain such as a.b.c.d is read in a loop and costs no nesting depth,
// yet every step makes the tree one level higher.
void SketchParser::finish(Expr& e) const {
    // The left operand of a binary or logical operator adds no height: a flat chain such as
    // a + b + c + ... is compiled and freed in loops, however long it is.
    bool flatLeft = e.kind == ExprKind::Binary || e.kind == ExprKind::Logical;
    int h = 0;
    if (e.a) h = std::max(h, flatLeft ? e.a->depth - 1 : e.a->depth);
    if (e.b) h = std::max(h, e.b->depth);
    if (e.c) h = std::max(h, e.c->depth);
    for (const ExprPtr& arg : e.args) h = std::max(h, arg->depth);
    // With a left operand of depth 5 and a right one of depth 1, a sum gets max(4, 1) + 1 = 5 and
    // so stays level, while an assignment with the same children gets max(5, 1) + 1 = 6.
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
        } else if (d.statement->kind == StmtKind::DeclGroup) {
            // A group is flattened here, so `int a = 1, b = 2;` adds two entries in source order
            // and the enumerators of an enum stand directly in topLevel. An enum that is only
            // announced has an empty group and adds nothing.
            for (StmtPtr& each : d.statement->body) program.topLevel.push_back(std::move(each));
        } else {
            program.topLevel.push_back(std::move(d.statement));
        }
    }
    return program;
}

// Reads one declaration in a fixed order: qualifiers, type, pointer marks, name, and then what
// follows the name decides. A '(' leads to a function, a prototype or an object with constructor
// arguments; anything else leads to a list of variables. parseLocalDecl uses it too, so
// declarations inside functions follow the same rules.
SketchParser::Declaration SketchParser::parseTopLevelDecl() {
    if (peek().type == TokenType::Ident && peek().value == "enum") return parseEnum();
    if (peek().type == TokenType::Ident && peek().value == "typedef" &&
        peek(1).type == TokenType::Ident && peek(1).value == "enum") {
        return parseTypedefEnum();
    }
    refuseUnsupported();
    bool isConst = false;
    bool isStatic = false;
    bool sawUnsigned = false;
    while (peek().type == TokenType::Ident && isQualifierWord(peek().value)) {
        // `unsigned x` and `signed x`: the qualifier is the whole type.
        if ((peek().value == "unsigned" || peek().value == "signed") &&
            peek(1).type == TokenType::Ident && peek(2).type != TokenType::Ident &&
            !isTypeWord(peek(1).value)) {
            break;
        }
        isConst = isConst || peek().value == "const" || peek().value == "constexpr";
        isStatic = isStatic || peek().value == "static";
        sawUnsigned = sawUnsigned || peek().value == "unsigned";
        next();
    }
    // Asked again because the qualifiers have been passed: in `static struct P p;` the refused
    // word only becomes the current token here.
    refuseUnsupported();
    if (peek().type != TokenType::Ident) {
        error("expected a type or declaration, found " + quoted(peek()));
    }
    SketchToken typeTok = next();
    // Enum variables are plain ints from here on. The name must already be in enumTypes_, so an
    // enum has to be declared before its first use as a type; otherwise the word is taken for the
    // class of an object.
    if (enumTypes_.count(typeTok.value)) typeTok.value = "int";
    // long long, long int, unsigned long int, long double: the last word says enough.
    while (isTypeWord(typeTok.value) && peek().type == TokenType::Ident &&
           isTypeWord(peek().value) &&
           (peek(1).type == TokenType::Ident ||
            (peek(1).type == TokenType::Punct && (peek(1).value == "*" || peek(1).value == "&")))) {
        typeTok = next();
    }
    // `unsigned char` is a small number and not a character, so it becomes byte. This comes before
    // skipPointerMarks, which accepts a '*' after char only, and so `unsigned char *p` is refused
    // as a pointer.
    if (sawUnsigned && typeTok.value == "char") typeTok.value = "byte";
    bool pointer = skipPointerMarks(typeTok);
    if (peek().type != TokenType::Ident) {
        error("expected a name after '" + typeTok.value + "'");
    }
    SketchToken nameTok = next();
    Declaration d;
    auto stmt = std::make_unique<Stmt>();
    stmt->line = typeTok.line;
    stmt->col = typeTok.col;
    stmt->name = nameTok.value;
    stmt->type = typeTok.value;
    if (peek().type == TokenType::Punct && peek().value == "(") {
        std::size_t open = pos_;
        std::size_t close = matchParen(open);
        if (close == std::string::npos) {
            errorAt("unterminated '(' after '" + nameTok.value + "'", tokens_[open]);
        }
        // The token behind the matching ')' tells the forms apart: `int f(int n) {` is a function,
        // `int f(int n);` and `Servo s(9);` are not.
        const SketchToken& after = close + 1 < tokens_.size() ? tokens_[close + 1] : tokens_.back();
        if (after.type == TokenType::Punct && after.value == "{") {
            d.isFunction = true;
            d.function.name = nameTok.value;
            d.function.line = nameTok.line;
            d.function.col = nameTok.col;
            // The parameters are read by index between the two parentheses, without moving pos_.
            // The position is then set behind the ')' so that parseBlock finds the '{'.
            d.function.params = parseParamNames(open, close);
            pos_ = close + 1;
            d.function.body = parseBlock();
            return d;
        }
        // Separates `int twice(int n);`, which only announces a function, from a declaration with
        // constructor arguments such as `int x(5);`. The return type must be a type word: `Servo
        // s(9);` is not marked as a prototype.
        stmt->prototype = isTypeWord(typeTok.value) && looksLikeParameterList(open, close);
        pos_ = close + 1;
        expect(";");
        stmt->kind = StmtKind::ObjectDecl;
        d.statement = std::move(stmt);
        return d;
    }
    (void)pointer;
    std::vector<StmtPtr> declarators;
    // The first round uses the statement that already holds the first name; later rounds make a
    // new one with the same type, const and static. In `int a = 1, b[3];` the second one starts at
    // the position of b.
    while (true) {
        stmt->isConst = isConst;
        stmt->isStatic = isStatic;
        parseDeclarator(*stmt);
        declarators.push_back(std::move(stmt));
        if (!(peek().type == TokenType::Punct && peek().value == ",")) break;
        next();
        stmt = std::make_unique<Stmt>();
        stmt->line = peek().line;
        stmt->col = peek().col;
        stmt->type = typeTok.value;
        // The marks belong to each name separately in `char *a, *b`, so they are skipped again
        // after every comma.
        skipPointerMarks(typeTok);
        if (peek().type != TokenType::Ident) {
            error("expected a name after ','");
        }
        stmt->name = next().value;
    }
    expect(";");
    if (declarators.size() == 1) {
        d.statement = std::move(declarators.front());
    } else {
        // One declarator is returned as it is, and several are wrapped so that the caller still
        // receives a single statement. parseProgram unpacks the group again at the top level.
        d.statement = makeStmt(StmtKind::DeclGroup, typeTok);
        d.statement->body = std::move(declarators);
    }
    return d;
}

namespace {

// Inside a scoped enum its enumerators are named without the prefix: Fast = Slow * 4.
void qualifyEnumerators(Expr& e, const std::string& type,
                        const std::set<std::string, std::less<>>& members) {
    // Along the first operands in a loop: a flat chain (a + b + c + ...) may be long.
    for (Expr* at = &e; at; at = at->a.get()) {
        // In `enum class Mode { Slow = 2, Fast = Slow * 4 }` the word Slow becomes Mode::Slow, the
        // name its constant was declared under. A word that is not an earlier enumerator of the
        // same enum, such as a global constant, stays as written.
        if (at->kind == ExprKind::Ident && members.count(at->text)) {
            at->text = type + "::" + at->text;
        }
        if (at->b) qualifyEnumerators(*at->b, type, members);
        if (at->c) qualifyEnumerators(*at->c, type, members);
        for (ExprPtr& arg : at->args) qualifyEnumerators(*arg, type, members);
    }
}

}  // namespace

// enum [class] [Name] [: type] { A, B = 5, C } [declarators];  Each enumerator becomes a
// const int: the value written, or one more than the one before (the first is 0).
SketchParser::Declaration SketchParser::parseEnum() {
    const SketchToken enumTok = next();
    bool scoped = false;
    if (peek().type == TokenType::Ident && (peek().value == "class" || peek().value == "struct")) {
        next();
        scoped = true;
    }
    std::string typeName;
    if (peek().type == TokenType::Ident) {
        typeName = next().value;
        // Registered before the braces are read, which is also what lets the `enum State s` form
        // below treat State as a known type.
        enumTypes_.insert(typeName);
        if (scoped) scopedEnumTypes_.insert(typeName);
    }
    if (at(":") && peek().type == TokenType::Punct) {
        next();
        while (peek().type == TokenType::Ident &&
               (isTypeWord(peek().value) || isQualifierWord(peek().value))) {
            next();
        }
    }
    // `enum State s = IDLE;`: the keyword before a declaration's type.
    if (!at("{") && !typeName.empty() && !scoped && peek().type == TokenType::Ident) {
        // Steps back onto the type name and starts over as an ordinary declaration. Since the name
        // is in enumTypes_ by now, `enum State s = IDLE;` is read as `int s = IDLE;`.
        --pos_;
        return parseTopLevelDecl();
    }
    Declaration d;
    d.statement = makeStmt(StmtKind::DeclGroup, enumTok);
    if (!at("{")) {
        expect(";");  // a declaration of the enum alone: enum class Mode : byte;
        return d;
    }
    next();
    std::string previous;
    std::set<std::string, std::less<>> members;
    while (!at("}")) {
        if (peek().type != TokenType::Ident)
            error("expected a name in the enum, found " + quoted(peek()));
        const SketchToken nameTok = next();
        auto item = makeStmt(StmtKind::VarDecl, nameTok);
        // A scoped enumerator is declared with its prefix as part of the name. parsePrimary builds
        // the same spelling when it reads Mode::Fast, and the two have to agree for the constant
        // to be found.
        item->name = scoped ? typeName + "::" + nameTok.value : nameTok.value;
        item->type = "int";
        item->isConst = true;
        if (at("=") && peek().type == TokenType::Punct) {
            next();
            item->expr = parseConditional();
            if (scoped) qualifyEnumerators(*item->expr, typeName, members);
        } else if (previous.empty()) {
            item->expr = makeExpr(ExprKind::Num, nameTok);
        } else {
            // The value is not computed here but written as an expression on the previous
            // constant, because that one may have any initialiser. For { A, B = 5, C } the
            // declarations are A = 0, B = 5 and C = B + 1, which gives 6.
            ExprPtr sum = makeExpr(ExprKind::Binary, nameTok);
            sum->op = Operator::Add;
            sum->a = makeExpr(ExprKind::Ident, nameTok);
            sum->a->text = previous;
            sum->b = makeExpr(ExprKind::Num, nameTok);
            sum->b->number = 1;
            finish(*sum);
            item->expr = std::move(sum);
        }
        // Holds the declared name, including the prefix of a scoped enum, so that the generated
        // sum refers to a constant that exists. The set of members keeps the bare word instead,
        // since that is what a sketch writes inside the braces.
        previous = item->name;
        members.insert(nameTok.value);
        d.statement->body.push_back(std::move(item));
        if (!at(",")) break;
        next();
    }
    expect("}");
    // enum Mode { A, B } mode = A, other;
    while (!(at(";") && peek().type == TokenType::Punct)) {
        if (peek().type != TokenType::Ident)
            error("expected ';' after the enum, found " + quoted(peek()));
        const SketchToken nameTok = next();
        auto variable = makeStmt(StmtKind::VarDecl, nameTok);
        variable->name = nameTok.value;
        variable->type = "int";
        parseDeclarator(*variable);
        d.statement->body.push_back(std::move(variable));
        if (!at(",")) break;
        next();
    }
    expect(";");
    return d;
}

// typedef enum { A, B } Name;  Name is then a type, as with enum Name { ... }.
SketchParser::Declaration SketchParser::parseTypedefEnum() {
    // Skips the word typedef, so pos_ stays on enum for parseEnum. The alias is moved out of the
    // way first: it is removed from tokens_ and entered as a type, after which `typedef enum { A,
    // B } Name;` reads like `enum { A, B };`.
    next();
    std::size_t close = pos_;
    int level = 0;
    // The type's name is the word after the closing brace.
    for (; close < tokens_.size() && tokens_[close].type != TokenType::Eof; ++close) {
        const SketchToken& t = tokens_[close];
        if (t.type != TokenType::Punct) continue;
        if (t.value == "{") ++level;
        if (t.value == "}" && --level == 0) break;
    }
    if (close + 1 < tokens_.size() && tokens_[close + 1].type == TokenType::Ident) {
        const std::string alias = tokens_[close + 1].value;
        // Only tokens behind pos_ in reading order shift, so the position stays right, but
        // references into tokens_ from before this line become invalid. Left in place, the alias
        // would be declared as a variable by the end of parseEnum.
        tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(close) + 1);
        enumTypes_.insert(alias);
    }
    return parseEnum();
}

// Consumes the marks between a type and a name, together with qualifiers after a '*', as in `const
// char * const s`. A reference is refused for every type, a '*' for every type but char.
bool SketchParser::skipPointerMarks(const SketchToken& typeTok) {
    bool pointer = false;
    while (peek().type == TokenType::Punct && (peek().value == "*" || peek().value == "&")) {
        // A char pointer is how C writes a text; any other pointer or reference is out.
        if (peek().value == "&") error(std::string(REFERENCE_MESSAGE));
        if (typeTok.value != "char") error(std::string(POINTER_MESSAGE));
        pointer = true;
        next();
        while (peek().type == TokenType::Ident && isQualifierWord(peek().value)) next();
    }
    return pointer;
}

// After the name: array sizes, then the initial value.
void SketchParser::parseDeclarator(Stmt& stmt) {
    while (at("[") && peek().type == TokenType::Punct) {
        next();
        stmt.isArray = true;
        if (at("]")) {
            // A null entry stands for `[]`, a size left to the initial value; it keeps the number
            // of dimensions right.
            stmt.dims.push_back(nullptr);
        } else {
            stmt.dims.push_back(parseAssignment());
        }
        expect("]");
    }
    // const char msg[] PROGMEM = "…": the qualifier may also follow the name.
    if (peek().type == TokenType::Ident && peek().value == "PROGMEM") next();
    // Tells a variable from an object: `Servo s;` has no known value type and no value and becomes
    // an ObjectDecl, while a type word, an array or an '=' makes it a VarDecl.
    bool typed = isTypeWord(stmt.type) || stmt.isArray;
    if (at("=") && peek().type == TokenType::Punct) {
        next();
        if (at("{") && peek().type == TokenType::Punct) {
            stmt.expr = parseInitList();
        } else {
            stmt.expr = parseAssignment();
        }
        typed = true;
    }
    // A char array is a text: its last size is the text's room, which a text does not need.
    if (stmt.type == "char" && stmt.isArray &&
        !(stmt.expr && stmt.expr->kind == ExprKind::InitList)) {
        // `char buf[20];` loses its only size and becomes one text, and `char names[3][10];` keeps
        // the 3 and becomes an array of three texts. A list such as { 'a', 'b' } is excluded by
        // the condition above and stays an array of characters.
        stmt.dims.pop_back();
        stmt.isArray = !stmt.dims.empty();
        // An array that became a single text without a value needs one, so it starts out as an
        // empty text.
        if (!stmt.expr && !stmt.isArray) stmt.expr = makeEmptyText(stmt);
    }
    stmt.kind = typed ? StmtKind::VarDecl : StmtKind::ObjectDecl;
}

ExprPtr SketchParser::makeEmptyText(const Stmt& at) const {
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Str;
    e->line = at.line;
    e->col = at.col;
    return e;
}

// Calls itself for inner braces, so `{{1, 2}, {3, 4}}` gives a list with two lists as arguments. A
// comma before the closing brace is accepted, because the loop tests for '}' again after each
// comma.
ExprPtr SketchParser::parseInitList() {
    enter();
    ExprPtr list = makeExpr(ExprKind::InitList, peek());
    expect("{");
    while (!at("}")) {
        if (at("{") && peek().type == TokenType::Punct) {
            list->args.push_back(parseInitList());
        } else {
            list->args.push_back(parseAssignment());
        }
        if (!at(",")) break;
        next();
    }
    expect("}");
    finish(*list);
    leave();
    return list;
}

// Whether the tokens between the parentheses read as parameters (types and names) rather
// than constructor arguments: empty, void, or pieces that each begin with two words.
bool SketchParser::looksLikeParameterList(std::size_t open, std::size_t close) const {
    if (close == open + 1) return true;
    if (close == open + 2 && tokens_[open + 1].value == "void") return true;
    std::size_t start = open + 1;
    for (std::size_t i = open + 1; i <= close; ++i) {
        bool split = i == close || (tokens_[i].type == TokenType::Punct && tokens_[i].value == ",");
        if (!split) continue;
        // An empty piece, or one that begins with a number, a text or a bracket, cannot be a
        // parameter. Reaching `close` counts as a split, so the last piece is judged like the
        // others.
        if (i == start || tokens_[start].type != TokenType::Ident) return false;
        // A type word alone (int twice(int);) or a type and a name.
        bool typed = isTypeWord(tokens_[start].value) || isQualifierWord(tokens_[start].value);
        // A type or qualifier word is enough by itself. Other words need a second token: `Servo s`
        // passes, whereas `a` in `x(a, b)` has none and marks the list as arguments.
        if (!typed) {
            const SketchToken* second = i - start >= 2 ? &tokens_[start + 1] : nullptr;
            bool named = second && (second->type == TokenType::Ident ||
                                    (second->type == TokenType::Punct &&
                                     (second->value == "*" || second->value == "&")));
            if (!named) return false;
        }
        start = i + 1;
    }
    return true;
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
            // The last word that is neither a type word nor a qualifier wins, so for `Servo s` the
            // name is first Servo and then s, and the brackets of `int a[]` are passed over. Types
            // of parameters are not kept.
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
        // Gives the missing brace its own message; otherwise parseStatement would be called at the
        // end of the input and complain about an unexpected token.
        if (peek().type == TokenType::Eof) error("unterminated block — missing '}'");
        block->body.push_back(parseStatement());
    }
    next();
    leave();
    return block;
}

// Chooses by the first token, and the order matters: keywords come first, then the refusal of
// unsupported words, then the test for a declaration. isDeclarationStart sees just words, so
// `return x;` would look to it like a type followed by a name.
StmtPtr SketchParser::parseStatement() {
    const SketchToken& t = peek();
    if (t.type == TokenType::Punct && t.value == "{") return parseBlock();
    if (t.type == TokenType::Punct && t.value == ";") {
        auto empty = makeStmt(StmtKind::Empty, t);
        next();
        return empty;
    }
    if (t.type == TokenType::Ident) {
        if (t.value == "if") return parseIf();
        if (t.value == "while") return parseWhile();
        if (t.value == "for") return parseFor();
        if (t.value == "return") return parseReturn();
        if (t.value == "switch") return parseSwitch();
        if (t.value == "do") return parseDoWhile();
        if (t.value == "case" || t.value == "default") {
            error("'" + t.value + "' outside a switch");
        }
        if (t.value == "enum") return parseLocalDecl();
        if (t.value == "break" || t.value == "continue") {
            auto stmt = makeStmt(t.value == "break" ? StmtKind::Break : StmtKind::Continue, t);
            next();
            expect(";");
            return stmt;
        }
        refuseUnsupported();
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
    if (peek(k).type != TokenType::Ident) return false;
    // Two words in a row, as in `Servo s`, or any qualifier before a word mean a declaration.
    // `foo(1);` and `a = 2;` have punctuation after the first word and are read as expressions,
    // and so is `int(x);`, a conversion call.
    if (k > 0 || peek(k + 1).type == TokenType::Ident) return true;
    // A type word followed by a pointer or reference mark begins a declaration too, so that
    // `int *p` is refused as a pointer rather than read as a multiplication.
    const SketchToken& mark = peek(k + 1);
    return isTypeWord(peek(k).value) && mark.type == TokenType::Punct &&
           (mark.value == "*" || mark.value == "&");
}

StmtPtr SketchParser::parseLocalDecl() {
    Declaration d = parseTopLevelDecl();
    if (d.isFunction) error("nested function declarations are not supported");
    // The statement is a member of d rather than a local variable, so it has to be moved
    // explicitly; it has a single owner and cannot be copied.
    return std::move(d.statement);
}

// Labels and statements are stored side by side in one flat body, in source order. `case 1: a();
// break; default: b();` gives Case, ExprStmt, Break, Case, ExprStmt, so running on from one case
// into the next needs no structure of its own. The Case of a default has no expression.
StmtPtr SketchParser::parseSwitch() {
    enter();
    auto stmt = makeStmt(StmtKind::Switch, peek());
    next();
    expect("(");
    stmt->expr = parseExpression();
    expect(")");
    expect("{");
    while (!at("}") || peek().type != TokenType::Punct) {
        if (peek().type == TokenType::Eof) error("unterminated block — missing '}'");
        const SketchToken& t = peek();
        if (t.type == TokenType::Ident && (t.value == "case" || t.value == "default")) {
            auto label = makeStmt(StmtKind::Case, t);
            // t refers into tokens_, which next leaves unchanged, so it still names the label's
            // word in the line below.
            next();
            // parseConditional takes the ':' that belongs to a '?' itself, so the one left for
            // expect is the end of the label.
            if (t.value == "case") label->expr = parseConditional();
            expect(":");
            stmt->body.push_back(std::move(label));
            continue;
        }
        if (stmt->body.empty()) error("expected 'case' or 'default' in the switch");
        stmt->body.push_back(parseStatement());
    }
    next();
    leave();
    return stmt;
}

// Counts a level although a braced body counts its own, because a body without braces recurses as
// well: `do do do x(); ...` would otherwise nest without limit. The same holds for the other
// loops.
StmtPtr SketchParser::parseDoWhile() {
    enter();
    auto stmt = makeStmt(StmtKind::DoWhile, peek());
    next();
    stmt->consequent = parseStatement();
    if (!(peek().type == TokenType::Ident && peek().value == "while")) {
        error("expected 'while' after the body of 'do' but found " + quoted(peek()));
    }
    next();
    expect("(");
    stmt->expr = parseExpression();
    expect(")");
    expect(";");
    leave();
    return stmt;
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
    // Points to the last if of the chain, where the next else is attached. For `if (a) x; else if
    // (b) y; else z;` the root holds a, its alternate holds b, and the alternate of that is z. The
    // pointer stays valid because moving the owning pointer does not move the statement.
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
    // Asked before the declaration test, since `int x : list` also begins like a declaration and
    // would then fail at the ':'.
    if (isRangeFor()) {
        StmtPtr loop = parseRangeFor(*stmt);
        leave();
        return loop;
    }
    if (at(";")) {
        next();
    } else if (isDeclarationStart()) {
        // parseLocalDecl consumes the ';' itself, unlike parseForClause, after which it has to be
        // expected here.
        stmt->init = parseLocalDecl();
    } else {
        auto init = makeStmt(StmtKind::ExprStmt, peek());
        init->expr = parseForClause();
        expect(";");
        stmt->init = std::move(init);
    }
    if (!at(";")) stmt->expr = parseExpression();
    expect(";");
    if (!at(")")) stmt->update = parseForClause();
    expect(")");
    stmt->consequent = parseStatement();
    leave();
    return stmt;
}

// A for statement's first or last clause: one expression, or several separated by commas,
// run in order (`i++, j--`); the comma operator exists only here.
ExprPtr SketchParser::parseForClause() {
    ExprPtr first = parseExpression();
    if (!at(",")) return first;
    ExprPtr sequence = makeExpr(ExprKind::Sequence, peek());
    // The sequence takes the position of its first expression instead of the comma where it was
    // noticed.
    sequence->line = first->line;
    sequence->col = first->col;
    sequence->args.push_back(std::move(first));
    while (at(",")) {
        next();
        sequence->args.push_back(parseExpression());
    }
    return sequence;
}

// for (T x : list): a ':' before the first ';' that no '?' accounts for.
bool SketchParser::isRangeFor() const {
    int depth = 0;
    int questions = 0;
    for (std::size_t k = 0;; ++k) {
        const SketchToken& t = peek(k);
        if (t.type == TokenType::Eof) return false;
        if (t.type != TokenType::Punct) continue;
        if (t.value == "(" || t.value == "[" || t.value == "{") {
            ++depth;
        } else if (t.value == ")" || t.value == "]" || t.value == "}") {
            // Falling below zero means that the ')' of the for itself was reached, so the scan
            // does not run on into the body.
            if (--depth < 0) return false;
        } else if (t.value == ";" && depth == 0) {
            return false;
        } else if (t.value == "?") {
            ++questions;
        } else if (t.value == ":") {
            // In `for (i = a ? 1 : 2; ...)` the '?' has raised the count to 1, so its ':' lowers
            // it again and the scan goes on to the ';'. In `for (int x : list)` the count is 0 and
            // the ':' settles the answer.
            if (questions == 0) return true;
            --questions;
        }
    }
}

// for (T x : list) body, with `for (` read, becomes the loop a sketch would write:
//   { list' = list; count' = the number of elements of list';
//     for (i' = 0; i' < count'; ++i') { T x = list'[i']; body } }
// where the primed names cannot be written in a sketch. An array's elements, or a text's
// characters, are visited in order; the list is read once.
StmtPtr SketchParser::parseRangeFor(const Stmt& loopAt) {
    SketchToken where;
    where.line = loopAt.line;
    where.col = loopAt.col;
    bool isConst = false;
    std::string type;
    // Each word followed by another word is taken as the type so far, so the last one before the
    // name remains: for `const String s` first const, then String. A mark between type and name
    // stops this loop, and the step below picks up the type.
    while (peek().type == TokenType::Ident && peek(1).type == TokenType::Ident) {
        isConst = isConst || peek().value == "const";
        type = next().value;
    }
    if (peek().type == TokenType::Ident && peek(1).type == TokenType::Punct &&
        (peek(1).value == "&" || peek(1).value == "*")) {
        isConst = isConst || peek().value == "const";
        type = next().value;
    }
    if (at("*")) error(std::string(POINTER_MESSAGE));
    if (at("&") || at("&&")) {
        // The element variable is a copy. With const the sketch cannot change it, so a reference
        // reads the same and its mark is simply skipped; without const the sketch expects its
        // changes to reach the array, which a copy cannot do.
        if (!isConst) error(std::string(RANGE_FOR_REFERENCE_MESSAGE));
        next();
    }
    if (peek().type != TokenType::Ident || type.empty()) error("expected a type and a name");
    SketchToken nameTok = next();
    expect(":");
    ExprPtr list = parseExpression();
    expect(")");
    StmtPtr body = parseStatement();

    const std::string suffix = " " + std::to_string(where.line) + ":" + std::to_string(where.col);
    const std::string listName = "range list" + suffix;
    const std::string countName = "range count" + suffix;
    const std::string indexName = "range index" + suffix;
    auto name = [&](const std::string& text) {
        ExprPtr e = makeExpr(ExprKind::Ident, where);
        e->text = text;
        return e;
    };
    auto declare = [&](const std::string& declared, const std::string& declaredType, ExprPtr init) {
        StmtPtr d = makeStmt(StmtKind::VarDecl, where);
        d->name = declared;
        d->type = declaredType;
        d->expr = std::move(init);
        return d;
    };
    // The count is requested once, before the loop, through the built-in named by
    // RANGE_COUNT_BUILTIN, so changes the body makes do not alter the number of passes.
    ExprPtr count = makeExpr(ExprKind::Call, where);
    count->a = name(std::string(RANGE_COUNT_BUILTIN));
    count->args.push_back(name(listName));
    finish(*count);

    auto loop = makeStmt(StmtKind::For, where);
    ExprPtr zero = makeExpr(ExprKind::Num, where);
    loop->init = declare(indexName, "", std::move(zero));
    ExprPtr test = makeExpr(ExprKind::Binary, where);
    test->op = Operator::Less;
    test->a = name(indexName);
    test->b = name(countName);
    finish(*test);
    loop->expr = std::move(test);
    ExprPtr step = makeExpr(ExprKind::Unary, where);
    step->op = Operator::Increment;
    step->prefix = true;
    step->a = name(indexName);
    finish(*step);
    loop->update = std::move(step);
    ExprPtr element = makeExpr(ExprKind::Index, where);
    element->a = name(listName);
    element->b = name(indexName);
    finish(*element);
    // The element variable and the body share a block inside the loop, with the declaration first
    // so that the body can use the name. It carries the position of the name in the sketch, while
    // the generated parts carry that of the for.
    auto inner = makeStmt(StmtKind::Block, where);
    StmtPtr elementDecl = declare(nameTok.value, type, std::move(element));
    elementDecl->line = nameTok.line;
    elementDecl->col = nameTok.col;
    inner->body.push_back(std::move(elementDecl));
    inner->body.push_back(std::move(body));
    loop->consequent = std::move(inner);

    // The outer block encloses the hidden variables together with the loop. The order is fixed:
    // the count reads the list, and the loop reads both.
    auto outer = makeStmt(StmtKind::Block, where);
    outer->body.push_back(declare(listName, "", std::move(list)));
    outer->body.push_back(declare(countName, "", std::move(count)));
    outer->body.push_back(std::move(loop));
    return outer;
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

// The entry for each expression that stands between commas or brackets, and the place where such
// nesting is counted: every parenthesis, index or argument comes back through here.
ExprPtr SketchParser::parseAssignment() {
    enter();
    ExprPtr left = parseConditional();
    Operator assign = operatorAt(peek(), ASSIGNMENT_OPERATORS);
    if (assign != Operator::None) {
        SketchToken op = next();
        ExprPtr e = makeExpr(ExprKind::Assign, op);
        e->op = assign;
        e->a = std::move(left);
        // Recursing on the right makes assignment group from the right: a = b = c becomes a = (b =
        // c).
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
        // Both branches are full assignments, so a ? b : c ? d : e groups as a ? b : (c ? d : e).
        // The nesting is counted by parseAssignment, so there is no enter here.
        e->b = parseAssignment();
        expect(":");
        e->c = parseAssignment();
        finish(*e);
        return e;
    }
    return test;
}

// Reads one level of LEVELS. Operands come from the next stronger level and the loop folds
// operators to the left: for a - b - c the first round makes (a - b), which then becomes the left
// operand of the second. Past the last level the operand is a unary expression.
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

// The order of the tests matters. A cast begins with '(' just like a parenthesised expression, so
// it has to be recognised before parsePostfix sees it. Operands recurse into parseUnary, which is
// why `!-x` works and why each prefix or cast counts one nesting level.
ExprPtr SketchParser::parseUnary() {
    if (at("*") && peek().type == TokenType::Punct) error(std::string(POINTER_MESSAGE));
    if (peek().type == TokenType::Ident && peek().value == "sizeof") return parseSizeOf();
    if (std::string castType; isCastStart(castType)) {
        enter();
        SketchToken open = next();
        while (!at(")")) next();
        next();
        // (int)x is int(x): the conversion functions are built in.
        ExprPtr call = makeExpr(ExprKind::Call, open);
        ExprPtr callee = makeExpr(ExprKind::Ident, open);
        callee->text = castType;
        finish(*callee);
        call->a = std::move(callee);
        // The operand is a unary expression and not a whole one, so (int)a + b converts a alone
        // and then adds b.
        call->args.push_back(parseUnary());
        finish(*call);
        leave();
        return call;
    }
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

// "(" type words [*] ")": a C cast. castType is the conversion it names.
bool SketchParser::isCastStart(std::string& castType) const {
    if (!(at("(") && peek().type == TokenType::Punct)) return false;
    // Looks ahead from the token after the '(' without consuming anything, so a negative answer
    // leaves the input ready to be read as a parenthesised expression. castType is set only when
    // the answer is yes.
    std::size_t k = 1;
    bool sawUnsigned = false;
    std::string last;
    bool pointer = false;
    for (;; ++k) {
        const SketchToken& t = peek(k);
        if (t.type == TokenType::Ident && (isTypeWord(t.value) || isQualifierWord(t.value))) {
            if (pointer) return false;
            if (t.value == "unsigned") sawUnsigned = true;
            // const and similar words do not name a type and leave `last` alone, so `(const long)`
            // gives long. unsigned and signed count because they may stand alone, and a following
            // type word replaces them: `(unsigned long)` also gives long.
            if (!isQualifierWord(t.value) || t.value == "unsigned" || t.value == "signed") {
                last = t.value;
            }
            continue;
        }
        if (t.type == TokenType::Punct && t.value == "*" && !last.empty()) {
            pointer = true;
            continue;
        }
        break;
    }
    // The parenthesis must close right after the type words. `(int(x) + 1)` stops at the inner '('
    // and is therefore no cast.
    if (last.empty() || !(peek(k).type == TokenType::Punct && peek(k).value == ")")) return false;
    if (pointer) {
        if (last != "char") error(std::string(POINTER_MESSAGE));
        // `(const char*)s` asks for a text, so it becomes String(s), in line with char pointers
        // being texts in declarations.
        last = "String";
    }
    if (last == "char" && sawUnsigned) last = "byte";
    castType = last;
    return true;
}

ExprPtr SketchParser::parseSizeOf() {
    enter();
    ExprPtr e = makeExpr(ExprKind::SizeOf, peek());
    next();
    bool parens = at("(") && peek().type == TokenType::Punct;
    // `sizeof(long)` stores the type word in text and leaves the operand empty, while
    // `sizeof(buf)` stores an expression as the operand. Of several type words the last is kept.
    if (parens && peek(1).type == TokenType::Ident &&
        (isTypeWord(peek(1).value) || isQualifierWord(peek(1).value))) {
        next();
        while (peek().type == TokenType::Ident &&
               (isTypeWord(peek().value) || isQualifierWord(peek().value))) {
            e->text = next().value;
        }
        if (at("*")) error(std::string(POINTER_MESSAGE));
        expect(")");
    } else {
        // Takes just a unary expression, so `sizeof(a) / sizeof(a[0])` is a division of two sizes.
        e->a = parseUnary();
    }
    finish(*e);
    leave();
    return e;
}

// Wraps the expression read so far once per suffix, from left to right: Serial.println(x) is first
// the name, then a Member around it, then a Call around that. The loop ends at the first token
// that is no suffix.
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
            // Calls and indexes take the position where the whole expression starts, not that of
            // their bracket.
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
            e = changesFirstArgument(std::move(call));
        } else if (t.value == "[") {
            SketchToken open = next();
            ExprPtr index = makeExpr(ExprKind::Index, open);
            index->line = e->line;
            index->col = e->col;
            index->a = std::move(e);
            index->b = parseExpression();
            expect("]");
            finish(*index);
            e = std::move(index);
        } else if (t.value == "->") {
            error(std::string(POINTER_MESSAGE));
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

namespace {

// Copies a whole subtree. A field added to Expr has to be added here as well, or the copy loses
// it. The depth is copied too, so finish need not run again.
ExprPtr cloneExpr(const Expr& e) {
    auto copy = std::make_unique<Expr>();
    copy->kind = e.kind;
    copy->line = e.line;
    copy->col = e.col;
    copy->depth = e.depth;
    copy->number = e.number;
    copy->text = e.text;
    copy->op = e.op;
    copy->prefix = e.prefix;
    copy->parenthesized = e.parenthesized;
    if (e.a) copy->a = cloneExpr(*e.a);
    if (e.b) copy->b = cloneExpr(*e.b);
    if (e.c) copy->c = cloneExpr(*e.c);
    for (const ExprPtr& arg : e.args) copy->args.push_back(cloneExpr(*arg));
    return copy;
}

}  // namespace

// bitSet(x, n), bitClear(x, n) and bitWrite(x, n, b) change x on the board: they are read as
// x = bitSet(x, n), the built-in giving the changed value.
ExprPtr SketchParser::changesFirstArgument(ExprPtr call) {
    const Expr& callee = *call->a;
    // Only a plain name called with arguments qualifies, so a method of the same name, as in
    // obj.bitSet(x, 1), stays an ordinary call.
    if (callee.kind != ExprKind::Ident || call->args.empty()) return call;
    if (callee.text != "bitSet" && callee.text != "bitClear" && callee.text != "bitWrite") {
        return call;
    }
    const Expr& target = *call->args[0];
    // The first argument must be something that can be assigned to: a variable, an array element
    // or a member. `bitSet(5, 1)` stays a plain call whose result can be used.
    if (target.kind != ExprKind::Ident && target.kind != ExprKind::Index &&
        target.kind != ExprKind::Member) {
        return call;
    }
    auto assign = std::make_unique<Expr>();
    assign->kind = ExprKind::Assign;
    assign->op = Operator::Assign;
    assign->line = call->line;
    assign->col = call->col;
    // The target is needed twice, and a node has one owner, hence the copy: bitSet(x, 3) becomes
    // Assign(x, bitSet(x, 3)).
    assign->a = cloneExpr(target);
    assign->b = std::move(call);
    finish(*assign);
    return assign;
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
            // Mode::Fast names an enumerator; only a scoped enum keeps the prefix.
            if (enumTypes_.count(e->text) && at("::") && peek(1).type == TokenType::Ident) {
                // For `enum class Mode`, Mode::Fast yields the text "Mode::Fast", as parseEnum
                // declared it. For an unscoped `enum State`, State::IDLE yields just "IDLE",
                // because its constants were declared without a prefix.
                next();
                e->text =
                    scopedEnumTypes_.count(e->text) ? e->text + "::" + next().value : next().value;
            }
            return e;
        }
        case TokenType::Punct:
            if (t.value == "(") {
                // The expression inside counts one level of nesting, as any expression does.
                next();
                ExprPtr e = parseExpression();
                expect(")");
                // Parentheses make no node of their own, since the grouping is already in the
                // shape of the tree; the flag records that they were written.
                e->parenthesized = true;
                return e;
            }
            break;
        default:
            break;
    }
    // A '[' after an operand is an index and is taken by parsePostfix. Here an operand should
    // begin, so it can only be the start of a lambda.
    if (t.type == TokenType::Punct && t.value == "[") error(std::string(LAMBDA_MESSAGE));
    error("unexpected token " + quoted(t));
}

}  // namespace voltaro
