/*
 * Runs compiled functions on a register machine, one slice at a time. Starting builds an EntryRun
 * with its own register stack and call frames; resuming it executes instructions until the entry
 * function returns, something fails, a delay pauses it or the step limit ends the slice. The
 * registers of nested calls share one stack, each callee's window beginning where its caller's
 * ends, while globals and the step guard belong to the sketch. Instructions carry the address of
 * their handler, so threadProgram must fill those in before a program runs. Sketch errors are
 * thrown by the helpers and turned into a failed outcome by the execution loop.
 */
#include "runtime/vm.h"

#include <cmath>
#include <functional>
#include <new>

#include "runtime/bytecode.h"
#include "runtime/number_format.h"
#include "runtime/text_methods.h"

// Computed goto is a GNU extension; it makes each opcode its own indirect branch.
#pragma GCC diagnostic ignored "-Wpedantic"

namespace voltaro {

// Holds no state of its own: what must survive between slices is kept in the EntryRun or in the
// sketch it points to.
class Vm {
  public:
    // Sets up frame 0 by hand, as the call sequence in execute does for deeper frames. proto is
    // dereferenced at once, so it must not be null, and the sketch is kept by pointer, so it must
    // outlive the run.
    static EntryRun start(LoadedSketch& sketch, const FunctionProto* proto) {
        EntryRun run;
        run.sketch_ = &sketch;
        // At least 64 slots, so short call chains need no growth: a stackNeed of 10 gives 64, one
        // of 200 gives 200.
        run.stack_.resize(std::max<std::size_t>(proto->stackNeed, 64));
        // Constants sit in the frame's registers from constBase on, so an instruction reads them
        // like any other operand.
        for (std::size_t k = 0; k < proto->constants.size(); ++k) {
            run.stack_[proto->constBase + k] = proto->constants[k];
        }
        // Room for the entry and 15 nested calls; the call sequence grows it when that is used up.
        growFrames(run, 16);
        run.frames_[0].proto = proto;
        run.top_ = 0;
        return run;
    }

    static SliceOutcome resume(EntryRun& run);

