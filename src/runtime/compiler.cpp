/*
 * Turns a parsed sketch into register bytecode. compileProgram first gives the global names their
 * slots, then runs one FunctionCompiler per function and a last one for the top-level declarations
 * and the static locals collected on the way. A FunctionCompiler walks statements and expressions,
 * emitting instructions whose constants and outgoing arguments are flagged placeholders and whose
 * jumps hold instruction indexes; finish turns these into byte offsets once the frame layout is
 * known. ProgramContext carries slots and static locals from one function to the next, so the top
 * level has to be compiled last.
 */
#include "runtime/compiler.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/number_format.h"
#include "runtime/parser.h"
#include "runtime/text_methods.h"

namespace voltaro {

namespace {

// A frame's registers, constants included; far more than any hand-written function needs.
constexpr std::uint32_t MAX_FRAME_REGISTERS = 60000;

// Words that read as constants. wordConstant gives true, false and null their own values;
// undefined and this both read as undefined.
constexpr std::string_view VALUE_WORDS[] = {"true", "false", "null", "undefined", "this"};

bool isValueWord(std::string_view name) {
    return std::find(std::begin(VALUE_WORDS), std::end(VALUE_WORDS), name) != std::end(VALUE_WORDS);
}

// Ends the compilation by throwing; col stays 1 where only the line is known.
[[noreturn]] void loadError(const std::string& message, int line, int col = 1) {
    throw SketchSyntaxError(message, line, col);
}

// Names that can never be declared or used as variables.
void checkName(const std::string& name, int line, int col) {
    if (name == "break" || name == "continue") {
        loadError("'" + name + "' is a statement and cannot be used as a name", line, col);
    }
}

// Value words are refused here and not in checkName, because an expression may use them while a
// declaration may not.
void checkDeclaredName(const std::string& name, int line, int col) {
    checkName(name, line, col);
    if (isValueWord(name)) loadError("'" + name + "' cannot be used as a name", line, col);
}

// ---- name collection for the free names ----------------------------------------------

// Calls fn on every node of e in source order, left to right. Iterative: a flat chain
// a + b + c + ... may be longer than any nesting.
template <typename Fn>
void forEachNode(const Expr& e, Fn fn) {
    std::vector<const Expr*> pending{&e};
    while (!pending.empty()) {
        const Expr* p = pending.back();
        pending.pop_back();
        fn(*p);
        // Children are pushed in reverse, so the stack gives back a, b, c and then the arguments
        // from first to last. For f(x, y) the visits are the call, f, x, y.
        for (auto arg = p->args.rbegin(); arg != p->args.rend(); ++arg)
            pending.push_back(arg->get());
        for (const Expr* child : {p->c.get(), p->b.get(), p->a.get()}) {
            if (child) pending.push_back(child);
        }
    }
}

// Whether any node of e satisfies pred.
template <typename Pred>
bool anyNode(const Expr& e, Pred pred) {
    // The walk runs to the end even after a hit; pred is just not asked again.
    bool found = false;
    forEachNode(e, [&](const Expr& n) { found = found || pred(n); });
    return found;
}

// Collects the nodes themselves, so the pointers in out hold only as long as the tree does. A
// member's name is the text of its Member node and is not collected: a.b gives only a.
void usedNames(const Expr& e, std::vector<const Expr*>& out) {
    forEachNode(e, [&](const Expr& n) {
        if (n.kind == ExprKind::Ident) out.push_back(&n);
    });
}

// True for the prefix and the postfix form alike; e.prefix tells them apart.
bool isIncrement(const Expr& e) {
    return e.kind == ExprKind::Unary &&
           (e.op == Operator::Increment || e.op == Operator::Decrement);
}

// Both walks follow an else-if chain in a loop; everything else nests within the parser's
// bounds.
void usedNames(const Stmt& first, std::vector<const Expr*>& out) {
    // In a for statement the test and update are visited before the init part, so out is not in
    // source order. That order decides which free name gets its slot first and which forbidden
    // name is reported first.
    for (const Stmt* s = &first; s; s = s->alternate.get()) {
        if (s->expr) usedNames(*s->expr, out);
        if (s->update) usedNames(*s->update, out);
        if (s->init) usedNames(*s->init, out);
        if (s->consequent) usedNames(*s->consequent, out);
        for (const ExprPtr& dim : s->dims) {
            if (dim) usedNames(*dim, out);
        }
        for (const StmtPtr& child : s->body) usedNames(*child, out);
    }
}

// Gathers the names declared at any depth into one flat set, without regard to blocks. Blocks and
// declaration groups both keep their parts in body, so one loop serves them.
void declaredNames(const Stmt& first, std::unordered_set<std::string>& out) {
    for (const Stmt* s = &first; s; s = s->alternate.get()) {
        if (s->kind == StmtKind::VarDecl || s->kind == StmtKind::ObjectDecl) out.insert(s->name);
        if (s->init) declaredNames(*s->init, out);
        if (s->consequent) declaredNames(*s->consequent, out);
        for (const StmtPtr& child : s->body) declaredNames(*child, out);
    }
}

// Counts assignments and increments but not calls, unlike mayChangeGlobals. The callers use it to
// decide whether an operand that is already evaluated has to be copied out of its variable's
// register before the next one runs.
bool hasEffects(const Expr& e) {
    return anyNode(e, [](const Expr& n) { return n.kind == ExprKind::Assign || isIncrement(n); });
}

// Whether evaluating e could change a global: an assignment, an increment or any call.
bool mayChangeGlobals(const Expr& e) {
    return anyNode(e, [](const Expr& n) {
        return n.kind == ExprKind::Call || n.kind == ExprKind::Assign || isIncrement(n);
    });
}

bool containsCall(const Expr& e) {
    return anyNode(e, [](const Expr& n) { return n.kind == ExprKind::Call; });
}

// The compiler treats &x as x, so any number of leading & is dropped and the caller sees the
// variable, member or element itself.
const Expr& stripAddressOf(const Expr& e) {
    const Expr* p = &e;
    while (p->kind == ExprKind::Unary && p->op == Operator::AddressOf) p = p->a.get();
    return *p;
}

std::string describe(const Expr& e) {
    // Builds the callee's name for messages from the parts that have one: a.b(1).c becomes
    // "a.b(...).c", and x[0].f becomes "this value.f".
    const Expr& s = stripAddressOf(e);
    if (s.kind == ExprKind::Ident) return s.text;
    if (s.kind == ExprKind::Member) return describe(*s.a) + "." + s.text;
    if (s.kind == ExprKind::Call) return describe(*s.a) + "(...)";
    return "this value";
}

bool isDeclaration(const Stmt& s) {
    return s.kind == StmtKind::VarDecl || s.kind == StmtKind::ObjectDecl ||
           s.kind == StmtKind::DeclGroup;
}

// The declarations s makes in its enclosing block: itself, or each of a group.
void collectDeclarations(const Stmt& s, std::vector<const Stmt*>& out) {
    // Only declarations standing directly in the block count. One inside a nested block, loop or
    // if belongs to a scope that statement opens for itself. Members of a group are passed on as
    // they are, without looking for a group inside a group.
    if (s.kind == StmtKind::DeclGroup) {
        for (const StmtPtr& each : s.body) out.push_back(each.get());
    } else if (isDeclaration(s)) {
        out.push_back(&s);
    }
}

// Bytes of one value of a declared type, as sizeof gives them on the board (32-bit).
std::uint32_t typeBytes(std::string_view type) {
    for (std::string_view one : {"char", "byte", "bool", "boolean", "uint8_t", "int8_t"}) {
        if (type == one) return 1;
    }
    for (std::string_view two : {"short", "word", "uint16_t", "int16_t"}) {
        if (type == two) return 2;
    }
    for (std::string_view eight : {"double", "uint64_t", "int64_t"}) {
        if (type == eight) return 8;
    }
    if (type == "String") return 16;
    // Covers int, long and float, and also any type word not listed above, such as a class name.
    return 4;
}

// The types whose array elements start as the number 0. The words excluded here get another
// starting value in compileArray.
bool isNumericType(std::string_view type) {
    return isTypeWord(type) && type != "String" && type != "char" && type != "bool" &&
           type != "boolean" && type != "void" && type != "auto";
}

// What is known of a global by its name. The slot indexes both globalNames and initialGlobals of
// the program. The type stays empty for built-ins, stubs, functions and the hidden globals behind
// static locals, whose type is kept in their Local.
struct GlobalInfo {
    std::uint32_t slot = 0;
    bool builtin = false;
    bool isConst = false;
    std::string type;  // the declared type word, when the sketch declared it
    bool isArray = false;
};

// A static local: a global of its own, set up once at load.
struct StaticLocal {
    // Points into the parse tree, which therefore has to live until compileTopLevel has compiled
    // the static's initial value.
    const Stmt* decl;
    std::uint32_t slot;
};

// Shared by the FunctionCompilers of one program. program is borrowed and has to be set before the
// first addGlobal.
struct ProgramContext {
    std::unordered_map<std::string, GlobalInfo> globals;
    CompiledProgram* program = nullptr;
    std::vector<StaticLocal> statics;

    // Returns the slot of name, making one if needed. A name that already has a slot keeps it, and
    // its initial value and builtin flag are replaced, so callers have to look for forbidden
    // redeclarations before they call.
    std::uint32_t addGlobal(const std::string& name, SketchValue initial, bool builtin) {
        auto it = globals.find(name);
        if (it != globals.end()) {
            program->initialGlobals[it->second.slot] = std::move(initial);
            it->second.builtin = builtin;
            return it->second.slot;
        }
        // The new slot is the number of names so far. Both vectors grow by one here and nowhere
        // else, which keeps them aligned by slot.
        auto slot = static_cast<std::uint32_t>(program->globalNames.size());
        program->globalNames.push_back(name);
        program->initialGlobals.push_back(std::move(initial));
        globals[name] = {slot, builtin, false, {}, false};
        return slot;
    }
    bool isBuiltin(const std::string& name) const {
        auto it = globals.find(name);
        return it != globals.end() && it->second.builtin;
    }
};

// ---- one function ---------------------------------------------------------------------

class FunctionCompiler {
  public:
    // Serves for one compileFunction or one compileTopLevel call: the registers, scopes and tables
    // start empty, and finish rewrites the code in a way that cannot be applied twice. Both
    // references are borrowed.
    FunctionCompiler(ProgramContext& ctx, FunctionProto& proto) : ctx_(ctx), proto_(proto) {}

    void compileFunction(const SketchFunction& fn) {
        line_ = fn.line;
        declaredNames(*fn.body, declaredAnywhere_);
        scopeStarts_.push_back(locals_.size());
        for (const std::string& param : fn.params) {
            checkDeclaredName(param, fn.line, fn.col);
            if (findLocal(param) != SIZE_MAX) {
                loadError("parameter '" + param + "' is declared twice", fn.line, fn.col);
            }
            declaredAnywhere_.insert(param);
            Local local;
            local.name = param;
            // Nothing else has been allocated yet, so parameter i gets register i, the place where
            // a callee's frame expects its arguments.
            local.reg = allocRegister();
            local.initialized = true;
            pushLocal(std::move(local));
        }
        proto_.numParams = static_cast<std::uint32_t>(fn.params.size());
        // The body's own declarations may not repeat a parameter's name.
        std::vector<const Stmt*> topDecls;
        for (const StmtPtr& s : fn.body->body) collectDeclarations(*s, topDecls);
        for (const Stmt* s : topDecls) {
            if (!ctx_.isBuiltin(s->name)) {
                for (const std::string& param : fn.params) {
                    if (param == s->name) {
                        loadError("'" + param + "' is already declared as a parameter", s->line,
                                  s->col);
                    }
                }
            }
        }
        // openScope refuses a repeated name only within the scope it opens, and the parameters sit
        // in the scope outside the body's. The check above is what catches a body declaration that
        // repeats one.
        compileStatement(*fn.body);
        // closeScope would be wrong here: a parameter has no Clear instruction, and its clearAt of
        // 0 would make closeScope turn the function's first instruction into a Nop.
        scopeStarts_.pop_back();
        // Reached when control runs off the end of the body. It also gives jumps that were patched
        // to the end of the body an instruction to land on.
        emit(Op::ReturnUndef);
        finish();
    }

    // The top-level declarations, run once at load against the globals.
    void compileTopLevel(const std::vector<const Stmt*>& decls) {
        for (const Stmt* s : decls) {
            line_ = s->line;
            if (ctx_.isBuiltin(s->name)) continue;  // an object declaration of a built-in
            // compileProgram has added each of these names already, so at finds it.
            defineGlobal(*s, ctx_.globals.at(s->name).slot);
        }
        // Static locals start once, before any function runs, after the globals they may read.
        for (const StaticLocal& local : ctx_.statics) defineGlobal(*local.decl, local.slot);
        emit(Op::ReturnUndef);
        finish();
    }

  private:
    // A name declared in an open scope. A plain local owns register reg and a Clear instruction at
    // clearAt, which survives only when a use was compiled before the declaration. A parameter has
    // a register but no Clear, and a static local has neither.
    struct Local {
        std::string name;
        std::uint32_t reg = 0;
        // A fact of compile time: set once the declaration has been compiled. Code compiled after
        // that reads the register without a Check.
        bool initialized = false;
        bool checked = false;  // used where its declaration may not have run: block entry clears it
        // An index into the code as emitted, good only until removeNops shifts the instructions.
        std::size_t clearAt = 0;
        bool isConst = false;
        bool isStatic = false;  // lives in global slot `slot`
        std::uint32_t slot = 0;
        std::string type;
        bool isArray = false;
    };

    // Word is a value word. Unresolved can arise for a name that the function declares in another
    // block: compileProgram makes no stub on behalf of such a function, and the name is not in
    // scope here.
    enum class RefKind { Local, Global, Word, Unresolved };
    // What a name stands for at one point of the code. local indexes locals_ and counts only for
    // RefKind::Local; slot counts only for RefKind::Global, which static locals resolve to as
    // well.
    struct Ref {
        RefKind kind;
        std::size_t local = 0;
        std::uint32_t slot = 0;
        bool builtin = false;
        bool isConst = false;
        std::string type;
        bool isArray = false;
    };

    // A loop or switch that break (and, for loops, continue) may leave.
    struct Breakable {
        bool isLoop;
        // Both lists hold indexes of jumps already emitted whose target is not known yet. They are
        // patched when the end of the loop or switch, or the loop's next test or step, is reached.
        std::vector<std::size_t> breaks;
        std::vector<std::size_t> continues;
    };

    // Computes the value in a temporary and stores it with DefGlobal. SetGlobal would not do,
    // because it fails on a slot that is still uninitialised, and that is the state of these slots
    // until now.
    void defineGlobal(const Stmt& s, std::uint32_t slot) {
        line_ = s.line;
        std::uint32_t mark = nextReg_;
        std::uint32_t t = allocRegister();
        compileDeclValue(s, t);
        line_ = s.line;
        emit(Op::DefGlobal, slot, t);
        nextReg_ = mark;
    }

    // The initial value of a declaration into register r.
    void compileDeclValue(const Stmt& s, std::uint32_t r) {
        if (s.kind == StmtKind::VarDecl && s.isArray) {
            compileArray(s, r);
        } else if (s.kind == StmtKind::VarDecl) {
            if (s.expr && s.expr->kind == ExprKind::InitList) {
                loadError("a list in braces sets up an array — write '" + s.name + "[]'", s.line,
                          s.col);
            }
            if (s.expr) {
                // Only defineGlobal gets here, with a fresh temporary as r. compileDeclaration
                // compiles a local's plain initial value itself, since there r is the variable's
                // own register and the value may mention it.
                compileInto(*s.expr, r, true);
            } else {
                emit(Op::LoadUndef, r);
            }
        } else {
            emit(Op::MakeStub, r, name(s.type), name(s.name));
        }
    }

    // A new array for the declaration s: its sizes (from the list where written []), every
    // element the type's zero, then the listed values.
    void compileArray(const Stmt& s, std::uint32_t dst) {
        const Expr* list = s.expr.get();
        if (list && list->kind != ExprKind::InitList) {
            loadError("an array is set up with a list in braces, as in {1, 2, 3}", s.line, s.col);
        }
        if (s.dims.size() > 8) loadError("an array may have at most 8 dimensions", s.line, s.col);
        std::uint32_t mark = nextReg_;
        auto count = static_cast<std::uint32_t>(s.dims.size());
        std::uint32_t first = nextReg_;
        // NewArray reads the sizes and the starting value from consecutive registers, hence count
        // + 1 in a row. For int m[2][3] the sizes go to first and first + 1 and the 0 goes to
        // first + 2.
        for (std::uint32_t k = 0; k <= count; ++k) allocRegister();
        for (std::uint32_t k = 0; k < count; ++k) {
            const Expr* dim = s.dims[k].get();
            if (dim) {
                compileInto(*dim, first + k, true);
                // Only a size written as a literal can be compared with the list now. For a
                // computed size InitIndex fails at run time when an element lies past the end.
                if (dim->kind == ExprKind::Num && list) checkListFits(*list, k, dim->number, s);
            } else {
                if (!list) {
                    loadError("the size of '" + s.name +
                                  "' is missing — write it in [] or give "
                                  "the elements in braces",
                              s.line, s.col);
                }
                // A size left out is the longest list at that nesting level: int m[][3] = {{1, 2},
                // {3}} gets 2 for the first dimension.
                emit(Op::Move, first + k, numberConstant(static_cast<double>(listSize(*list, k))));
            }
        }
        std::uint32_t fill = first + count;
        // Chooses what elements without a listed value hold: 0 for numeric types, false for bool,
        // the empty text for String and char, undefined for void and auto, and a stub for a type
        // that is no type word.
        if (isNumericType(s.type)) {
            emit(Op::Move, fill, numberConstant(0));
        } else if (s.type == "bool" || s.type == "boolean") {
            emit(Op::Move, fill, constant(SketchValue::boolean(false), "wfalse"));
        } else if (s.type == "String" || s.type == "char") {
            emit(Op::Move, fill, textConstantOf(""));
        } else if (isTypeWord(s.type)) {
            emit(Op::LoadUndef, fill);
        } else {
            emit(Op::MakeStub, fill, name(s.type), name(s.name));
        }
        line_ = s.line;
        // The dimension count takes the low 8 bits and the element size the bits above. For int
        // m[2][3] that is 2 | 4 << 8, which is 1026. The limit of 8 dimensions keeps the count out
        // of the size's bits.
        emit(Op::NewArray, dst, first, count | (typeBytes(s.type) << 8));
        // NewArray has used up the sizes and the starting value, so the temporaries of the list
        // may take over their registers.
        nextReg_ = mark;
        if (list) compileListInto(*list, dst, count);
    }

    // The longest list at nesting level `level` of list.
    static std::size_t listSize(const Expr& list, std::uint32_t level) {
        // For {{1}, {2, 3}, {}} level 0 gives 3 and level 1 gives 2. Items that are no list are
        // passed over here; compileListInto reports them if they stand where a row belongs.
        if (level == 0) return list.args.size();
        std::size_t most = 0;
        for (const ExprPtr& item : list.args) {
            if (item->kind == ExprKind::InitList) most = std::max(most, listSize(*item, level - 1));
        }
        return most;
    }

    void checkListFits(const Expr& list, std::uint32_t level, double size, const Stmt& s) {
        if (static_cast<double>(listSize(list, level)) > size) {
            loadError(
                "too many initial values for '" + s.name + "' (size " + formatNumber(size) + ")",
                list.line, list.col);
        }
    }

    // Stores the listed values one by one; elements the list does not reach keep the starting
    // value from NewArray. levels is the number of dimensions from this array down, so a value is
    // expected at 1 and a nested list above it.
    void compileListInto(const Expr& list, std::uint32_t array, std::uint32_t levels) {
        for (std::size_t i = 0; i < list.args.size(); ++i) {
            const Expr& item = *list.args[i];
            std::uint32_t mark = nextReg_;
            std::uint32_t t = allocRegister();
            auto index = static_cast<std::uint32_t>(i);
            if (item.kind == ExprKind::InitList) {
                if (levels < 2) {
                    loadError("a list in braces where one value belongs", item.line, item.col);
                }
                // The values are stored through t afterwards, so this relies on the row read here
                // being the array's own row and not a copy of it.
                emit(Op::GetIndex, t, array, numberConstant(index));
                compileListInto(item, t, levels - 1);
            } else {
                if (levels > 1) {
                    loadError("expected a list in braces for a row of the array", item.line,
                              item.col);
                }
                compileInto(item, t, true);
                line_ = item.line;
                // InitIndex takes the index as an immediate, whereas GetIndex above needs it in a
                // register and so gets a constant.
                emit(Op::InitIndex, array, index, t);
            }
            nextReg_ = mark;
        }
    }

    // ---- emit helpers ----

    std::size_t emit(Op op, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0) {
        // Code and lines grow together, one line number per instruction. Since line_ is what gets
        // recorded, callers set it back to the right expression before they emit, as compiling an
        // operand may have moved it.
        proto_.code.push_back({op, a, b, c});
        proto_.lines.push_back(line_);
        return proto_.code.size() - 1;
    }
    // Operand a, the target, stays 0 until patchTo fills it in, so the returned index has to end
    // up in a list that gets patched.
    std::size_t emitJump(Op op, std::uint32_t b = 0, std::uint32_t c = 0) {
        return emit(op, 0, b, c);
    }
    // Targets are instruction indexes until finish. The current code size names the instruction
    // that will be emitted next.
    void patchHere(const std::vector<std::size_t>& jumps) { patchTo(jumps, proto_.code.size()); }
    void patchTo(const std::vector<std::size_t>& jumps, std::size_t target) {
        for (std::size_t j : jumps) proto_.code[j].a = static_cast<std::uint32_t>(target);
    }
    std::uint32_t here() const { return static_cast<std::uint32_t>(proto_.code.size()); }

    // Registers are handed out like a stack. Callers note nextReg_ as a mark and set it back to
    // free what was taken since, while maxReg_ keeps the peak, which decides where the constants
    // go.
    std::uint32_t allocRegister() {
        std::uint32_t r = nextReg_++;
        if (nextReg_ > maxReg_) maxReg_ = nextReg_;
        if (maxReg_ > MAX_FRAME_REGISTERS) {
            loadError("function '" + proto_.name + "' is too large", line_);
        }
        return r;
    }

    // Gives the index of text in the function's name table, adding it on first use. Besides names
    // the table holds the complete messages of Fail instructions.
    std::uint32_t name(const std::string& text) {
        auto it = nameIndex_.find(text);
        if (it != nameIndex_.end()) return it->second;
        auto i = static_cast<std::uint32_t>(proto_.names.size());
        proto_.names.push_back(text);
        nameIndex_[text] = i;
        return i;
    }