  private:
    // Each frame's depth equals its index, which lets a frame pointer give its own position. The
    // resize may move the frames, so a caller holding pointers into them must fetch them again.
    static void growFrames(EntryRun& run, std::size_t size) {
        std::size_t old = run.frames_.size();
        run.frames_.resize(size);
        for (std::size_t d = old; d < size; ++d)
            run.frames_[d].depth = static_cast<std::uint32_t>(d);
    }
    // Makes the outcome permanent: resume hands it back on later calls. The stack and frames are
    // emptied here, so pointers into them are dead afterwards and callers must return straight
    // away.
    static SliceOutcome end(EntryRun& run, SliceOutcome outcome) {
        run.done_ = true;
        run.end_ = outcome;
        run.stack_.clear();
        run.stack_.shrink_to_fit();
        run.frames_.clear();
        return outcome;
    }
    // With threading set, only gives that program's instructions their handlers.
    static SliceOutcome execute(EntryRun& run, CompiledProgram* threading = nullptr);
    // execute is private, and threadProgram has to reach its threading mode.
    friend void threadProgram(CompiledProgram& program);
};

namespace {

// The exception is caught at the bottom of execute, which puts the line number in front of the
// message.
[[noreturn]] void fail(const std::string& message) {
    throw SketchRuntimeError(message);
}

// The article is part of the name, so that it fits into a sentence such as "cannot index a
// number".
std::string kindName(const SketchValue& v) {
    switch (v.kind()) {
        case ValueKind::Undefined:
            return "undefined";
        case ValueKind::Null:
            return "null";
        case ValueKind::Boolean:
            return "a boolean";
        case ValueKind::Number:
            return "a number";
        case ValueKind::Text:
            return "a text";
        case ValueKind::Function:
            return "a function";
        case ValueKind::Array:
            return "an array";
        default:
            return "an object";
    }
}

// Out of line so that the dispatch loop holds no named values across its jumps.
void callNative(const SketchValue& callee, SketchValue* args, std::uint32_t count,
                SketchValue& result) {
    SketchValue keep = callee;  // the call may replace the callee's register
    // The result waits in a local because callee and result are often the same register, and the
    // arguments must still be intact while the function runs. If it throws a standard exception
    // the clearing below is skipped, and end() drops the whole stack instead.
    SketchValue r = keep.asFunction()->nativeFn()(std::span<const SketchValue>(args, count));
    // The arguments were temporaries: let go of what they hold.
    for (std::uint32_t i = 0; i < count; ++i) args[i].clear();
    result = std::move(r);
}

// self.method(args) for a text self: the result replaces self, the arguments are let go of.
void callTextMethodIn(std::uint32_t method, SketchValue& self, SketchValue* args,
                      std::uint32_t count) {
    // self's characters are only viewed, not copied, so self must stay unchanged until the method
    // has returned.
    SketchValue r = callTextMethod(static_cast<int>(method), self.asText(),
                                   std::span<const SketchValue>(args, count));
    for (std::uint32_t i = 0; i < count; ++i) args[i].clear();
    self = std::move(r);
}

// Lets go of what a returning frame's registers hold (not its constants, which stay loaded
// for the next call at its depth), so that nothing dead stays reachable.
inline void releaseFrame(SketchValue* registers, std::uint32_t count) {
    // The kinds are combined with OR, so a single bit test below answers for the whole frame.
    auto kind = [&](std::uint32_t i) { return static_cast<std::uint8_t>(registers[i].kind()); };
    std::uint8_t kinds = 0;
    // Most frames are small and hold only numbers: their kinds are looked at without a loop.
    switch (count) {
        // Enters at the count and falls through to 0: a count of 3 looks at registers 2, 1 and 0.
        case 4:
            kinds = kind(3);
            [[fallthrough]];
        case 3:
            kinds |= kind(2);
            [[fallthrough]];
        case 2:
            kinds |= kind(1);
            [[fallthrough]];
        case 1:
            kinds |= kind(0);
            [[fallthrough]];
        case 0:
            break;
        default:
            for (std::uint32_t i = 0; i < count; ++i) kinds |= kind(i);
    }
    // Only kinds with this bit need letting go of. A frame without any is left as it is, so old
    // plain values may remain in its slots until they are overwritten.
    if (__builtin_expect(kinds & COUNTED_KIND_BIT, 0)) {
        for (std::uint32_t i = 0; i < count; ++i) registers[i].clear();
    }
}

// An index as C reads it: a whole number, truncated; anything else cannot name an element.
std::size_t elementIndex(const SketchValue& index, std::size_t size) {
    // Non-numbers are converted first, and whatever then fails the range test below is reported as
    // out of bounds.
    double d = index.isNumber() ? index.asNumber() : toNumber(index);
    double whole = std::trunc(d);
    // Written as a negated condition so that NaN, for which both comparisons are false, is
    // rejected too. With size 3, 2.9 becomes 2 and -0.5 becomes 0, while 3 and -1 fail.
    if (!(whole >= 0 && whole < static_cast<double>(size))) {
        fail("array index " + formatNumber(d) + " is out of bounds (size " + std::to_string(size) +
             ")");
    }
    return static_cast<std::size_t>(whole);
}

// out may be the very register that holds base, so the element is taken in full before out is
// written.
void getIndex(const SketchValue& base, const SketchValue& index, SketchValue& out) {
    if (base.isArray()) {
        const std::vector<SketchValue>& items = base.asArray()->items;
        SketchValue v = items[elementIndex(index, items.size())];
        out = std::move(v);
        return;
    }
    if (base.isText()) {
        // A text's characters, as a char array's: its end reads as the empty text.
        std::u16string_view text = base.asText();
        // One more than the length is allowed, for the end. For "ab", 0 and 1 give the characters,
        // 2 gives the empty text and 3 fails.
        std::size_t i = elementIndex(index, text.size() + 1);
        out = i == text.size() ? SketchValue::text(std::u16string_view())
                               : SketchValue::text(text.substr(i, 1));
        return;
    }
    fail("cannot index " + kindName(base) + " — only arrays and texts have elements");
}

// The slow path of both indexed stores. All checks, the bounds included, come before the store, so
// a failing assignment leaves the array unchanged.
void setIndex(const SketchValue& base, const SketchValue& index, const SketchValue& value) {
    if (!base.isArray()) {
        if (base.isText()) fail("cannot change a character of a text — build a new text instead");
        fail("cannot index " + kindName(base) + " — only arrays and texts have elements");
    }
    // Nested arrays come from newArray alone; because of this check an assignment cannot make an
    // array directly contain itself.
    if (value.isArray()) fail("an array element cannot hold an array");
    SketchValue keep = base;  // the store may release the last other holder
    std::vector<SketchValue>& items = keep.asArray()->items;
    items[elementIndex(index, items.size())] = value;
}

// Arrays of the sizes dims[0] x dims[1] ..., every innermost element fill.
SketchValue newArray(const SketchValue* dims, std::uint32_t count, const SketchValue& fill,
                     std::uint32_t elementBytes) {
    // Running product of the sizes, tested against the limit after each factor, so it cannot grow
    // far past the limit before it is noticed. 3 x 4 counts as 12.
    std::size_t total = 1;
    std::vector<std::size_t> sizes;
    for (std::uint32_t k = 0; k < count; ++k) {
        double d = toNumber(dims[k]);
        // Negated so that NaN fails as well. 2.5 and -1 are refused rather than rounded, unlike an
        // index, which is truncated.
        if (!(d >= 0 && d == std::trunc(d) && d <= static_cast<double>(MAX_ARRAY_LENGTH))) {
            fail("an array size must be a whole number from 0 to " +
                 std::to_string(MAX_ARRAY_LENGTH) + ", not " + formatNumber(d));
        }
        sizes.push_back(static_cast<std::size_t>(d));
        // A size of 0 counts as 1 here, so it does not hide the other sizes from the limit: 0 x 5
        // counts as 5.
        total *= std::max<std::size_t>(sizes.back(), 1);
        if (total > MAX_ARRAY_LENGTH)
            fail("Array too large — at most " + std::to_string(MAX_ARRAY_LENGTH) + " elements.");
    }
    // Builds one level and reports its size in bytes, which the level above records as the size of
    // its elements. For 3 x 4 with 2-byte elements, each row reports 8, so the outer array gets
    // elementBytes 8 and reports 24. There must be at least one dimension, or the recursion has no
    // last level to stop at.
    std::function<SketchValue(std::size_t, std::uint32_t&)> build = [&](std::size_t level,
                                                                        std::uint32_t& bytes) {
        // The last level holds the elements themselves, each starting as a copy of fill.
        if (level + 1 == sizes.size()) {
            bytes = elementBytes * static_cast<std::uint32_t>(sizes[level]);
            return SketchValue::array(new ArrayCell(sizes[level], fill, elementBytes));
        }
        std::uint32_t inner = 0;
        // Made with undefined elements and no element size; both are filled in once the rows have
        // been built.
        auto* cell = new ArrayCell(sizes[level], SketchValue(), 0);
        SketchValue result = SketchValue::array(cell);
        // Each pass writes the same value to inner, since the rows of one level all have the same
        // shape.
        for (SketchValue& item : cell->items) item = build(level + 1, inner);
        // With no rows there was nothing to measure, so the innermost element size is used.
        if (sizes[level] == 0) inner = elementBytes;
        cell->elementBytes = inner;
        bytes = inner * static_cast<std::uint32_t>(sizes[level]);
        return result;
    };
    // The outermost byte count is not needed by the caller, but build has to write it somewhere.
    std::uint32_t bytes = 0;
    return build(0, bytes);
}

// Stores one value of an initializer list. base is taken to be an array without a check, and index
// is a plain number from the instruction, so only the upper bound can fail: for an array of 2,
// index 2 is one too many.
void initIndex(const SketchValue& base, std::uint32_t index, const SketchValue& value) {
    std::vector<SketchValue>& items = base.asArray()->items;
    if (index >= items.size()) {
        fail("too many initial values for an array of " + std::to_string(items.size()));
    }
    items[index] = value;
}

// Follows C's sizeof: 10 elements of 4 bytes give 40, the text "abc" gives 4 with its end, a
// boolean 1. Numbers and the remaining kinds count as 4.
double sizeOf(const SketchValue& v) {
    switch (v.kind()) {
        case ValueKind::Array:
            return static_cast<double>(v.asArray()->items.size()) * v.asArray()->elementBytes;
        case ValueKind::Text:
            return static_cast<double>(v.asText().size()) + 1;  // as a char array, with its end
        case ValueKind::Boolean:
            return 1;
        default:
            return 4;
    }
}

// The companion of sizeOf for one element, so dividing the two gives a count: 40 / 4 is 10
// elements. For a text, that count includes its end.
double elementSize(const SketchValue& v) {
    if (v.isArray()) return v.asArray()->elementBytes;
    if (v.isText()) return 1;
    fail("sizeof of an element of " + kindName(v) + " — only arrays and texts have elements");
}

}  // namespace

SliceOutcome Vm::resume(EntryRun& run) {
    if (!run.sketch_) return SliceOutcome::failed("The sketch run was never started.");
    // Must come before execute, because end() has already emptied the stack and frames of a
    // finished run.
    if (run.done_) return run.end_;
    return execute(run);
}

// Without the first two, g++ merges the identical tails of the opcodes into one shared
// indirect jump, and the branch predictor loses the per-opcode history that computed goto
// gives. Aligned labels keep each handler's hot path in as few fetch blocks as it needs,
// whatever the handlers before it weigh (measured: the arithmetic loops gain most).
__attribute__((optimize("no-crossjumping", "no-gcse", "align-labels=16"))) SliceOutcome Vm::execute(
    EntryRun& run, CompiledProgram* threading) {
    // Indexed by opcode, so it is built from the same list in the same order. Label addresses can
    // be taken only inside the function that owns the labels, which is why threading is done here
    // as well.
    static void* const LABELS[] = {
#define VOLTARO_OP_LABEL(name, a, b, c) &&L_##name,
        VOLTARO_OPCODES(VOLTARO_OP_LABEL)
#undef VOLTARO_OP_LABEL
    };
    static_assert(sizeof LABELS / sizeof LABELS[0] == OP_COUNT);

    // In this mode run is never touched and no instruction is executed.
    if (threading) {
        auto thread = [](FunctionProto& proto) {
            for (Instr& instr : proto.code)
                instr.handler = LABELS[static_cast<std::uint32_t>(instr.op)];
        };
        for (auto& fn : threading->functions) thread(*fn);
        // These three may be absent, unlike the entries of functions, which are dereferenced
        // without a test.
        for (FunctionProto* proto :
             {threading->init.get(), threading->setup.get(), threading->loop.get()}) {
            if (proto) thread(*proto);
        }
        return SliceOutcome::finished();
    }
    LoadedSketch& sketch = *run.sketch_;
    // A raw pointer for speed, so the vector of globals must not be resized while a slice runs.
    SketchValue* G = sketch.globals.data();
    StepGuard& guard = *sketch.guard;
    std::vector<SketchValue>& stack = run.stack_;

    // Frames live in one array: frames_[0] is the entry's, frame the running one. Above it,
    // each slot keeps the function and base of its last occupant: which constants are loaded
    // at that depth (valid below constsValid_).
    CallFrame* frame = run.frames_.data() + run.top_;
    // framesEnd and stackSize are local copies of the vectors' sizes. The call sequence must
    // refresh them, along with frame and R, whenever it grows either vector.
    CallFrame* framesEnd = run.frames_.data() + run.frames_.size();
    std::size_t stackSize = stack.size();
    const FunctionProto* proto = frame->proto;
    // The instruction being executed. One pointer, not a pair, so it stays in a register.
    const Instr* in = run.resumeAt_ ? run.resumeAt_
                      : frame->at   ? frame->at + 1
                                    : proto->code.data();
    // A run goes on at the saved target after a step limit, just past the delay after a pause, or
    // at the first instruction when new. The target serves once: left set, it would override the
    // position saved by a later pause.
    run.resumeAt_ = nullptr;
    // Frames keep their base as a slot index, so the pointer is worked out again here and after
    // anything that may move the stack.
    SketchValue* R = stack.data() + frame->base;
    // Set by the call handlers before they jump to the shared code at call. They are declared out
    // here because labels are jumped to from everywhere.
    const SketchValue* callee = nullptr;
    std::uint32_t argCount = 0;  // of the call being made
    // Starts afresh with each slice, so a run that pauses regularly can make any number of calls
    // in total.
    std::int64_t callsLeft = guard.maxCallsPerSlice;
    TextWorkScope textWork(guard.textWork, guard.maxTextWorkPerSlice);

    if (run.pausedAtDelay_) {
        run.pausedAtDelay_ = false;
        // The delay call evaluates to undefined. Its register was saved as a slot index, not a
        // pointer, so it does not depend on where the stack lies in memory.
        stack[run.resumeRegister_] = SketchValue();
    }

// Steps to the next instruction first, whereas DISPATCH_HERE runs the one in already points at, as
// needed after a jump or on entering a function.
#define DISPATCH() goto*(++in)->handler
#define DISPATCH_HERE() goto * in->handler
// A jump target is a byte offset from the jump itself, so jumping needs no code base.
#define TARGET(offset)                                                 \
    reinterpret_cast<const Instr*>(reinterpret_cast<const char*>(in) + \
                                   static_cast<std::int32_t>(offset))
// The offset is signed, so loops jump back with a negative one. It counts from the instruction in
// points at, so in must not be moved between reading the operand and jumping.
#define JUMP_TO(target)      \
    {                        \
        in = TARGET(target); \
        DISPATCH_HERE();     \
    }
#define NAME(i) proto->names[i]
#define FRAME_INDEX() static_cast<std::size_t>(frame->depth)
// Register operands are byte offsets from R (the compiler scales them), which saves a shift
// on every operand.
#define REG(offset) (*reinterpret_cast<SketchValue*>(reinterpret_cast<char*>(R) + (offset)))

    // in, proto and frame are declared outside the block because the catch clauses need them to
    // find the failing line.
    try {
        DISPATCH_HERE();

    L_Nop:
        DISPATCH();
    L_Move:
        REG(in->a) = REG(in->b);
        DISPATCH();
    L_Take:
        // The source is moved from, so its value must not be relied on afterwards. Move is the one
        // that keeps it.
        REG(in->a) = std::move(REG(in->b));
        DISPATCH();
    L_LoadUndef:
        REG(in->a) = SketchValue();
        DISPATCH();
    L_Clear:
        // Marks a variable whose declaration has not run yet. This state differs from undefined,
        // which is an ordinary value, and Check looks for it.
        REG(in->a) = SketchValue::uninitialized();
        DISPATCH();
    L_Check:
        if (REG(in->a).isUninitialized()) {
            fail("'" + NAME(in->b) + "' is used before its declaration has run");
        }
        DISPATCH();
    L_GetGlobal : {
        const SketchValue& v = G[in->b];
        // Global reads carry their own check, where registers need a separate Check instruction.
        if (__builtin_expect(v.isUninitialized(), 0)) {
            fail("'" + NAME(in->c) + "' is used before its declaration has run");
        }
        REG(in->a) = v;
        DISPATCH();
    }
    L_SetGlobal:
        if (__builtin_expect(G[in->a].isUninitialized(), 0)) {
            fail("'" + NAME(in->c) + "' is assigned before its declaration has run");
        }
        G[in->a] = REG(in->b);
        DISPATCH();
    // The declaration itself: the one global store without a check, since this is what ends the
    // uninitialized state.
    L_DefGlobal:
        G[in->a] = REG(in->b);
        DISPATCH();
    L_MakeStub:
        REG(in->a) = makeStub(NAME(in->b), NAME(in->c), sketch.program->stubNotice);
        DISPATCH();

// The destination may be the same register as an operand. The slow path therefore finishes with
// both operands, held by reference, before anything is written.
#define ARITH(OP, SLOW)                                          \
    {                                                            \
        const SketchValue& x = REG(in->b);                       \
        const SketchValue& y = REG(in->c);                       \
        if (__builtin_expect(x.isNumber() && y.isNumber(), 1)) { \
            REG(in->a).setNumber(x.asNumber() OP y.asNumber());  \
        } else {                                                 \
            double r = SLOW(x, y);                               \
            REG(in->a).setNumber(r);                             \
        }                                                        \
        DISPATCH();                                              \
    }

    L_Add : {
        const SketchValue& x = REG(in->b);
        const SketchValue& y = REG(in->c);
        if (__builtin_expect(x.isNumber() && y.isNumber(), 1)) {
            REG(in->a).setNumber(x.asNumber() + y.asNumber());
        } else if (in->a == in->b) {
            // The destination is the left operand, as in s = s + t, so it is updated in place with
            // no temporary.
            addInPlace(REG(in->a), y);
        } else {
            // The destination may still be the right operand, so the sum is complete before it is
            // stored.
            SketchValue r = add(x, y);
            REG(in->a) = std::move(r);
        }
        DISPATCH();
    }
    // Like Add, but the left operand is given up: it is moved out and extended, which spares a
    // copy when a chain such as a + b + c is built.
    L_AddTemp : {
        const SketchValue& x = REG(in->b);
        const SketchValue& y = REG(in->c);
        if (__builtin_expect(x.isNumber() && y.isNumber(), 1)) {
            REG(in->a).setNumber(x.asNumber() + y.asNumber());
        } else {
            // From here on register b no longer holds its value, so the code must not read it
            // again.
            SketchValue sum = std::move(REG(in->b));
            addInPlace(sum, y);
            REG(in->a) = std::move(sum);
        }
        DISPATCH();
    }
    L_AddGlobal : {
        SketchValue& g = G[in->a];
        const SketchValue& y = REG(in->b);
        // Tested before the addition, because an uninitialized global is not a number and would
        // otherwise reach addInPlace.
        if (__builtin_expect(g.isUninitialized(), 0)) {
            fail("'" + NAME(in->c) + "' is used before its declaration has run");
        }
        if (g.isNumber() && y.isNumber()) {
            g.setNumber(g.asNumber() + y.asNumber());
        } else {
            addInPlace(g, y);
        }
        DISPATCH();
    }
    L_Sub:
        ARITH(-, subtract)
    L_Mul:
        ARITH(*, multiply)
    L_Div:
        ARITH(/, divide)
    L_Mod : {
        const SketchValue& x = REG(in->b);
        const SketchValue& y = REG(in->c);
        // Two numbers skip the conversions; other kinds go through the general helper.
        double r = (x.isNumber() && y.isNumber()) ? numberRemainder(x.asNumber(), y.asNumber())
                                                  : remainder(x, y);
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_Shl : {
        double r = shiftLeft(REG(in->b), REG(in->c));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_Shr : {
        double r = shiftRight(REG(in->b), REG(in->c));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_BitAnd : {
        double r = bitAnd(REG(in->b), REG(in->c));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_BitOr : {
        double r = bitOr(REG(in->b), REG(in->c));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_BitXor : {
        double r = bitXor(REG(in->b), REG(in->c));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    // c holds a signed number in an unsigned field: -1 is stored as 4294967295 and the cast turns
    // it back. The other operand is converted to a number first.
    L_AddImm : {
        const SketchValue& x = REG(in->b);
        double d = x.isNumber() ? x.asNumber() : toNumber(x);
        REG(in->a).setNumber(d + static_cast<std::int32_t>(in->c));
        DISPATCH();
    }

// As with ARITH, r is complete before the destination, which may be an operand, is written.
#define COMPARE(FAST, SLOW)                                                                      \
    {                                                                                            \
        const SketchValue& x = REG(in->b);                                                       \
        const SketchValue& y = REG(in->c);                                                       \
        bool r = (x.isNumber() && y.isNumber()) ? (x.asNumber() FAST y.asNumber()) : SLOW(x, y); \
        REG(in->a).setBoolean(r);                                                                \
        DISPATCH();                                                                              \
    }

    L_Eq:
        COMPARE(==, looseEquals)
    L_Ne : {
        const SketchValue& x = REG(in->b);
        const SketchValue& y = REG(in->c);
        // There is no helper for inequality, so the slow path negates looseEquals. Both ways, a
        // NaN number differs from itself on the fast path.
        bool r = (x.isNumber() && y.isNumber()) ? x.asNumber() != y.asNumber() : !looseEquals(x, y);
        REG(in->a).setBoolean(r);
        DISPATCH();
    }
    L_Lt:
        COMPARE(<, lessThan)
    L_Le:
        COMPARE(<=, lessOrEqual)
    L_Gt:
        COMPARE(>, greaterThan)
    L_Ge:
        COMPARE(>=, greaterOrEqual)
    L_Not : {
        bool r = !toBoolean(REG(in->b));
        REG(in->a).setBoolean(r);
        DISPATCH();
    }
    L_BitNot : {
        // Works on the 32-bit integer value: 5 gives -6.
        double r = ~toInt32(REG(in->b));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_NewArray : {
        // c packs two values: the low 8 bits hold the number of dimensions, the rest the element
        // size in bytes. 0x402 means 2 dimensions of 4-byte elements.
        std::uint32_t count = in->c & 0xff;
        // The sizes lie in consecutive registers from b on, and the fill value directly after the
        // last one.
        const SketchValue* dims = &REG(in->b);
        // In a block of its own: clang refuses a computed goto out of a value's scope.
        {
            SketchValue made = newArray(dims, count, dims[count], in->c >> 8);
            REG(in->a) = std::move(made);
        }
        DISPATCH();
    }
    L_GetIndex : {
        const SketchValue& base = REG(in->b);
        const SketchValue& index = REG(in->c);
        // Numbers in a number array: the common case, with nothing to count.
        if (__builtin_expect(base.isArray() && index.isNumber(), 1)) {
            const std::vector<SketchValue>& items = base.asArray()->items;
            double d = index.asNumber();
            // The cast truncates, so 1.7 reads element 1. NaN, negative and too large indexes fall
            // through to getIndex, which still accepts -0.5 as 0 and reports the others.
            if (d >= 0 && d < static_cast<double>(items.size())) {
                // Copied out first: the destination may be the array's only holder.
                {
                    SketchValue v = items[static_cast<std::size_t>(d)];
                    REG(in->a) = std::move(v);
                }
                DISPATCH();
            }
        }
        // Texts, converted indexes and all errors end up here.
        getIndex(base, index, REG(in->a));
        DISPATCH();
    }
    L_SetIndex : {
        const SketchValue& base = REG(in->a);
        const SketchValue& index = REG(in->b);
        const SketchValue& value = REG(in->c);
        // A number needs no check for nested arrays and releases nothing but the old element, so
        // it is stored directly. Other values go through setIndex.
        if (__builtin_expect(base.isArray() && index.isNumber() && value.isNumber(), 1)) {
            std::vector<SketchValue>& items = base.asArray()->items;
            double d = index.asNumber();
            if (d >= 0 && d < static_cast<double>(items.size())) {
                items[static_cast<std::size_t>(d)].setNumber(value.asNumber());
                DISPATCH();
            }
        }
        setIndex(base, index, value);
        DISPATCH();
    }
    L_GetGlobalIndex : {
        const SketchValue& base = G[in->b];
        const SketchValue& index = REG(in->c);
        if (__builtin_expect(base.isArray() && index.isNumber(), 1)) {
            const std::vector<SketchValue>& items = base.asArray()->items;
            double d = index.asNumber();
            if (d >= 0 && d < static_cast<double>(items.size())) {
                // Needs no copy in between, unlike GetIndex: the global holds the array, so
                // overwriting the register cannot release it.
                REG(in->a) = items[static_cast<std::size_t>(d)];
                DISPATCH();
            }
        }
        // Left until after the fast path, which an uninitialized global cannot enter since it is
        // not an array.
        if (__builtin_expect(base.isUninitialized(), 0)) {
            // c is a register here, not a name, so the message takes the name from the table of
            // globals, which has the same indexes as G.
            fail("'" + sketch.program->globalNames[in->b] +
                 "' is used before its declaration has run");
        }
        getIndex(base, index, REG(in->a));
        DISPATCH();
    }
    L_SetGlobalIndex : {
        const SketchValue& base = G[in->a];
        const SketchValue& index = REG(in->b);
        const SketchValue& value = REG(in->c);
        if (__builtin_expect(base.isArray() && index.isNumber() && value.isNumber(), 1)) {
            std::vector<SketchValue>& items = base.asArray()->items;
            double d = index.asNumber();
            if (d >= 0 && d < static_cast<double>(items.size())) {
                items[static_cast<std::size_t>(d)].setNumber(value.asNumber());
                DISPATCH();
            }
        }
        // Must come before setIndex, which would report the wrong problem for a global that has
        // not been declared yet.
        if (__builtin_expect(base.isUninitialized(), 0)) {
            fail("'" + sketch.program->globalNames[in->a] +
                 "' is used before its declaration has run");
        }
        setIndex(base, index, value);
        DISPATCH();
    }
    L_InitIndex:
        // b is the position itself, not a register.
        initIndex(REG(in->a), in->b, REG(in->c));
        DISPATCH();
    L_SizeOf : {
        double r = sizeOf(REG(in->b));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_ElementSize : {
        double r = elementSize(REG(in->b));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_Neg : {
        double r = -toNumber(REG(in->b));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_ToNumber : {
        double r = toNumber(REG(in->b));
        REG(in->a).setNumber(r);
        DISPATCH();
    }
    L_Jump:
        // In jumps, a is the byte offset of the target; the operands to test are in b and c.
        JUMP_TO(in->a);
    L_JumpIfTrue:
        if (toBoolean(REG(in->b))) JUMP_TO(in->a);
        DISPATCH();
    L_JumpIfNotText:
        if (!REG(in->b).isText()) JUMP_TO(in->a);
        DISPATCH();
    L_JumpIfFalse:
        if (!toBoolean(REG(in->b))) JUMP_TO(in->a);
        DISPATCH();

// WHEN picks whether a true or a false comparison jumps. Both forms are needed because of NaN:
// with x NaN and y 1, JumpNotLt jumps but JumpGe does not, so neither can stand in for the other.
#define COMPARE_JUMP(FAST, SLOW, WHEN)                                                           \
    {                                                                                            \
        const SketchValue& x = REG(in->b);                                                       \
        const SketchValue& y = REG(in->c);                                                       \
        bool r = (x.isNumber() && y.isNumber()) ? (x.asNumber() FAST y.asNumber()) : SLOW(x, y); \
        if (r == WHEN) JUMP_TO(in->a);                                                           \
        DISPATCH();                                                                              \
    }

    L_JumpLt:
        COMPARE_JUMP(<, lessThan, true)
    L_JumpNotLt:
        COMPARE_JUMP(<, lessThan, false)
    L_JumpLe:
        COMPARE_JUMP(<=, lessOrEqual, true)
    L_JumpNotLe:
        COMPARE_JUMP(<=, lessOrEqual, false)
    L_JumpEq:
        COMPARE_JUMP(==, looseEquals, true)
    L_JumpNotEq:
        COMPARE_JUMP(==, looseEquals, false)
    L_JumpGt:
        COMPARE_JUMP(>, greaterThan, true)
    L_JumpNotGt:
        COMPARE_JUMP(>, greaterThan, false)
    L_JumpGe:
        COMPARE_JUMP(>=, greaterOrEqual, true)
    L_JumpNotGe:
        COMPARE_JUMP(>=, greaterOrEqual, false)
// At the limit, a run that has read the clock in this slice ends the slice and goes on at
// `next` on the next one; any other run fails.
#define STEP_LIMIT(next)                                           \
    {                                                              \
        if (guard.clockRead && run.mayPause_) {                    \
            frame->at = in;                                        \
            run.resumeAt_ = (next);                                \
            run.top_ = FRAME_INDEX();                              \
            return SliceOutcome::yieldedToClock();                 \
        }                                                          \
        return end(run, SliceOutcome::failed(STEP_LIMIT_MESSAGE)); \
    }
#define LOOP_JUMP(FAST, SLOW, WHEN)                                                              \
    {                                                                                            \
        const SketchValue& x = REG(in->b);                                                       \
        const SketchValue& y = REG(in->c);                                                       \
        bool r = (x.isNumber() && y.isNumber()) ? (x.asNumber() FAST y.asNumber()) : SLOW(x, y); \
        if (r == WHEN) {                                                                         \
            if (__builtin_expect(++guard.steps > guard.maxSteps, 0)) STEP_LIMIT(TARGET(in->a));  \
            JUMP_TO(in->a);                                                                      \
        }                                                                                        \
        DISPATCH();                                                                              \
    }

// A for loop's step fused with its test. Numbers take the fast path; anything else does the
// step alone and goes on to the test itself, as the two instructions unfused would.
#define STEP_LOOP(FAST, WHEN)                                            \
    {                                                                    \
        SketchValue& x = REG(in->a);                                     \
        const SketchValue& y = REG(in->b);                               \
        if (__builtin_expect(x.isNumber() && y.isNumber(), 1)) {         \
            double v = x.asNumber() + static_cast<std::int32_t>(in->c);  \
            x.setNumber(v);                                              \
            ++in;                                                        \
            if ((v FAST y.asNumber()) == WHEN) {                         \
                if (__builtin_expect(++guard.steps > guard.maxSteps, 0)) \
                    STEP_LIMIT(TARGET(in->a));                           \
                JUMP_TO(in->a);                                          \
            }                                                            \
            DISPATCH();                                                  \
        }                                                                \
        double d = toNumber(x);                                          \
        REG(in->a).setNumber(d + static_cast<std::int32_t>(in->c));      \
        DISPATCH();                                                      \
    }
#define LOOP_HANDLERS(X, test, FAST, SLOW, WHEN) \
    L_Loop##test : LOOP_JUMP(FAST, SLOW, WHEN) L_StepLoop##test : STEP_LOOP(FAST, WHEN)

        VOLTARO_LOOP_TESTS(LOOP_HANDLERS, _)
    L_LoopStep:
        // Steps count trips around loops, not instructions. At the limit the run goes on behind
        // this instruction, so the same trip is not counted twice.
        if (__builtin_expect(++guard.steps > guard.maxSteps, 0)) STEP_LIMIT(in + 1);
        DISPATCH();
    L_GetMember : {
        const SketchValue& o = REG(in->b);
        if (o.isObject()) {
            // Taken out before the store, as a may be the register that holds the object itself.
            SketchValue v = o.asObject()->getMember(NAME(in->c));
            REG(in->a) = std::move(v);
        } else if (o.isText()) {
            SketchValue m = textMember(o, NAME(in->c));
            REG(in->a) = std::move(m);
        } else if (o.isUndefined() || o.isNull()) {
            fail("cannot read member '" + NAME(in->c) + "' of " + kindName(o));
        } else {
            // Numbers, booleans, arrays and functions have no members to look up here, so reading
            // one gives undefined; only undefined and null are errors.
            REG(in->a) = SketchValue();
        }
        DISPATCH();
    }
    // Prepares register a for CallMethod, which tells the cases apart by what it finds there: a
    // text to call a built-in method on, a value to call, or the uninitialized mark for a member
    // that was a text.
    L_GetMethod : {
        const SketchValue& o = REG(in->b);
        if (o.isText()) {
            REG(in->a) = o;
        } else if (o.isObject()) {
            SketchValue v = o.asObject()->getMember(NAME(in->c));
            // A text member is no method, and must not pass for a text whose method is called.
            if (v.isText()) v = SketchValue::uninitialized();
            REG(in->a) = std::move(v);
        } else if (o.isUndefined() || o.isNull()) {
            fail("cannot read member '" + NAME(in->c) + "' of " + kindName(o));
        } else {
            // Not an error yet: CallMethod will find undefined there and report that it is not a
            // function.
            REG(in->a) = SketchValue();
        }
        DISPATCH();
    }
    L_CallMethod : {
        SketchValue& self = REG(in->a);
        if (self.isText()) {
            // b packs the method above TEXT_METHOD_SHIFT and the argument count in its low bits.
            // The arguments follow self in the next registers, and the result takes self's place.
            callTextMethodIn(in->b >> TEXT_METHOD_SHIFT, self, &self + 1, in->b & CALL_COUNT_MASK);
            DISPATCH();
        }
        // The mark left by GetMethod. It has to be caught before the shared call code, which would
        // describe it wrongly.
        if (self.isUninitialized()) fail("'" + NAME(in->c) + "' is not a function (it is a text)");
        callee = &self;
        argCount = in->b & CALL_COUNT_MASK;
        goto call;
    }
    L_SetMember : {
        const SketchValue& o = REG(in->a);
        if (o.isObject()) {
            // Holds the object while setMember runs, since the store may release the value in the
            // register.
            SketchValue keep = o;
            keep.asObject()->setMember(NAME(in->b), REG(in->c));
        } else {
            fail("cannot set member '" + NAME(in->b) + "' of " + kindName(o));
        }
        DISPATCH();
    }
    L_CallGlobal : {
        const SketchValue& g = G[in->c];
        callee = &g;
        // The flag shares b with the count and tells where the arguments are: already in the
        // callee's future window, or behind register a.
        argCount = in->b & ~ARGS_IN_PLACE;
        // Already known to be a function, so it skips the same test at call.
        if (__builtin_expect(g.isFunction(), 1)) goto callFunction;
        if (g.isUninitialized()) {
            fail("'" + sketch.program->globalNames[in->c] +
                 "' is used before its declaration has run");
        }
        goto call;
    }
    L_Call:
        callee = &REG(in->a);
        argCount = in->b;
    call : {
        if (__builtin_expect(callee->isFunction(), 1)) {
        callFunction:
            FunctionCell* fn = callee->asFunction();
            if (fn->kind() == FunctionCell::Kind::Sketch) {
                const FunctionProto* target = fn->proto();
                // Counts calls of sketch functions only. With a limit of 2 the counter goes 1, 0,
                // -1, so the third call in a slice fails.
                if (__builtin_expect(--callsLeft < 0, 0)) {
                    return end(run, SliceOutcome::failed(CALL_LIMIT_MESSAGE));
                }
                CallFrame* next = frame + 1;
                if (__builtin_expect(next == framesEnd, 0)) {
                    std::size_t depth = FRAME_INDEX() + 1;
                    // The entry's own frame is not a call: MAX_CALL_DEPTH calls may be nested
                    // in it.
                    if (depth > MAX_CALL_DEPTH) {
                        return end(run, SliceOutcome::failed(CALL_DEPTH_MESSAGE));
                    }
                    // Doubles the frames, 16 to 32 and so on, up to the deepest call allowed plus
                    // the entry's frame.
                    growFrames(run, std::min(2 * depth, MAX_CALL_DEPTH + 1));
                    // Growing may have moved the frames, so all pointers into them are fetched
                    // again.
                    frame = run.frames_.data() + depth - 1;
                    next = frame + 1;
                    framesEnd = run.frames_.data() + run.frames_.size();
                }
                std::uint32_t callerSize = proto->frameSize;
                // The callee's window starts right behind the caller's: base 10 and a frameSize of
                // 6 put it at slot 16.
                std::uint32_t newBase = frame->base + callerSize;
                std::size_t need = std::size_t{newBase} + target->stackNeed;
                if (__builtin_expect(need > stackSize, 0)) {
                    // Deep recursion with large frames can meet this limit before the one on
                    // depth, so both give the same message.
                    if (need > MAX_STACK_SLOTS) {
                        return end(run, SliceOutcome::failed(CALL_DEPTH_MESSAGE));
                    }
                    // At least doubled, so that steadily deeper calls do not copy the stack each
                    // time.
                    stack.resize(std::max(need, stackSize * 2));
                    stackSize = stack.size();
                    // The stack may have moved. callee may still point into the old one, so from
                    // here on only target is used.
                    R = stack.data() + frame->base;
                }
                SketchValue* NR = R + callerSize;
                std::uint32_t nargs = argCount;
                std::uint32_t nparams = target->numParams;
                std::uint32_t i = 0;
                std::size_t depth = next->depth;
                if (in->b & ARGS_IN_PLACE) {
                    // Extra arguments may have landed on the callee's constants.
                    if (nargs > nparams) run.constsValid_ = std::min(run.constsValid_, depth);
                    i = std::min(nargs, nparams);
                } else {
                    // Moves the arguments from behind register a into the callee's first
                    // registers. With 3 arguments for 2 parameters, the third stays behind.
                    for (; i < nargs && i < nparams; ++i) NR[i] = std::move((&REG(in->a))[1 + i]);
                }
                // Parameters without an argument become undefined; otherwise they would show what
                // an earlier call left in the slot.
                for (; i < nparams; ++i) NR[i] = SketchValue();
                // Constants are copied only if this slot does not have them already. A loop that
                // calls one small function copies them on the first pass and reuses them on the
                // next, as target and base are the same.
                if (depth >= run.constsValid_ || next->proto != target || next->base != newBase) {
                    const SketchValue* K = target->constants.data();
                    std::size_t nk = target->constants.size();
                    SketchValue* KR = NR + target->constBase;
                    for (std::size_t k = 0; k < nk; ++k) KR[k] = K[k];
                    next->proto = target;
                    next->base = newBase;
                    // Another frame here may cover the constants of the deeper ones.
                    run.constsValid_ = depth + 1;
                }
                // Saves the call itself, not the instruction after it: returning dispatches to the
                // next one, and the save costs no addition here.
                frame->at = in;
                // An offset from the start of the stack, not a pointer, because a deeper call may
                // move the stack. With base 10, register 2 of the caller becomes the offset of
                // slot 12.
                next->result =
                    frame->base * static_cast<std::uint32_t>(sizeof(SketchValue)) + in->a;
                frame = next;
                proto = target;
                in = proto->code.data();
                R = NR;
                DISPATCH_HERE();
            }
            if (fn->kind() == FunctionCell::Kind::Native) {
                if (in->b & ARGS_IN_PLACE) {
                    // The arguments sit where a callee's constants may be recorded.
                    run.constsValid_ = std::min(run.constsValid_, FRAME_INDEX() + 1);
                    // The in-place arguments start where the next frame would, just past this
                    // one's registers.
                    callNative(*callee, R + proto->frameSize, argCount, REG(in->a));
                } else {
                    callNative(*callee, &REG(in->a) + 1, argCount, REG(in->a));
                }
                DISPATCH();
            }
            // Neither kind matched, so it is a stub: its use is reported, the arguments are
            // ignored and the call gives undefined.
            fn->stubOwner()->reportUse();
            // In-place arguments may have overwritten constants of deeper frames, just as for a
            // native call.
            run.constsValid_ = std::min(run.constsValid_, FRAME_INDEX() + 1);
            REG(in->a) = SketchValue();
            DISPATCH();
        }
        // A stub object may be called as if it were a function, with the same outcome.
        if (callee->isObject() && callee->asObject()->isStub()) {
            run.constsValid_ = std::min(run.constsValid_, FRAME_INDEX() + 1);
            callee->asObject()->reportUse();
            REG(in->a) = SketchValue();
            DISPATCH();
        }
        // The meaning of c depends on the instruction: a global's index for CallGlobal, an index
        // into the function's names for the others.
        std::string what =
            in->op == Op::CallGlobal ? sketch.program->globalNames[in->c] : NAME(in->c);
        fail("'" + what + "' is not a function (it is " + kindName(*callee) + ")");
    }
    L_Pause : {
        // NaN stands for a pause without a duration.
        double ms = in->b == NO_REGISTER ? std::nan("") : toNumber(REG(in->b));
        // A nonzero c means the operand is in thousandths of a millisecond: 1500 becomes 1.5.
        if (in->c) ms /= 1000;
        // Top-level code and interrupt handlers carry on as if the delay had already passed.
        if (!run.mayPause_) {
            REG(in->a) = SketchValue();
            DISPATCH();
        }
        // Saves what resume needs: the position, the frame and the register for the result. The
        // stack and frames stay as they are, so a pause may happen inside nested calls.
        frame->at = in;
        run.top_ = FRAME_INDEX();
        // a is a byte offset, so it is divided by the value size to give a slot index.
        run.resumeRegister_ = frame->base + in->a / sizeof(SketchValue);
        run.pausedAtDelay_ = true;
        return SliceOutcome::paused(ms);
    }
    L_ReturnUndef:
        // Depth 0 is the entry function, which has no caller to go back to, so the run is over.
        if (__builtin_expect(frame->depth == 0, 0)) return end(run, SliceOutcome::finished());
        // The call's register, in the caller's frame, below the callee's.
        reinterpret_cast<SketchValue*>(reinterpret_cast<char*>(stack.data()) + frame->result)
            ->clear();
        goto leave;
    L_Return:
        // The entry's return value is dropped, as no register waits for it.
        if (__builtin_expect(frame->depth == 0, 0)) return end(run, SliceOutcome::finished());
        // Copied, not moved: the frame's registers are let go of just below, and a constant
        // stays loaded for the next call at this depth.
        *reinterpret_cast<SketchValue*>(reinterpret_cast<char*>(stack.data()) + frame->result) =
            REG(in->a);
    leave:
        // Stops at constBase, so the constants stay in place. The result must have been stored
        // before this.
        releaseFrame(R, proto->constBase);
        // The slot left behind keeps its proto and base, which the next call at this depth
        // compares before reusing the constants.
        --frame;
        proto = frame->proto;
        in = frame->at;
        R = stack.data() + frame->base;
        // in points at the call instruction, so this goes on with the one after it.
        DISPATCH();
    L_Fail:
        // The message is stored among the function's names, so an error known beforehand appears
        // only when this point is reached.
        fail(NAME(in->a));
    } catch (const SketchSliceLimitError& e) {
        // Reported without a line number, unlike the errors below.
        return end(run, SliceOutcome::failed(e.what()));
    } catch (const SketchRuntimeError& e) {
        // lines runs parallel to code, so the position of in finds the source line. A value of 0
        // or less means there is none, and the message stands alone.
        int line = proto->lines[static_cast<std::size_t>(in - proto->code.data())];
        std::string message =
            line > 0 ? "Line " + std::to_string(line) + ": " + e.what() : std::string(e.what());
        return end(run, SliceOutcome::failed(std::move(message)));
    } catch (const std::bad_alloc&) {
        return end(run, SliceOutcome::failed("The sketch ran out of memory."));
    } catch (const std::length_error&) {
        // A container asked to grow beyond its maximum size counts as running out of memory too.
        // Being a std::exception, it must be caught before the general clause below.
        return end(run, SliceOutcome::failed("The sketch ran out of memory."));
    } catch (const std::exception& e) {
        // A host function that failed in its own way still only stops this run.
        return end(run, SliceOutcome::failed(std::string("Internal error: ") + e.what()));
    }
#undef DISPATCH
#undef DISPATCH_HERE
#undef JUMP_TO
#undef TARGET
#undef NAME
#undef FRAME_INDEX
#undef REG
#undef ARITH
#undef COMPARE
#undef COMPARE_JUMP
#undef LOOP_JUMP
#undef STEP_LOOP
#undef LOOP_HANDLERS
#undef STEP_LIMIT
}

// Any name other than "setup" selects loop. The program must have the chosen function, since start
// dereferences it.
EntryRun startEntry(LoadedSketch& sketch, std::string_view entry) {
    const CompiledProgram& program = *sketch.program;
    return Vm::start(sketch, entry == "setup" ? program.setup.get() : program.loop.get());
}

// Runs the initializers of the sketch, so it has to finish before code that uses the globals. It
// may not pause: a delay has no effect, and reaching the step limit fails even if the clock was
// read.
EntryRun startTopLevel(LoadedSketch& sketch) {
    EntryRun run = Vm::start(sketch, sketch.program->init.get());
    run.mayPause_ = false;
    return run;
}

EntryRun startHandler(LoadedSketch& sketch, const SketchValue& function) {
    // Native functions and stubs are refused too, as they have no bytecode to run.
    if (!function.isFunction() || function.asFunction()->kind() != FunctionCell::Kind::Sketch) {
        // Returns a run that is already over, so the caller learns of the failure from its first
        // resume and needs no separate error path. Having a sketch set keeps resume from reporting
        // it as never started.
        EntryRun run;
        run.sketch_ = &sketch;
        run.done_ = true;
        run.end_ = SliceOutcome::failed("an interrupt handler must be a function of the sketch");
        return run;
    }
    // The handler is called without arguments, so any parameters it declares start with the
    // stack's default values.
    EntryRun run = Vm::start(sketch, function.asFunction()->proto());
    run.mayPause_ = false;
    return run;
}

// Call it again after a pause or a yield to go on where the run stopped. Once the run has ended,
// it keeps giving the same outcome.
SliceOutcome resumeEntry(EntryRun& run) {
    return Vm::resume(run);
}

// Must be called once the program's code is complete and before it runs, since instructions are
// reached only through their handlers. The empty run merely fills the parameter.
void threadProgram(CompiledProgram& program) {
    EntryRun none;
    Vm::execute(none, &program);
}

}  // namespace voltaro