    // Returns a placeholder, CONSTANT_FLAG | index, because the real register depends on the final
    // number of temporaries. The key decides which constants are shared; its first letter keeps
    // the kinds apart, so the text "1" and the number 1 never meet.
    std::uint32_t constant(SketchValue v, const std::string& key) {
        auto it = constIndex_.find(key);
        if (it != constIndex_.end()) return it->second;
        auto i = static_cast<std::uint32_t>(proto_.constants.size());
        proto_.constants.push_back(std::move(v));
        std::uint32_t r = CONSTANT_FLAG | i;
        constIndex_[key] = r;
        return r;
    }
    std::uint32_t numberConstant(double d) {
        std::uint64_t bits;
        // The key is made from the bits of the number, so 0 and -0 stay two constants although
        // they compare equal.
        std::memcpy(&bits, &d, sizeof d);
        return constant(SketchValue::number(d), "n" + std::to_string(bits));
    }
    // A literal past the text limits is a compile error on its line.
    std::uint32_t textConstant(const Expr& e) {
        std::string key = "s" + e.text;
        // Looked up before the conversion, so a literal that occurs again is not converted again.
        auto it = constIndex_.find(key);
        if (it != constIndex_.end()) return it->second;
        try {
            return constant(SketchValue::textFromUtf8(e.text), key);
        } catch (const SketchRuntimeError& error) {
            loadError(error.what(), e.line, e.col);
        }
    }
    std::uint32_t textConstantOf(const std::string& text) {
        return constant(SketchValue::textFromUtf8(text), "s" + text);
    }
    std::uint32_t wordConstant(const std::string& word) {
        if (word == "true") return constant(SketchValue::boolean(true), "wtrue");
        if (word == "false") return constant(SketchValue::boolean(false), "wfalse");
        if (word == "null") return constant(SketchValue::null(), "wnull");
        return constant(SketchValue(), "wundefined");
    }

    // Drops the Nops left by block entries that needed no clearing, retargeting jumps.
    void removeNops() {
        // newIndex[i] counts the instructions kept before i, so a jump to a Nop lands on the next
        // kept one. Move, Nop, Nop, Add gives 0, 1, 1, 1 and a final 2: jumps to 1, 2 or 3 all
        // reach the Add, now at 1. The extra entry at the end serves jumps to the end of the code.
        std::vector<std::uint32_t> newIndex(proto_.code.size() + 1);
        std::uint32_t kept = 0;
        for (std::size_t i = 0; i < proto_.code.size(); ++i) {
            newIndex[i] = kept;
            if (proto_.code[i].op != Op::Nop) ++kept;
        }
        newIndex[proto_.code.size()] = kept;
        std::vector<Instr> code;
        std::vector<int> lines;
        code.reserve(kept);
        lines.reserve(kept);
        for (std::size_t i = 0; i < proto_.code.size(); ++i) {
            Instr in = proto_.code[i];
            if (in.op == Op::Nop) continue;
            const OpInfo& info = opInfo(in.op);
            std::uint32_t* operands[3] = {&in.a, &in.b, &in.c};
            for (int k = 0; k < 3; ++k) {
                if (info.operands[k] == OperandKind::Target) *operands[k] = newIndex[*operands[k]];
            }
            code.push_back(in);
            lines.push_back(proto_.lines[i]);
        }
        proto_.code = std::move(code);
        proto_.lines = std::move(lines);
    }

    // The order matters. Nops have to go while targets are still instruction indexes, because byte
    // offsets would not survive the shift; and placeholders can be resolved only after the body is
    // done and the peak of registers and the number of constants are final.
    void finish() {
        removeNops();
        // Constants follow the highest register used, and outgoing arguments follow the constants.
        // With 5 registers, 2 constants and at most 3 outgoing arguments, the constants are
        // registers 5 and 6, frameSize is 7 and stackNeed is 10.
        proto_.constBase = maxReg_;
        proto_.frameSize = maxReg_ + static_cast<std::uint32_t>(proto_.constants.size());
        if (proto_.frameSize > MAX_FRAME_REGISTERS) {
            loadError("function '" + proto_.name + "' is too large", line_);
        }
        proto_.stackNeed = proto_.frameSize + maxOutgoing_;
        // Register operands end as byte offsets, which the VM adds to its register pointer.
        auto fix = [&](std::uint32_t& r) {
            // Has to be tested first: NO_REGISTER has all bits set and would otherwise pass for a
            // flagged constant.
            if (r == NO_REGISTER) return;
            if (r & CONSTANT_FLAG) {
                r = proto_.constBase + (r & ~CONSTANT_FLAG);
            } else if (r & OUTGOING_FLAG) {
                r = proto_.frameSize + (r & ~OUTGOING_FLAG);
            }
            r *= static_cast<std::uint32_t>(sizeof(SketchValue));
        };
        // Jump targets end as byte offsets from the jump, which the VM adds to its position.
        for (std::size_t i = 0; i < proto_.code.size(); ++i) {
            Instr& in = proto_.code[i];
            const OpInfo& info = opInfo(in.op);
            std::uint32_t* operands[3] = {&in.a, &in.b, &in.c};
            for (int k = 0; k < 3; ++k) {
                if (info.operands[k] == OperandKind::Register) fix(*operands[k]);
                // A jump at instruction 10 to instruction 4 becomes -6 times the size of an Instr.
                // The negative number is kept as its unsigned bit pattern and read back as signed.
                if (info.operands[k] == OperandKind::Target) {
                    auto offset =
                        (static_cast<std::int64_t>(*operands[k]) - static_cast<std::int64_t>(i)) *
                        static_cast<std::int64_t>(sizeof(Instr));
                    *operands[k] = static_cast<std::uint32_t>(static_cast<std::int32_t>(offset));
                }
            }
        }
    }

    // ---- scopes ----

    void openScope(const std::vector<const Stmt*>& decls) {
        // Declares the block's names all at once, before any of its statements is compiled. A use
        // that comes before the declaration then finds this local, not an outer variable of the
        // same name, and can be given a Check.
        std::size_t start = locals_.size();
        scopeStarts_.push_back(start);
        for (const Stmt* d : decls) {
            checkDeclaredName(d->name, d->line, d->col);
            // Declaring an object that is a built-in makes no local, and the built-in stays in
            // use. compileDeclaration skips the same case and has to go on doing so, since it
            // looks its local up without testing for failure.
            if (d->kind == StmtKind::ObjectDecl && ctx_.isBuiltin(d->name)) continue;
            std::size_t same = findLocal(d->name);
            // An index below start belongs to an outer scope, whose variable may be shadowed.
            if (same != SIZE_MAX && same >= start) {
                loadError("'" + d->name + "' is already declared in this block", d->line, d->col);
            }
            Local local;
            local.name = d->name;
            local.isConst = d->isConst;
            local.type = d->type;
            local.isArray = d->isArray;
            if (d->isStatic && d->kind == StmtKind::VarDecl) {
                // A static local takes no register here. Its value is set at load, before setup or
                // any other function runs, so it also counts as initialised from the start.
                local.isStatic = true;
                local.initialized = true;
                local.slot = addStatic(*d);
            } else {
                local.reg = allocRegister();
                local.clearAt = emit(Op::Clear, local.reg);
            }
            pushLocal(std::move(local));
        }
    }

    // Ends the innermost scope: settles its Clear instructions, frees its registers and takes its
    // names out of byName_ and locals_.
    void closeScope() {
        std::size_t start = scopeStarts_.back();
        scopeStarts_.pop_back();
        std::uint32_t firstReg = NO_REGISTER;
        for (std::size_t i = start; i < locals_.size(); ++i) {
            if (locals_[i].isStatic) continue;
            // No use needed a Check, so the Clear can go. It is turned into a Nop and not erased,
            // since erasing would shift the instruction indexes already held by jumps and by other
            // locals.
            if (!locals_[i].checked) proto_.code[locals_[i].clearAt].op = Op::Nop;
            if (firstReg == NO_REGISTER) firstReg = locals_[i].reg;
        }
        // The first local that has a register got the lowest one of this scope, so going back to
        // it frees the rest as well.
        if (firstReg != NO_REGISTER) nextReg_ = firstReg;
        while (locals_.size() > start) {
            auto it = byName_.find(locals_.back().name);
            // Locals leave in the reverse of the order they were pushed, so the last index stored
            // under the name is the one being removed.
            it->second.pop_back();
            if (it->second.empty()) byName_.erase(it);
            locals_.pop_back();
        }
    }

    void pushLocal(Local local) {
        // The size before the push is the index the new local is about to get.
        byName_[local.name].push_back(locals_.size());
        locals_.push_back(std::move(local));
    }

    // The innermost local of this name in any open scope.
    std::size_t findLocal(const std::string& n) const {
        auto it = byName_.find(n);
        return it == byName_.end() ? SIZE_MAX : it->second.back();
    }

    std::uint32_t addStatic(const Stmt& d) {
        // The number of static locals so far makes each hidden name new, so two statics called
        // count in different blocks or functions keep separate slots. The first one of a program,
        // in loop, is loop::count#0.
        std::string hidden =
            proto_.name + "::" + d.name + "#" + std::to_string(ctx_.statics.size());
        std::uint32_t slot = ctx_.addGlobal(hidden, SketchValue::uninitialized(), false);
        ctx_.statics.push_back({&d, slot});
        return slot;
    }

    // Looks among the open scopes first, innermost outward, then at the value words, then at the
    // globals. A name found nowhere is no error yet: the caller decides what code to emit for it.
    Ref resolve(const std::string& n, int line, int col) {
        checkName(n, line, col);
        std::size_t i = findLocal(n);
        if (i != SIZE_MAX) {
            const Local& l = locals_[i];
            if (l.isStatic)
                return {RefKind::Global, 0, l.slot, false, l.isConst, l.type, l.isArray};
            return {RefKind::Local, i, 0, false, l.isConst, l.type, l.isArray};
        }
        if (isValueWord(n)) return {RefKind::Word, 0, 0, false, false, {}, false};
        auto it = ctx_.globals.find(n);
        if (it != ctx_.globals.end()) {
            const GlobalInfo& g = it->second;
            return {RefKind::Global, 0, g.slot, g.builtin, g.isConst, g.type, g.isArray};
        }
        return {RefKind::Unresolved, 0, 0, false, false, {}, false};
    }

    void refuseConst(const Ref& ref, const std::string& n, int line, int col) {
        if (ref.isConst) loadError("'" + n + "' is const and cannot be changed", line, col);
    }

    // Emits the check of a local that may be read before its declaration ran.
    void guardLocal(std::size_t i) {
        Local& l = locals_[i];
        if (l.initialized) return;
        // Keeps the Clear at block entry. Without it the Check would test whatever the register
        // held before, perhaps the value from the previous iteration of a loop.
        l.checked = true;
        emit(Op::Check, l.reg, name(l.name));
    }

    // The error becomes an instruction, so the sketch still loads and stops only when control gets
    // here. The whole message travels in the name table.
    void failUnresolved(const std::string& n) {
        emit(Op::Fail, name("'" + n + "' is not declared in this scope"));
    }
    void failBuiltinAssign(const std::string& n) {
        emit(Op::Fail, name("cannot assign to the built-in name '" + n + "'"));
    }

    // ---- statements ----

    void compileStatement(const Stmt& s) {
        line_ = s.line;
        switch (s.kind) {
            case StmtKind::Block: {
                std::vector<const Stmt*> decls;
                for (const StmtPtr& child : s.body) collectDeclarations(*child, decls);
                openScope(decls);
                for (const StmtPtr& child : s.body) compileStatement(*child);
                closeScope();
                break;
            }
            case StmtKind::DeclGroup:
                // A group opens no scope: the enclosing block has already declared its members
                // through collectDeclarations.
                for (const StmtPtr& child : s.body) compileDeclaration(*child);
                break;
            case StmtKind::Empty:
                break;
            case StmtKind::Case:
                // compileSwitch handles the labels that stand directly in its body and does not
                // pass them on, so a label that arrives here stands somewhere else.
                loadError("'case' outside a switch", s.line, s.col);
            case StmtKind::Break:
            case StmtKind::Continue: {
                bool isBreak = s.kind == StmtKind::Break;
                Breakable* target = nullptr;
                // Searches from the innermost outward. A break takes the first entry, while a
                // continue passes over switches, so one inside a switch in a loop goes to the
                // loop.
                for (auto it = breakables_.rbegin(); it != breakables_.rend(); ++it) {
                    if (isBreak || it->isLoop) {
                        target = &*it;
                        break;
                    }
                }
                if (!target) {
                    loadError(
                        isBreak ? "'break' outside a loop or switch" : "'continue' outside a loop",
                        s.line, s.col);
                }
                (isBreak ? target->breaks : target->continues).push_back(emitJump(Op::Jump));
                break;
            }
            case StmtKind::Switch:
                compileSwitch(s);
                break;
            case StmtKind::DoWhile: {
                std::uint32_t body = here();
                // This LoopStep stays in the body, unlike in while and for. The first pass enters
                // the body without going through the test, so a test that counted iterations would
                // miss it.
                emit(Op::LoopStep);
                breakables_.push_back({true, {}, {}});
                compileBody(*s.consequent);
                // A continue goes to the test, not back to the start of the body.
                patchHere(breakables_.back().continues);
                line_ = s.line;
                std::vector<std::size_t> back;
                compileJump(*s.expr, true, back);
                patchTo(back, body);
                patchHere(breakables_.back().breaks);
                breakables_.pop_back();
                break;
            }
            case StmtKind::ExprStmt:
                compileEffect(*s.expr);
                break;
            case StmtKind::VarDecl:
            case StmtKind::ObjectDecl:
                compileDeclaration(s);
                break;
            case StmtKind::If: {
                // An else-if chain is compiled in a loop: it may be longer than any nesting.
                std::vector<std::size_t> toEnd;
                const Stmt* link = &s;
                while (true) {
                    line_ = link->line;
                    // A branch gets no scope of its own, and collectDeclarations does not look
                    // inside an if. A bare declaration here would have no local to store into.
                    for (const Stmt* branch : {link->consequent.get(), link->alternate.get()}) {
                        if (branch && isDeclaration(*branch)) {
                            loadError("a declaration as the branch of an if needs braces around it",
                                      branch->line, branch->col);
                        }
                    }
                    // Each link becomes: jumps to its else part when the test fails, the branch,
                    // and, if there is an else part, a jump to the end of the chain. Those last
                    // jumps gather in toEnd and are patched together after the final link.
                    std::vector<std::size_t> toElse;
                    compileJump(*link->expr, false, toElse);
                    compileStatement(*link->consequent);
                    if (!link->alternate) {
                        patchHere(toElse);
                        break;
                    }
                    line_ = link->line;
                    toEnd.push_back(emitJump(Op::Jump));
                    patchHere(toElse);
                    if (link->alternate->kind != StmtKind::If) {
                        compileStatement(*link->alternate);
                        break;
                    }
                    link = link->alternate.get();
                }
                patchHere(toEnd);
                break;
            }
            case StmtKind::While: {
                // The test is placed after the body and the loop is entered by jumping to it. Each
                // further iteration then takes only the jump back from the test, and the test is
                // still made before the first pass.
                std::size_t toTest = emitJump(Op::Jump);
                std::uint32_t body = here();
                emit(Op::LoopStep);
                breakables_.push_back({true, {}, {}});
                compileBody(*s.consequent);
                // The entry jump and every continue meet at the test.
                patchHere({toTest});
                patchHere(breakables_.back().continues);
                line_ = s.line;
                std::vector<std::size_t> back;
                compileJump(*s.expr, true, back);
                patchTo(back, body);
                fuseLoopStep(back, body);
                patchHere(breakables_.back().breaks);
                breakables_.pop_back();
                break;
            }
            case StmtKind::For: {
                std::vector<const Stmt*> decls;
                if (s.init) collectDeclarations(*s.init, decls);
                // Variables of the init part get a scope around the whole loop, so test and update
                // can use them, and a body in braces may declare the same names again.
                openScope(decls);
                if (s.init) compileStatement(*s.init);
                line_ = s.line;
                std::size_t toTest = emitJump(Op::Jump);
                std::uint32_t body = here();
                emit(Op::LoopStep);
                breakables_.push_back({true, {}, {}});
                compileBody(*s.consequent);
                line_ = s.line;
                // A continue has to run the update before the test, so it goes to the step, while
                // the entry jump patched below skips the step.
                patchHere(breakables_.back().continues);
                std::uint32_t stepAt = here();
                if (s.update) compileEffect(*s.update);
                patchHere({toTest});
                line_ = s.line;
                if (s.expr) {
                    std::uint32_t testAt = here();
                    std::vector<std::size_t> back;
                    compileJump(*s.expr, true, back);
                    patchTo(back, body);
                    fuseLoopStep(back, body);
                    // Possible only when the update and the test are one instruction each. An
                    // update such as i += a[j], or a test that first loads a global, makes more
                    // than one and stays as it is.
                    if (stepAt + 1 == testAt && here() == testAt + 1) fuseStepAndTest(stepAt);
                } else {
                    // Without a test nothing else counts the iterations, so the LoopStep in the
                    // body stays.
                    emit(Op::Jump, body);
                }
                patchHere(breakables_.back().breaks);
                breakables_.pop_back();
                closeScope();
                break;
            }
            case StmtKind::Return: {
                if (s.expr) {
                    std::uint32_t mark = nextReg_;
                    // The value is read at once, so a local is returned from its own register
                    // without a copy.
                    std::uint32_t r = operand(*s.expr, false);
                    emit(Op::Return, r);
                    nextReg_ = mark;
                } else {
                    emit(Op::ReturnUndef);
                }
                break;
            }
        }
    }

    // Every entry into a loop body passes its test's backward jump, so when that is one
    // comparison, the jump can count the iteration instead of a LoopStep in the body.
    void fuseLoopStep(const std::vector<std::size_t>& back, std::uint32_t body) {
        // With several jumps back, as a || b < c gives, no single one sees every iteration and the
        // LoopStep stays. For a && b < c only the last operand jumps back, so that one can count.
        // A test without a counting form, such as a plain value or ==, is left alone too.
        if (back.size() != 1 || proto_.code[body].op != Op::LoopStep) return;
        Instr& jump = proto_.code[back[0]];
        Op fused = loopTestOf(jump.op);
        if (fused == Op::Nop) return;
        jump.op = fused;
        // Jumps to the body still hold this index; removeNops moves them on to the instruction
        // after it.
        proto_.code[body].op = Op::Nop;
    }

    // `i++` right before the loop's one-instruction test on i: the step does the test too,
    // saving an instruction per iteration. The test stays for the first entry into the loop.
    void fuseStepAndTest(std::uint32_t stepAt) {
        Instr& step = proto_.code[stepAt];
        const Instr& test = proto_.code[stepAt + 1];
        Op fused = stepLoopOf(test.op);
        // The step has to change a register in place and the test has to have that register on its
        // left: i < 10 after i++ qualifies, 10 > i does not.
        if (step.op != Op::AddImm || step.a != step.b || fused == Op::Nop || test.b != step.a) {
            return;
        }
        // AddImm i, i, 1 followed by LoopLt body, i, n becomes StepLoopLt i, n, 1. The new
        // instruction has no room for a target, so the LoopLt has to stay right behind it.
        step = {fused, step.a, test.c, step.c};
    }

    // Jumps to each case from a row of comparisons, then the bodies in order, so that one
    // case runs on into the next until a break.
    void compileSwitch(const Stmt& s) {
        std::vector<const Stmt*> decls;
        for (const StmtPtr& child : s.body) collectDeclarations(*child, decls);
        // The whole switch is one scope, so a variable declared under one label is known under the
        // following ones.
        openScope(decls);
        std::uint32_t mark = nextReg_;
        // The subject gets a register of its own, so its value is fixed before the labels are
        // evaluated and is computed once, however many there are.
        std::uint32_t subject = allocRegister();
        compileInto(*s.expr, subject, true);
        // For case 1, default, case 2 in this order the code is: jump if equal to 1, jump if equal
        // to 2, jump to default, then the three bodies as written. The default is therefore taken
        // only after every label has been compared, wherever it stands.
        std::vector<std::size_t> toCase;
        const Stmt* defaultLabel = nullptr;
        for (const StmtPtr& child : s.body) {
            if (child->kind != StmtKind::Case) continue;
            // A label without an expression is the default.
            if (!child->expr) {
                if (defaultLabel)
                    loadError("a second 'default' in one switch", child->line, child->col);
                defaultLabel = child.get();
                continue;
            }
            std::uint32_t labelMark = nextReg_;
            std::uint32_t r = operand(*child->expr, false);
            line_ = child->line;
            toCase.push_back(emitJump(Op::JumpEq, subject, r));
            nextReg_ = labelMark;
        }
        std::size_t toDefault = emitJump(Op::Jump);
        // Only the comparisons read the subject, so the bodies may reuse its register.
        nextReg_ = mark;
        breakables_.push_back({false, {}, {}});
        std::size_t nextCase = 0;
        for (const StmtPtr& child : s.body) {
            if (child->kind != StmtKind::Case) {
                compileStatement(*child);
                continue;
            }
            if (child->expr) {
                // toCase was filled by walking the same labels in the same order, so counting up
                // pairs each label with its own jump.
                patchHere({toCase[nextCase++]});
            } else {
                patchHere({toDefault});
            }
        }
        // Without a default, a subject that matches no label leaves the switch just as a break
        // does.
        if (!defaultLabel) breakables_.back().breaks.push_back(toDefault);
        patchHere(breakables_.back().breaks);
        breakables_.pop_back();
        closeScope();
    }

    // A loop body written as a lone declaration gets a scope of its own.
    void compileBody(const Stmt& s) {
        if (isDeclaration(s)) {
            std::vector<const Stmt*> decls;
            collectDeclarations(s, decls);
            openScope(decls);
            compileStatement(s);
            closeScope();
        } else {
            compileStatement(s);
        }
    }

    void compileDeclaration(const Stmt& s) {
        if (s.kind == StmtKind::DeclGroup) {
            for (const StmtPtr& child : s.body) compileDeclaration(*child);
            return;
        }
        if (s.kind == StmtKind::ObjectDecl && ctx_.isBuiltin(s.name)) return;
        // The enclosing scope has declared the name already, so the result is used without testing
        // for SIZE_MAX. A statement that may hold a declaration has to call openScope first.
        std::size_t i = findLocal(s.name);
        if (locals_[i].isStatic) return;  // set up once, at load
        std::uint32_t r = locals_[i].reg;
        if (s.kind == StmtKind::VarDecl && !s.isArray && s.expr &&
            s.expr->kind != ExprKind::InitList) {
            // Passes false because r is the variable itself, which the value may mention.
            compileInto(*s.expr, r, false);
        } else {
            compileDeclValue(s, r);  // no value, an array or a stub: nothing reads r first
        }
        // Set only after the value has been compiled. In int x = x + 1 the x on the right thus
        // still gets a Check, which fails at run time.
        locals_[i].initialized = true;
    }

    // ---- expressions ----

    // A register holding the value of e: a local's own register, a constant, or a new
    // temporary. With protect, a local is copied, because a later operand may change it.
    std::uint32_t operand(const Expr& e, bool protect) {
        // The result may be a flagged constant and not a plain register number. A temporary taken
        // here is not freed here; the caller sets nextReg_ back to its own mark once the value has
        // been used.
        switch (e.kind) {
            case ExprKind::Num:
                return numberConstant(e.number);
            case ExprKind::Str:
                return textConstant(e);
            case ExprKind::Ident: {
                Ref ref = resolve(e.text, e.line, e.col);
                if (ref.kind == RefKind::Word) return wordConstant(e.text);
                if (ref.kind == RefKind::Local && !protect) {
                    guardLocal(ref.local);
                    return locals_[ref.local].reg;
                }
                break;
            }
            case ExprKind::Unary:
                // &x is x, so the choice between the variable's register and a copy is passed on
                // unchanged.
                if (e.op == Operator::AddressOf) return operand(*e.a, protect);
                break;
            default:
                break;
        }
        std::uint32_t t = allocRegister();
        compileInto(e, t, true);
        return t;
    }

    // Leaves the value of e in dst, then frees the temporaries it took and restores line_. With
    // dstIsTemp false, dst belongs to a variable that e itself may read, so the forms that would
    // write dst before they have read all their operands go through a temporary.
    void compileInto(const Expr& e, std::uint32_t dst, bool dstIsTemp) {
        int savedLine = line_;
        line_ = e.line;
        std::uint32_t mark = nextReg_;
        switch (e.kind) {
            case ExprKind::Num:
            case ExprKind::Str:
                emit(Op::Move, dst, operand(e, false));
                break;
            case ExprKind::Ident: {
                Ref ref = resolve(e.text, e.line, e.col);
                switch (ref.kind) {
                    case RefKind::Word:
                        emit(Op::Move, dst, wordConstant(e.text));
                        break;
                    case RefKind::Local:
                        guardLocal(ref.local);
                        // In x = x the value is already in place.
                        if (locals_[ref.local].reg != dst) {
                            emit(Op::Move, dst, locals_[ref.local].reg);
                        }
                        break;
                    case RefKind::Global:
                        emit(Op::GetGlobal, dst, ref.slot, name(e.text));
                        break;
                    case RefKind::Unresolved:
                        failUnresolved(e.text);
                        emit(Op::LoadUndef, dst);
                        break;
                }
                break;
            }
            case ExprKind::Member: {
                std::uint32_t o = operand(*e.a, false);
                emit(Op::GetMember, dst, o, name(e.text));
                break;
            }
            case ExprKind::Call:
                compileCall(e, dst, dstIsTemp);
                break;
            case ExprKind::Unary: {
                if (e.op == Operator::AddressOf) {
                    compileInto(*e.a, dst, dstIsTemp);
                } else if (isIncrement(e)) {
                    if (dstIsTemp) {
                        compileIncrement(e, dst);
                    } else {
                        // In i = i++ the destination and the variable share a register. With i at
                        // 5, t takes 5, i becomes 6, and the Move puts 5 back into i. Without t
                        // the old value would be lost.
                        std::uint32_t t = allocRegister();
                        compileIncrement(e, t);
                        emit(Op::Move, dst, t);
                    }
                } else {
                    std::uint32_t r = operand(*e.a, false);
                    Op op = unaryOp(e.op);
                    emit(op, dst, r);
                }
                break;
            }
            case ExprKind::Binary:
                compileBinaryChain(e, dst, dstIsTemp);
                break;
            case ExprKind::Index: {
                if (std::optional<std::uint32_t> slot = globalArrayBase(e, nullptr)) {
                    std::uint32_t i = operand(*e.b, false);
                    line_ = e.line;
                    emit(Op::GetGlobalIndex, dst, *slot, i);
                    break;
                }
                // An index that contains an assignment or increment may change the variable the
                // array comes from, so the base is then copied first.
                std::uint32_t o = operand(*e.a, hasEffects(*e.b));
                std::uint32_t i = operand(*e.b, false);
                line_ = e.line;
                emit(Op::GetIndex, dst, o, i);
                break;
            }
            case ExprKind::InitList:
                loadError("a list in braces can only set up an array in its declaration", e.line,
                          e.col);
            case ExprKind::SizeOf:
                compileSizeOf(e, dst);
                break;
            case ExprKind::Sequence:
                // The parser makes one only as a for clause, which is compiled for effect.
                loadError(std::string(COMMA_OPERATOR_MESSAGE), e.line, e.col);
            case ExprKind::Logical:
            case ExprKind::Conditional:
            case ExprKind::Assign: {
                // These forms write dst and then go on evaluating. In x = a && x, working straight
                // in x would overwrite it with a before the second operand reads it.
                if (!dstIsTemp) {
                    std::uint32_t t = allocRegister();
                    compileInto(e, t, true);
                    // Take empties t, so dst is left as the only holder of the value. A text can
                    // grow in place only when a single register holds it.
                    emit(Op::Take, dst, t);
                    break;
                }
                if (e.kind == ExprKind::Assign) {
                    compileAssign(e, dst);
                } else if (e.kind == ExprKind::Logical) {
                    // A chain a && b || c ... in a loop: each operator's jump skips its own
                    // right operand.
                    std::vector<const Expr*> chain = leftChain(e, ExprKind::Logical);
                    compileInto(*chain.back()->a, dst, true);
                    // For a && b || c with a falsy: dst gets a, the first jump skips b, the second
                    // is not taken because dst is still falsy, and dst gets c. The result is the
                    // deciding operand itself, not true or false.
                    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
                        line_ = (*link)->line;
                        std::size_t j = emitJump(
                            (*link)->op == Operator::LogicalAnd ? Op::JumpIfFalse : Op::JumpIfTrue,
                            dst);
                        compileInto(*(*link)->b, dst, true);
                        patchHere({j});
                    }
                } else {
                    std::vector<std::size_t> toElse;
                    compileJump(*e.a, false, toElse);
                    compileInto(*e.b, dst, true);
                    std::size_t toEnd = emitJump(Op::Jump);
                    patchHere(toElse);
                    compileInto(*e.c, dst, true);
                    patchHere({toEnd});
                }
                break;
            }
        }
        nextReg_ = mark;
        line_ = savedLine;
    }

    // sizeof as C gives it for the declared types: a type, a typed scalar variable or an
    // array (its elements' declared size times their number).
    void compileSizeOf(const Expr& e, std::uint32_t dst) {
        // A type name was written, so the size is known without any variable.
        if (!e.text.empty()) {
            emit(Op::Move, dst, numberConstant(typeBytes(e.text)));
            return;
        }
        const Expr& of = stripAddressOf(*e.a);
        if (of.kind == ExprKind::Ident) {
            Ref ref = resolve(of.text, of.line, of.col);
            // For a variable of a known type word the declared type decides, whatever value it
            // holds. Arrays, char variables and class types are left to SizeOf, which goes by the
            // value at run time.
            if (!ref.type.empty() && !ref.isArray && ref.type != "char" && (isTypeWord(ref.type))) {
                emit(Op::Move, dst, numberConstant(typeBytes(ref.type)));
                return;
            }
        }
        // Asks the array for its element size and does not read the element, so the index
        // expression is never evaluated.
        if (of.kind == ExprKind::Index) {
            std::uint32_t base = operand(*of.a, false);
            line_ = e.line;
            emit(Op::ElementSize, dst, base);
            return;
        }
        std::uint32_t r = operand(of, false);
        line_ = e.line;
        emit(Op::SizeOf, dst, r);
    }

    // The nodes of the chain of kind `kind` that starts at e and goes down through left
    // operands: e first, the innermost (whose left operand begins the chain) last.
    static std::vector<const Expr*> leftChain(const Expr& e, ExprKind kind) {
        // a + b - c is the tree (a + b) - c and gives the minus first, then the plus. The result
        // is empty when e is not of this kind, which compileGlobalAppend relies on.
        std::vector<const Expr*> chain;
        for (const Expr* p = &e; p->kind == kind; p = p->a.get()) chain.push_back(p);
        return chain;
    }

    // a + b - c * d ...: the innermost operator takes its operands as a single one does; each
    // further one works on an accumulator, so a chain of any length uses two registers and
    // no recursion. The outermost writes dst. A text built so is extended in place.
    void compileBinaryChain(const Expr& e, std::uint32_t dst, bool dstIsTemp) {
        std::vector<const Expr*> chain = leftChain(e, ExprKind::Binary);
        const Expr& first = *chain.back();
        // s = s + a + b: with no other mention of s in the chain, s itself can accumulate.
        bool intoTarget = !dstIsTemp && chain.size() > 1 && isLocalIn(*first.a, dst) &&
                          !std::any_of(chain.begin(), chain.end(), [&](const Expr* link) {
                              return mentions(*link->b, first.a->text);
                          });
        // A single operator writes dst only after both operands are read, so dst can serve
        // directly. In a longer chain a variable's register may still be needed, as in x = a + b +
        // x, and the intermediate results go to a separate register.
        std::uint32_t acc = chain.size() == 1 || dstIsTemp || intoTarget ? dst : allocRegister();
        // Taken after acc has been allocated, so that isTemporary looks only at registers taken
        // for the operands.
        std::uint32_t mark = nextReg_;
        // In i + i++ the left operand has to keep the value from before the increment, so it is
        // copied.
        std::uint32_t l = operand(*first.a, hasEffects(*first.b));
        bool spentLeft = isTemporary(l, mark);
        std::uint32_t r = operand(*first.b, false);
        line_ = first.line;
        Op op = binaryOp(first.op);
        // A left operand that nobody reads again may be extended where it is, which saves copying
        // a text.
        emit(op == Op::Add && spentLeft ? Op::AddTemp : op, acc, l, r);
        // Runs from the second innermost operator out to e itself. For x = a + b - c with a local
        // x, the code is Add t, a, b and then Sub x, t, c.
        for (std::size_t i = chain.size() - 1; i-- > 0;) {
            const Expr& link = *chain[i];
            std::uint32_t linkMark = nextReg_;
            r = operand(*link.b, false);
            line_ = link.line;
            op = binaryOp(link.op);
            std::uint32_t to = i == 0 ? dst : acc;
            // When the last step writes somewhere else, acc is spent and AddTemp may grow its
            // text. Otherwise target and left operand are the same register, the form in which a
            // plain Add grows a text in place.
            emit(op == Op::Add && to != acc ? Op::AddTemp : op, to, acc, r);
            nextReg_ = linkMark;
        }
    }

    // Whether e names the local variable held in register reg.
    bool isLocalIn(const Expr& e, std::uint32_t reg) const {
        if (e.kind != ExprKind::Ident) return false;
        std::size_t i = findLocal(e.text);
        return i != SIZE_MAX && locals_[i].reg == reg;
    }

    static bool mentions(const Expr& e, const std::string& name) {
        return anyNode(e,
                       [&](const Expr& n) { return n.kind == ExprKind::Ident && n.text == name; });
    }

    // A register allocated since mark for an intermediate value, which no one reads after
    // the instruction that uses it.
    static bool isTemporary(std::uint32_t reg, std::uint32_t mark) {
        // Registers of variables were allocated before mark and lie below it. Placeholders have a
        // high bit set and would compare as large numbers, so they have to be ruled out
        // separately.
        return reg >= mark && (reg & (CONSTANT_FLAG | OUTGOING_FLAG)) == 0;
    }

    // An operator the compiler has no instruction for is a fault of the front end, never a
    // silent substitute.
    [[noreturn]] void unknownOperator(Operator op) const {
        loadError("internal error: no instruction for the operator '" +
                      std::string(operatorText(op)) + "'",
                  line_);
    }

    Op binaryOp(Operator op) const {
        switch (op) {
            case Operator::Add:
                return Op::Add;
            case Operator::Subtract:
                return Op::Sub;
            case Operator::Multiply:
                return Op::Mul;
            case Operator::Divide:
                return Op::Div;
            case Operator::Remainder:
                return Op::Mod;
            case Operator::ShiftLeft:
                return Op::Shl;
            case Operator::ShiftRight:
                return Op::Shr;
            case Operator::BitAnd:
                return Op::BitAnd;
            case Operator::BitOr:
                return Op::BitOr;
            case Operator::BitXor:
                return Op::BitXor;
            case Operator::Equal:
                return Op::Eq;
            case Operator::NotEqual:
                return Op::Ne;
            case Operator::Less:
                return Op::Lt;
            case Operator::Greater:
                return Op::Gt;
            case Operator::LessEqual:
                return Op::Le;
            case Operator::GreaterEqual:
                return Op::Ge;
            default:
                unknownOperator(op);
        }
    }

    // The instruction of a compound assignment: x += y adds.
    Op compoundOp(Operator op) const {
        switch (op) {
            case Operator::AddAssign:
                return Op::Add;
            case Operator::SubtractAssign:
                return Op::Sub;
            case Operator::MultiplyAssign:
                return Op::Mul;
            case Operator::DivideAssign:
                return Op::Div;
            case Operator::RemainderAssign:
                return Op::Mod;
            case Operator::BitAndAssign:
                return Op::BitAnd;
            case Operator::BitOrAssign:
                return Op::BitOr;
            case Operator::BitXorAssign:
                return Op::BitXor;
            case Operator::ShiftLeftAssign:
                return Op::Shl;
            case Operator::ShiftRightAssign:
                return Op::Shr;
            default:
                unknownOperator(op);
        }
    }

    Op unaryOp(Operator op) const {
        switch (op) {
            case Operator::Not:
                return Op::Not;
            case Operator::Negate:
                return Op::Neg;
            case Operator::Plus:
                // A unary plus is not dropped, as it still turns its operand into a number.
                return Op::ToNumber;
            case Operator::BitNot:
                return Op::BitNot;
            default:
                unknownOperator(op);
        }
    }

    // Has to name the same operators as comparisonJump; one listed only here would end in
    // unknownOperator.
    static bool isComparison(Operator op) {
        return op == Operator::Less || op == Operator::Greater || op == Operator::LessEqual ||
               op == Operator::GreaterEqual || op == Operator::Equal || op == Operator::NotEqual;
    }

    // The jump taken when the comparison op comes out as `when`.
    Op comparisonJump(Operator op, bool when) const {
        // The opposite of a < b has a jump of its own and does not use b <= a, because both
        // comparisons are false when an operand is NaN. Only for == and != is each the exact
        // opposite of the other, so those two share a pair of jumps.
        switch (op) {
            case Operator::Less:
                return when ? Op::JumpLt : Op::JumpNotLt;
            case Operator::LessEqual:
                return when ? Op::JumpLe : Op::JumpNotLe;
            case Operator::Greater:
                return when ? Op::JumpGt : Op::JumpNotGt;
            case Operator::GreaterEqual:
                return when ? Op::JumpGe : Op::JumpNotGe;
            case Operator::Equal:
                return when ? Op::JumpEq : Op::JumpNotEq;
            case Operator::NotEqual:
                return when ? Op::JumpNotEq : Op::JumpEq;
            default:
                unknownOperator(op);
        }
    }

    // Emits jumps, collected in out, taken when e's truthiness equals when.
    void compileJump(const Expr& e, bool when, std::vector<std::size_t>& out) {
        line_ = e.line;
        // A ! costs no instruction here: the operand is compiled with the opposite condition.
        if (e.kind == ExprKind::Unary && e.op == Operator::Not) {
            compileJump(*e.a, !when, out);
            return;
        }
        if (e.kind == ExprKind::Logical) {
            // The operands of a chain of one operator, in order, in a loop.
            std::vector<const Expr*> operands;
            const Expr* p = &e;
            // Follows only links with the same operator. A mixed test such as a || b && c keeps b
            // && c as one operand, which the recursive call takes apart.
            for (; p->kind == ExprKind::Logical && p->op == e.op; p = p->a.get()) {
                operands.push_back(p->b.get());
            }
            operands.push_back(p);
            std::reverse(operands.begin(), operands.end());
            bool isAnd = e.op == Operator::LogicalAnd;
            // In if (a && b) the caller asks for jumps on false, so both operands jump to the else
            // part.
            if (isAnd != when) {
                // && jumping on false, || jumping on true: any operand decides.
                for (const Expr* operandExpr : operands) compileJump(*operandExpr, when, out);
            } else {
                // Only the last operand decides; the others can only skip it.
                std::vector<std::size_t> skip;
                // In while (a && b) the caller asks for a jump on true. A falsy a jumps past the
                // whole test, and only b jumps back to the body.
                for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
                    compileJump(*operands[i], !when, skip);
                }
                compileJump(*operands.back(), when, out);
                patchHere(skip);
            }
            return;
        }
        std::uint32_t mark = nextReg_;
        if (e.kind == ExprKind::Binary && isComparison(e.op)) {
            // As in a binary operation, the left value is copied when the right operand could
            // change its variable.
            std::uint32_t l = operand(*e.a, hasEffects(*e.b));
            std::uint32_t r = operand(*e.b, false);
            line_ = e.line;
            Op jop = comparisonJump(e.op, when);
            out.push_back(emitJump(jop, l, r));
        } else {
            std::uint32_t r = operand(e, false);
            line_ = e.line;
            out.push_back(emitJump(when ? Op::JumpIfTrue : Op::JumpIfFalse, r));
        }
        // The jump itself was the only reader of these registers.
        nextReg_ = mark;
    }

    void compileEffect(const Expr& e) {
        line_ = e.line;
        std::uint32_t mark = nextReg_;
        if (e.kind == ExprKind::Sequence) {
            // The parts run from left to right and none of their values is kept.
            for (const ExprPtr& part : e.args) compileEffect(*part);
        } else if (e.kind == ExprKind::Assign) {
            compileAssign(e, NO_REGISTER);
        } else if (isIncrement(e)) {
            // With no destination, i++ on a local is a single AddImm, the form fuseStepAndTest
            // looks for in a loop's update.
            compileIncrement(e, NO_REGISTER);
        } else {
            // The instructions write their result somewhere, so an unused value goes to a
            // temporary that is freed right away.
            std::uint32_t t = allocRegister();
            compileInto(e, t, true);
        }
        nextReg_ = mark;
    }

    // A plain call of delay pauses wherever setup or loop reached it; the run at load and
    // interrupt handlers go on at once instead (the executor decides).
    bool isPausingDelay(const Expr& callee) {
        if (callee.kind != ExprKind::Ident) return false;
        if (callee.text != "delay" && callee.text != "delayMicroseconds") return false;
        // A parameter or local of this name hides the pausing function, and the call is compiled
        // like any other.
        return findLocal(callee.text) == SIZE_MAX;
    }

    void compileCall(const Expr& e, std::uint32_t dst, bool dstIsTemp) {
        const Expr& callee = *e.a;
        if (isPausingDelay(callee)) {
            // Every argument is evaluated for its effects, but only the first gives the time.
            // Without arguments first stays NO_REGISTER, which Pause takes as NaN.
            std::uint32_t first = NO_REGISTER;
            for (const ExprPtr& arg : e.args) {
                std::uint32_t r = allocRegister();
                compileInto(*arg, r, true);
                if (first == NO_REGISTER) first = r;
            }
            line_ = e.line;
            emit(Op::Pause, dst, first, callee.text == "delay" ? 0 : 1);
            return;
        }
        // A call of a global by name reads the callee from its slot at the call itself. That
        // is the same as reading it first unless an argument could change globals.
        bool global = false;
        std::uint32_t slot = 0;
        if (callee.kind == ExprKind::Ident) {
            Ref ref = resolve(callee.text, callee.line, callee.col);
            global = ref.kind == RefKind::Global;
            slot = ref.slot;
            for (const ExprPtr& arg : e.args) {
                // In f(g()) the call of g might store another function in f, so f then has to be
                // read before the arguments are evaluated, through the general Call.
                if (mayChangeGlobals(*arg)) global = false;
            }
        }
        // Arguments without calls in them can be computed straight into the callee's
        // parameter registers: no other frame is placed there before the call.
        bool argsInPlace = global;
        // CallGlobal is the instruction that knows ARGS_IN_PLACE, so only a callee read from its
        // slot qualifies in the first place.
        for (const ExprPtr& arg : e.args) {
            if (containsCall(*arg)) argsInPlace = false;
        }
        // The call's register is written only when the call returns, so with the arguments
        // elsewhere it can be the destination itself, even a variable's register.
        bool resultInPlace = argsInPlace || (dstIsTemp && dst + 1 == nextReg_);
        // With the arguments inside the frame they have to follow base directly. A temporary dst
        // can serve as base only if it was the last register taken, as then the next ones
        // allocated are dst + 1, dst + 2 and so on.
        std::uint32_t base = resultInPlace ? dst : allocRegister();
        // A method of texts is known by its name alone: found here once, not on every call.
        int textMethod = callee.kind == ExprKind::Member && e.args.size() <= CALL_COUNT_MASK
                             ? textMethodIndex(callee.text)
                             : -1;
        // The object is evaluated first and GetMethod leaves either the text itself or the
        // looked-up member in base. CallMethod finds out at run time which of the two it has, as
        // the compiler does not know the type.
        if (textMethod >= 0) {
            int savedLine = line_;
            line_ = callee.line;
            std::uint32_t mark = nextReg_;
            std::uint32_t o = operand(*callee.a, false);
            emit(Op::GetMethod, base, o, name(callee.text));
            nextReg_ = mark;
            line_ = savedLine;
        } else if (!global) {
            compileInto(callee, base, true);
        }
        auto count = static_cast<std::uint32_t>(e.args.size());
        for (std::uint32_t i = 0; i < count; ++i) {
            // Outgoing arguments are numbered from the end of the frame, a place known only in
            // finish. Otherwise each allocation gives the register after the previous argument,
            // since compileInto frees its own temporaries.
            std::uint32_t r = argsInPlace ? (OUTGOING_FLAG | i) : allocRegister();
            compileInto(*e.args[i], r, true);
        }
        // finish adds this to the frame size, so that stackNeed covers the arguments written past
        // the frame.
        if (argsInPlace) maxOutgoing_ = std::max(maxOutgoing_, count);
        line_ = e.line;
        if (global) {
            emit(Op::CallGlobal, base, argsInPlace ? (count | ARGS_IN_PLACE) : count, slot);
        } else if (textMethod >= 0) {
            // The method index goes above the 16 bits of the count: index 3 with 2 arguments is 3
            // << 16 | 2, or 196610. The count fits, because calls with more arguments than
            // CALL_COUNT_MASK never get a method index.
            emit(Op::CallMethod, base,
                 count | static_cast<std::uint32_t>(textMethod) << TEXT_METHOD_SHIFT,
                 name(describe(callee)));
        } else {
            emit(Op::Call, base, count, name(describe(callee)));
        }
        // The result came back in base, which held the callee or the text; it is moved on and base
        // is left empty.
        if (!resultInPlace) emit(Op::Take, dst, base);
        if (callee.kind == ExprKind::Member && isChangingTextMethod(callee.text)) {
            storeBackText(stripAddressOf(*callee.a), dst);
        }
    }

    // s.trim() changes s on the board; texts never change, so the changed text the method
    // returns goes back into s, when s held a text.
    void storeBackText(const Expr& target, std::uint32_t value) {
        // Only a variable or an element can take the changed text back. For anything else, such as
        // the result of another call, there is nothing to store into.
        if (target.kind != ExprKind::Ident && target.kind != ExprKind::Index) return;
        std::uint32_t mark = nextReg_;
        if (target.kind == ExprKind::Ident) {
            Ref ref = resolve(target.text, target.line, target.col);
            // A const variable, a built-in or an unresolved name is left as it is, without an
            // error, since the method call itself is valid.
            if (ref.isConst || ref.builtin ||
                (ref.kind != RefKind::Local && ref.kind != RefKind::Global)) {
                return;
            }
            std::uint32_t now = operand(target, false);
            // An object of the sketch may have a method of the same name. Its variable holds no
            // text, so the store is skipped and the object stays in place.
            std::size_t skip = emitJump(Op::JumpIfNotText, now);
            if (ref.kind == RefKind::Local) {
                emit(Op::Move, locals_[ref.local].reg, value);
            } else {
                emit(Op::SetGlobal, ref.slot, value, name(target.text));
            }
            patchHere({skip});
        } else {
            std::uint32_t o = operand(*target.a, false);
            std::uint32_t i = operand(*target.b, false);
            std::uint32_t now = allocRegister();
            emit(Op::GetIndex, now, o, i);
            std::size_t skip = emitJump(Op::JumpIfNotText, now);
            emit(Op::SetIndex, o, i, value);
            patchHere({skip});
        }
        nextReg_ = mark;
    }

    // The global slot of `name[index]` when the base is a global that nothing evaluated on
    // the way (the index, or the value stored) can change, so that it may be read in place
    // when the element is reached.
    std::optional<std::uint32_t> globalArrayBase(const Expr& index, const Expr* value) {
        const Expr& base = *index.a;
        // value is null when the element is only read. Any call counts as a possible change, since
        // its body is not examined.
        if (base.kind != ExprKind::Ident || mayChangeGlobals(*index.b) ||
            (value && mayChangeGlobals(*value))) {
            return std::nullopt;
        }
        Ref ref = resolve(base.text, base.line, base.col);
        // Static locals pass as well, since they resolve to a global slot.
        if (ref.kind != RefKind::Global || ref.builtin) return std::nullopt;
        return ref.slot;
    }

    // dst may be NO_REGISTER when the value is not needed.
    void compileAssign(const Expr& e, std::uint32_t dst) {
        const Expr& target = stripAddressOf(*e.a);
        const Expr& value = *e.b;
        bool compound = e.op != Operator::Assign;
        // The Nop is only a placeholder; the branches for plain assignment never emit op.
        Op op = compound ? compoundOp(e.op) : Op::Nop;
        // A store into a member or an element, whose container and key are already in
        // registers: `get` reads the old value for a compound assignment, `set` stores.
        auto storeElement = [&](Op get, Op set, std::uint32_t base, std::uint32_t key,
                                bool getOnAssignLine) {
            std::uint32_t v;
            if (!compound) {
                v = operand(value, false);
            } else {
                // The old value is read before the right side runs. a[i] += 2 becomes GetIndex v,
                // a, i, then Add v, v, 2, then SetIndex a, i, v, and v is also the value of the
                // whole expression.
                v = dst != NO_REGISTER ? dst : allocRegister();
                if (getOnAssignLine) line_ = e.line;
                emit(get, v, base, key);
                std::uint32_t r = operand(value, false);
                line_ = e.line;
                emit(op, v, v, r);
            }
            line_ = e.line;
            emit(set, base, key, v);
            // For a plain assignment v may be a variable's register or a constant, so the result
            // has to be copied to where the caller wants it.
            if (dst != NO_REGISTER && dst != v) emit(Op::Move, dst, v);
        };
        if (target.kind == ExprKind::Ident) {
            Ref ref = resolve(target.text, target.line, target.col);
            refuseConst(ref, target.text, e.line, e.col);
            switch (ref.kind) {
                case RefKind::Local: {
                    std::uint32_t reg = locals_[ref.local].reg;
                    if (!compound && !locals_[ref.local].initialized) {
                        // A store before the declaration ran fails, but after the value ran.
                        std::uint32_t t = allocRegister();
                        compileInto(value, t, true);
                        line_ = e.line;
                        guardLocal(ref.local);
                        emit(Op::Move, reg, t);
                        if (dst != NO_REGISTER) emit(Op::Move, dst, reg);
                        return;
                    }
                    guardLocal(ref.local);
                    if (!compound) {
                        // The value is computed straight into the variable. Passing false makes
                        // compileInto take care when the value mentions the variable itself.
                        compileInto(value, reg, false);
                    } else {
                        std::uint32_t old = reg;
                        // The right side may store into the variable. With x at 1, x += (x = 3)
                        // has to give 4, so the 1 is put aside before the inner assignment runs.
                        if (hasEffects(value)) {
                            old = allocRegister();
                            emit(Op::Move, old, reg);
                        }
                        std::uint32_t r = operand(value, false);
                        line_ = e.line;
                        // Without such effects old is reg itself, and an Add whose target is its
                        // left operand can grow a text in place.
                        emit(op, reg, old, r);
                    }
                    if (dst != NO_REGISTER) emit(Op::Move, dst, reg);
                    return;
                }
                case RefKind::Global: {
                    if (ref.builtin) {
                        // The right side is not compiled at all, because the run stops here.
                        failBuiltinAssign(target.text);
                        if (dst != NO_REGISTER) emit(Op::LoadUndef, dst);
                        return;
                    }
                    if (compileGlobalAppend(e, target.text, ref.slot, dst)) return;
                    std::uint32_t t = dst != NO_REGISTER ? dst : allocRegister();
                    if (!compound) {
                        // The value is complete before SetGlobal runs, so if evaluating it fails,
                        // the global keeps its old value.
                        compileInto(value, t, true);
                    } else {
                        // The old value is fetched before the right side runs, so a call in the
                        // right side that changes the global does not alter what is added to.
                        emit(Op::GetGlobal, t, ref.slot, name(target.text));
                        std::uint32_t r = operand(value, false);
                        line_ = e.line;
                        emit(op, t, t, r);
                    }
                    line_ = e.line;
                    emit(Op::SetGlobal, ref.slot, t, name(target.text));
                    return;
                }
                case RefKind::Unresolved: {
                    // The value runs first, as it would before any store.
                    std::uint32_t t = dst != NO_REGISTER ? dst : allocRegister();
                    compileInto(value, t, true);
                    line_ = e.line;
                    failUnresolved(target.text);
                    return;
                }
                // A value word such as true goes on to the error at the end of the method.
                case RefKind::Word:
                    break;
            }
        } else if (target.kind == ExprKind::Member) {
            std::uint32_t o = operand(*target.a, hasEffects(value));
            storeElement(Op::GetMember, Op::SetMember, o, name(target.text), false);
            return;
        } else if (target.kind == ExprKind::Index) {
            refuseConstBase(target);
            if (std::optional<std::uint32_t> slot = globalArrayBase(target, &value)) {
                std::uint32_t i = operand(*target.b, false);
                storeElement(Op::GetGlobalIndex, Op::SetGlobalIndex, *slot, i, true);
                return;
            }
            // The array is evaluated before both the index and the value, so either can disturb
            // it. The index has only the value after it.
            bool later = hasEffects(value) || hasEffects(*target.b);
            std::uint32_t o = operand(*target.a, later);
            std::uint32_t i = operand(*target.b, hasEffects(value));
            storeElement(Op::GetIndex, Op::SetIndex, o, i, true);
            return;
        }
        loadError("invalid assignment target", e.line, e.col);
    }

    // g += x and g = g + x + y ...: added to the global in place, so that a global text grows
    // in place. The parts are evaluated first, which is the same only when they have no
    // effects and do not read g (no calls, no mention of it).
    bool compileGlobalAppend(const Expr& e, const std::string& name, std::uint32_t slot,
                             std::uint32_t dst) {
        std::vector<const Expr*> parts;
        if (e.op == Operator::AddAssign) {
            parts.push_back(e.b.get());
        } else if (e.op == Operator::Assign) {
            std::vector<const Expr*> chain = leftChain(*e.b, ExprKind::Binary);
            // The global has to be the leftmost operand: g = g + x qualifies, g = x + g does not,
            // as a text would then have to grow at its front.
            if (chain.empty() || chain.back()->a->kind != ExprKind::Ident ||
                chain.back()->a->text != name) {
                return false;
            }
            // Goes from the innermost operator outward, so g = g + x + y appends x and then y. By
            // contrast g += x + y has the single part x + y, which is added up before it is
            // appended.
            for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
                if ((*link)->op != Operator::Add) return false;
                parts.push_back((*link)->b.get());
            }
        } else {
            return false;
        }
        for (const Expr* part : parts) {
            // All parts are tested before anything is emitted, so on false the caller can still
            // compile the assignment the general way.
            if (mayChangeGlobals(*part) || mentions(*part, name)) return false;
        }
        for (const Expr* part : parts) {
            std::uint32_t mark = nextReg_;
            std::uint32_t r = operand(*part, false);
            line_ = e.line;
            emit(Op::AddGlobal, slot, r, this->name(name));
            nextReg_ = mark;
        }
        // The value of the assignment is the finished global, read back only when somebody wants
        // it.
        if (dst != NO_REGISTER) emit(Op::GetGlobal, dst, slot, this->name(name));
        return true;
    }

    // An element of a const array cannot change either.
    void refuseConstBase(const Expr& index) {
        // Goes down through all indexes: for m[1][2] the name that counts is m. A base that is no
        // plain name, such as a member, has no const to check.
        const Expr* base = &index;
        while (base->kind == ExprKind::Index) base = &stripAddressOf(*base->a);
        if (base->kind != ExprKind::Ident) return;
        Ref ref = resolve(base->text, base->line, base->col);
        refuseConst(ref, base->text, index.line, index.col);
    }

    void compileIncrement(const Expr& e, std::uint32_t dst) {
        const Expr& target = stripAddressOf(*e.a);
        // The -1 is kept as the unsigned pattern 0xffffffff, which AddImm reads as a signed number
        // again.
        auto delta = static_cast<std::uint32_t>(e.op == Operator::Increment ? 1 : -1);
        if (target.kind == ExprKind::Index) {
            refuseConstBase(target);
            std::uint32_t o = operand(*target.a, false);
            std::uint32_t i = operand(*target.b, false);
            std::uint32_t old = allocRegister();
            std::uint32_t now = allocRegister();
            line_ = e.line;
            emit(Op::GetIndex, old, o, i);
            // The old value is made a number first, so a postfix increment yields a number even
            // when the element held something else.
            emit(Op::ToNumber, old, old);
            emit(Op::AddImm, now, old, delta);
            emit(Op::SetIndex, o, i, now);
            if (dst != NO_REGISTER) emit(Op::Move, dst, e.prefix ? now : old);
            return;
        }
        if (target.kind == ExprKind::Ident) {
            Ref ref = resolve(target.text, target.line, target.col);
            refuseConst(ref, target.text, e.line, e.col);
            if (ref.kind == RefKind::Local) {
                std::uint32_t reg = locals_[ref.local].reg;
                guardLocal(ref.local);
                // With no value wanted, one instruction does, since AddImm converts to a number by
                // itself.
                if (dst == NO_REGISTER) {
                    emit(Op::AddImm, reg, reg, delta);
                } else if (e.prefix) {
                    emit(Op::AddImm, reg, reg, delta);
                    emit(Op::Move, dst, reg);
                } else {
                    // dst takes the old value as a number and the variable is computed from it.
                    // This needs dst to be another register than the variable's, which compileInto
                    // ensures by using a temporary.
                    emit(Op::ToNumber, dst, reg);
                    emit(Op::AddImm, reg, dst, delta);
                }
                return;
            }
            if (ref.kind == RefKind::Global) {
                if (ref.builtin) {
                    failBuiltinAssign(target.text);
                    if (dst != NO_REGISTER) emit(Op::LoadUndef, dst);
                    return;
                }
                std::uint32_t old = allocRegister();
                std::uint32_t now = allocRegister();
                emit(Op::GetGlobal, old, ref.slot, name(target.text));
                emit(Op::ToNumber, old, old);
                emit(Op::AddImm, now, old, delta);
                emit(Op::SetGlobal, ref.slot, now, name(target.text));
                // A prefix form yields the new value, a postfix form the old one.
                if (dst != NO_REGISTER) emit(Op::Move, dst, e.prefix ? now : old);
                return;
            }
            if (ref.kind == RefKind::Unresolved) {
                failUnresolved(target.text);
                if (dst != NO_REGISTER) emit(Op::LoadUndef, dst);
                return;
            }
        } else if (target.kind == ExprKind::Member) {
            std::uint32_t o = operand(*target.a, false);
            std::uint32_t n = name(target.text);
            std::uint32_t old = allocRegister();
            std::uint32_t now = allocRegister();
            emit(Op::GetMember, old, o, n);
            emit(Op::ToNumber, old, old);
            emit(Op::AddImm, now, old, delta);
            emit(Op::SetMember, o, n, now);
            if (dst != NO_REGISTER) emit(Op::Move, dst, e.prefix ? now : old);
            return;
        }
        // Value words, literals, calls and other expressions with no place to store into end up
        // here.
        loadError("invalid target for '" + std::string(operatorText(e.op)) + "'", e.line, e.col);
    }

    ProgramContext& ctx_;
    FunctionProto& proto_;
    // The locals of all open scopes, outermost first. The innermost scope is the tail that starts
    // at the last entry of scopeStarts_.
    std::vector<Local> locals_;
    // Indices into locals_ of each name, innermost last, so a look-up costs no scan.
    std::unordered_map<std::string, std::vector<std::size_t>> byName_;
    std::vector<std::size_t> scopeStarts_;
    // The loops and switches around the current statement, innermost last.
    std::vector<Breakable> breakables_;
    std::unordered_set<std::string> declaredAnywhere_;
    // Finds a text in proto_.names, as constIndex_ finds a constant by its key, so repeated uses
    // share one entry.
    std::unordered_map<std::string, std::uint32_t> nameIndex_;
    std::unordered_map<std::string, std::uint32_t> constIndex_;
    // The next free register. maxReg_ is the most that were ever in use at once and becomes
    // constBase.
    std::uint32_t nextReg_ = 0;
    std::uint32_t maxReg_ = 0;
    // The longest argument list written past the frame by any call in this function.
    std::uint32_t maxOutgoing_ = 0;
    // The sketch line that emit records for the next instruction.
    int line_ = 0;
};

// Stands in for a setup or loop the sketch does not define. The single instruction has no
// operands, so it needs none of the rewriting that finish does, and the frame has no registers.
std::unique_ptr<FunctionProto> emptyEntry(const std::string& name) {
    auto proto = std::make_unique<FunctionProto>();
    proto->name = name;
    proto->isEntry = true;
    proto->code.push_back({Op::ReturnUndef, 0, 0, 0});
    proto->lines.push_back(0);
    proto->frameSize = proto->stackNeed = 0;
    return proto;
}

}  // namespace

// The steps build on each other: slots for built-ins, free names, top-level declarations and
// functions have to exist before any body is compiled, because resolve looks names up at once. The
// tree is read only during this call; the compiled program keeps names and values of its own.
std::shared_ptr<CompiledProgram> compileProgram(const SketchProgram& program,
                                                const SketchApi& api) {
    auto compiled = std::make_shared<CompiledProgram>();
    compiled->stubNotice = api.stubNotice;
    ProgramContext ctx;
    ctx.program = compiled.get();

    // A prototype only announces a function defined further on.
    std::unordered_set<std::string> defined;
    for (const SketchFunction& fn : program.functions) defined.insert(fn.name);
    std::vector<const Stmt*> topLevel;
    for (const StmtPtr& s : program.topLevel) {
        // Only a prototype whose function is defined is dropped. One without a definition stays
        // and is treated like any other top-level declaration.
        if (!(s->prototype && defined.count(s->name))) topLevel.push_back(s.get());
    }
    std::unordered_set<std::string> sketchNames = defined;
    for (const Stmt* s : topLevel) sketchNames.insert(s->name);

    // A library built-in that the sketch defines for itself gives way to the sketch's own.
    std::vector<std::string> builtinNames;
    for (const auto& [name, value] : api.builtins) {
        // A built-in not listed as overridable stays, and a variable or function of the same name
        // is refused further down.
        if (api.overridable.count(name) && sketchNames.count(name)) continue;
        ctx.addGlobal(name, value, true);
        builtinNames.push_back(name);
    }

    // Known names: built-ins, functions, top-level declarations, the value words.
    std::unordered_set<std::string> known(builtinNames.begin(), builtinNames.end());
    for (const SketchFunction& fn : program.functions) known.insert(fn.name);
    for (const Stmt* s : topLevel) known.insert(s->name);
    for (std::string_view w : VALUE_WORDS) known.insert(std::string(w));

    // Free names become globals holding stubs.
    std::vector<std::string> freeNames;
    std::unordered_set<std::string> seen;
    // Collects each free name once, in the order of first use, which is also the order of their
    // slots. declared is null for the top level, which has no locals.
    auto addFree = [&](const std::vector<const Expr*>& used,
                       const std::unordered_set<std::string>* declared) {
        for (const Expr* e : used) {
            checkName(e->text, e->line, e->col);
            if (known.count(e->text) || (declared && declared->count(e->text))) continue;
            if (seen.insert(e->text).second) freeNames.push_back(e->text);
        }
    };
    for (const Stmt* s : topLevel) {
        std::vector<const Expr*> used;
        usedNames(*s, used);
        addFree(used, nullptr);
    }
    for (const SketchFunction& fn : program.functions) {
        // A name declared in any block of the function counts for the whole of it. A use outside
        // that block therefore gets no stub here and can end as a Fail instruction.
        std::unordered_set<std::string> declared(fn.params.begin(), fn.params.end());
        declaredNames(*fn.body, declared);
        std::vector<const Expr*> used;
        usedNames(*fn.body, used);
        addFree(used, &declared);
    }
    for (const std::string& name : freeNames) {
        ctx.addGlobal(name, makeStub("", name, api.stubNotice), false);
    }

    // Top-level variables and objects.
    std::unordered_map<std::string, const Stmt*> topDecls;
    for (const Stmt* s : topLevel) {
        checkDeclaredName(s->name, s->line, s->col);
        if (ctx.isBuiltin(s->name)) {
            if (s->kind == StmtKind::VarDecl) {
                loadError("'" + s->name + "' is a built-in name and cannot be declared again",
                          s->line, s->col);
            }
            // Declaring a built-in as an object is allowed and changes nothing, so it gets no slot
            // of its own.
            continue;
        }
        // emplace keeps the first declaration, so the message can name its line.
        auto [it, fresh] = topDecls.emplace(s->name, s);
        if (!fresh) {
            loadError(
                "'" + s->name + "' is already declared on line " + std::to_string(it->second->line),
                s->line, s->col);
        }
        // The slot stays uninitialised until the declaration's DefGlobal runs, so reading it
        // earlier, for example from the initial value of a variable above it, fails.
        ctx.addGlobal(s->name, SketchValue::uninitialized(), false);
        GlobalInfo& info = ctx.globals.at(s->name);
        info.isConst = s->isConst;
        info.type = s->type;
        info.isArray = s->isArray;
    }

    // Functions: the last definition of a name is the one used.
    std::unordered_map<std::string, const SketchFunction*> lastDefinition;
    for (const SketchFunction& fn : program.functions) {
        checkDeclaredName(fn.name, fn.line, fn.col);
        if (ctx.isBuiltin(fn.name)) {
            loadError("'" + fn.name + "' is a built-in name and cannot be defined again", fn.line,
                      fn.col);
        }
        auto top = topDecls.find(fn.name);
        if (top != topDecls.end()) {
            const Stmt* other = top->second;
            // The two may stand in either order; the message names the smaller line first and the
            // error is placed at the later one.
            int first = std::min(other->line, fn.line);
            int second = std::max(other->line, fn.line);
            bool prototype = other->kind == StmtKind::ObjectDecl;
            loadError("'" + fn.name + "' is declared twice (lines " + std::to_string(first) +
                          " and " + std::to_string(second) + ")" +
                          (prototype ? " — remove the function prototype" : ""),
                      second);
        }
        // Later definitions overwrite earlier ones, which leaves the last.
        lastDefinition[fn.name] = &fn;
    }
    // The value that the names setup and loop have inside the sketch. Calling them from sketch
    // code runs this and gives undefined; their compiled bodies are reachable only as the
    // program's entries.
    auto noEntryCall =
        FunctionCell::native("entry", [](std::span<const SketchValue>) { return SketchValue(); });
    std::unordered_map<std::string, std::uint32_t> functionSlots;
    // All functions get their slots before the first body is compiled, so a body can call a
    // function defined further down. The slots hold undefined until the loop below fills them.
    for (const SketchFunction& fn : program.functions) {
        if (fn.name == "setup" || fn.name == "loop") {
            ctx.addGlobal(fn.name, noEntryCall, false);
        } else if (!functionSlots.count(fn.name)) {
            functionSlots[fn.name] = ctx.addGlobal(fn.name, SketchValue(), false);
        }
    }

    for (const SketchFunction& fn : program.functions) {
        auto proto = std::make_unique<FunctionProto>();
        proto->name = fn.name;
        proto->isEntry = fn.name == "setup" || fn.name == "loop";
        FunctionCompiler(ctx, *proto).compileFunction(fn);
        // An earlier definition of the same name is compiled too, so mistakes in it are still
        // reported, and only then dropped. The static locals it declared stay registered and are
        // set up at load.
        if (lastDefinition[fn.name] != &fn) continue;
        if (fn.name == "setup") {
            compiled->setup = std::move(proto);
        } else if (fn.name == "loop") {
            compiled->loop = std::move(proto);
        } else {
            // The raw pointer stays good after the move below, because moving a unique_ptr leaves
            // the function where it is, even when the vector grows.
            compiled->initialGlobals[functionSlots[fn.name]] =
                FunctionCell::sketch(proto.get(), fn.name);
            compiled->functions.push_back(std::move(proto));
        }
    }
    if (!compiled->setup) compiled->setup = emptyEntry("setup");
    if (!compiled->loop) compiled->loop = emptyEntry("loop");

    // Compiled last, when ctx.statics holds the static locals of every function; compiled earlier,
    // it would leave them uninitialised.
    compiled->init = std::make_unique<FunctionProto>();
    compiled->init->name = "<globals>";
    FunctionCompiler(ctx, *compiled->init).compileTopLevel(topLevel);
    return compiled;
}

}  // namespace voltaro
