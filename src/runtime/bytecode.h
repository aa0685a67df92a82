#pragma once
// Register bytecode of compiled sketch functions.
//
// Each frame has registers R[0..frameSize): parameters first, then block locals and
// temporaries, then the function's constants (copied in when the frame is entered, so an
// operand is always a register). Operands named r are registers (byte offsets into the
// frame once compiled), g a global slot, n an index into the function's name table, t an
// instruction index (a byte offset from the jump itself once compiled).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace voltaro {

// A loop's test, one row each: the name shared by its opcodes (Jump<name>, Loop<name>,
// StepLoop<name>), the comparison of two numbers, the comparison of other values, and whether
// the comparison holding continues the loop.
#define VOLTARO_LOOP_TESTS(M, X)        \
    M(X, Lt, <, lessThan, true)         \
    M(X, Le, <=, lessOrEqual, true)     \
    M(X, NotEq, ==, looseEquals, false) \
    M(X, Gt, >, greaterThan, true)      \
    M(X, Ge, >=, greaterOrEqual, true)
// Loop<name> T R R: a loop's test: count one iteration and continue at a when Jump<name>
//   would; the body then has no LoopStep.
// StepLoop<name> R R I: a for loop's last step and its test fused: R[a] = toNumber(R[a]) + c,
//   then the Loop<name> that always follows it (testing R[a] against R[b]) is done here, going
//   on past it when the loop ends.
#define VOLTARO_LOOP_ROWS(X, test, ...) X(Loop##test, T, R, R) X(StepLoop##test, R, R, I)

// Every opcode, one row each: name, the kinds of operands a, b and c, and its meaning. The
// enum, the executor's handler table, the compiler's operand rewriting and the disassembler
// are all derived from this list.
//   R a register (NO_REGISTER where noted)   G a global slot   N an index into the name table
//   T an instruction index                    I an immediate (count, flag or signed delta)
//   _ unused
#define VOLTARO_OPCODES(X)                                                                        \
    X(Nop, _, _, _)            /* nothing */                                                      \
    X(Move, R, R, _)           /* R[a] = R[b] */                                                  \
    X(Take, R, R, _)           /* R[a] = R[b], leaving R[b] undefined (a spent temporary) */      \
    X(LoadUndef, R, _, _)      /* R[a] = undefined */                                             \
    X(Clear, R, _, _)          /* R[a] = uninitialised (block entry of a checked local) */        \
    X(Check, R, N, _)          /* fail when R[a] is uninitialised (name b) */                     \
    X(GetGlobal, R, G, N)      /* R[a] = G[b]; fail when uninitialised (name c) */                \
    X(SetGlobal, G, R, N)      /* G[a] = R[b]; fail when G[a] is uninitialised */                 \
    X(DefGlobal, G, R, _)      /* G[a] = R[b] (a top-level declaration running) */                \
    X(MakeStub, R, N, N)       /* R[a] = new stub of type name b and name c */                    \
    X(Add, R, R, R)            /* R[a] = R[b] + R[c]; with a = b a text R[a] alone holds grows */ \
    X(AddTemp, R, R, R)        /* as Add, R[b] a spent temporary whose text may grow */           \
    X(AddGlobal, G, R, N)      /* G[a] = G[a] + R[b], growing a text in place as Add */           \
    X(Sub, R, R, R)            /* R[a] = R[b] - R[c] */                                           \
    X(Mul, R, R, R)            /* R[a] = R[b] * R[c] */                                           \
    X(Div, R, R, R)            /* R[a] = R[b] / R[c] */                                           \
    X(Mod, R, R, R)            /* R[a] = R[b] % R[c] */                                           \
    X(Shl, R, R, R)            /* R[a] = R[b] << R[c] */                                          \
    X(Shr, R, R, R)            /* R[a] = R[b] >> R[c] */                                          \
    X(BitAnd, R, R, R)         /* R[a] = R[b] & R[c] */                                           \
    X(BitOr, R, R, R)          /* R[a] = R[b] | R[c] */                                           \
    X(BitXor, R, R, R)         /* R[a] = R[b] ^ R[c] */                                           \
    X(AddImm, R, R, I)         /* R[a] = toNumber(R[b]) + c, c a signed 32-bit delta */           \
    X(Eq, R, R, R)             /* R[a] = R[b] == R[c] */                                          \
    X(Ne, R, R, R)             /* R[a] = R[b] != R[c] */                                          \
    X(Lt, R, R, R)             /* R[a] = R[b] < R[c] */                                           \
    X(Le, R, R, R)             /* R[a] = R[b] <= R[c] */                                          \
    X(Gt, R, R, R)             /* R[a] = R[b] > R[c] */                                           \
    X(Ge, R, R, R)             /* R[a] = R[b] >= R[c] */                                          \
    X(Not, R, R, _)            /* R[a] = !R[b] */                                                 \
    X(BitNot, R, R, _)         /* R[a] = ~toInt32(R[b]) */                                        \
    X(NewArray, R, R, I)       /* R[a] = new array: sizes R[b..b+k), every element R[b+k]; */     \
                               /* c = k | element bytes << 8 */                                   \
    X(GetIndex, R, R, R)       /* R[a] = R[b][R[c]]; fail outside the array */                    \
    X(SetIndex, R, R, R)       /* R[a][R[b]] = R[c]; fail outside the array */                    \
    X(GetGlobalIndex, R, G, R) /* R[a] = G[b][R[c]], as GetGlobal then GetIndex */                \
    X(SetGlobalIndex, G, R, R) /* G[a][R[b]] = R[c], as GetGlobal then SetIndex */                \
    X(InitIndex, R, I, R)      /* R[a][b] = R[c], an initial value; fail past the size */         \
    X(SizeOf, R, R, _)         /* R[a] = sizeof R[b] in bytes */                                  \
    X(ElementSize, R, R, _)    /* R[a] = sizeof one element of the array R[b] */                  \
    X(Neg, R, R, _)            /* R[a] = -toNumber(R[b]) */                                       \
    X(ToNumber, R, R, _)       /* R[a] = toNumber(R[b]) */                                        \
    X(Jump, T, _, _)           /* continue at a */                                                \
    X(JumpIfTrue, T, R, _)     /* continue at a when R[b] is truthy */                            \
    X(JumpIfNotText, T, R, _)  /* continue at a unless R[b] is a text */                          \
    X(JumpIfFalse, T, R, _)    /* continue at a when R[b] is falsy */                             \
    X(JumpLt, T, R, R)         /* continue at a when R[b] < R[c] */                               \
    X(JumpNotLt, T, R, R)      /* ... when !(R[b] < R[c]) */                                      \
    X(JumpLe, T, R, R)         /* ... when R[b] <= R[c] */                                        \
    X(JumpNotLe, T, R, R)      /* ... when !(R[b] <= R[c]) */                                     \
    X(JumpEq, T, R, R)         /* ... when R[b] == R[c] */                                        \
    X(JumpNotEq, T, R, R)      /* ... when !(R[b] == R[c]) */                                     \
    X(JumpGt, T, R, R)         /* ... when R[b] > R[c] */                                         \
    X(JumpNotGt, T, R, R)      /* ... when !(R[b] > R[c]) */                                      \
    X(JumpGe, T, R, R)         /* ... when R[b] >= R[c] */                                        \
    X(JumpNotGe, T, R, R)      /* ... when !(R[b] >= R[c]) */                                     \
                               /* the rows of VOLTARO_LOOP_ROWS for each loop test: */            \
    VOLTARO_LOOP_TESTS(VOLTARO_LOOP_ROWS, X)                                                      \
    X(LoopStep, _, _, _)    /* count one loop iteration; fail past the limit */                   \
    X(GetMember, R, R, N)   /* R[a] = R[b].c; fail on undefined or null */                        \
    X(SetMember, R, N, R)   /* R[a].b = R[c] */                                                   \
    X(GetMethod, R, R, N)   /* as GetMember for a CallMethod, but a text R[b] goes to R[a] */     \
    X(CallMethod, R, I, N)  /* as Call; a text R[a] (from GetMethod) has its method b >> 16 */    \
                            /* called on it with b & CALL_COUNT_MASK arguments */                 \
    X(Call, R, I, N)        /* R[a] = R[a](R[a+1] .. R[a+b]); name c describes the callee */      \
    X(CallGlobal, R, I, G)  /* R[a] = G[c](R[a+1] .. R[a+b]), G[c] read in place; with     */     \
                            /* ARGS_IN_PLACE in b the arguments are already in R[frameSize */     \
                            /* ..], the callee's parameter registers */                           \
    X(Pause, R, R, I)       /* pause for toNumber(R[b]) ms (c=1: µs; b = NO_REGISTER: NaN); */   \
                            /* on resume R[a] = undefined */                                      \
    X(Return, R, _, _)      /* leave the function with R[a] */                                    \
    X(ReturnUndef, _, _, _) /* leave the function with undefined */                               \
    X(Fail, N, _, _)        /* stop the run with the message a */

enum class Op : std::uint32_t {
#define VOLTARO_OP_ENUM(name, a, b, c) name,
    VOLTARO_OPCODES(VOLTARO_OP_ENUM)
#undef VOLTARO_OP_ENUM
};

// The counting loop test of a conditional jump, or Nop when it has none.
constexpr Op loopTestOf(Op jump) {
    switch (jump) {
#define VOLTARO_LOOP_TEST_OF(X, test, ...) \
    case Op::Jump##test:                   \
        return Op::Loop##test;
        VOLTARO_LOOP_TESTS(VOLTARO_LOOP_TEST_OF, _)
#undef VOLTARO_LOOP_TEST_OF
        default:
            return Op::Nop;
    }
}

// The loop test fused with the step before it, or Nop when op is no loop test.
constexpr Op stepLoopOf(Op loopTest) {
    switch (loopTest) {
#define VOLTARO_STEP_LOOP_OF(X, test, ...) \
    case Op::Loop##test:                   \
        return Op::StepLoop##test;
        VOLTARO_LOOP_TESTS(VOLTARO_STEP_LOOP_OF, _)
#undef VOLTARO_STEP_LOOP_OF
        default:
            return Op::Nop;
    }
}

inline constexpr std::size_t OP_COUNT = 0
#define VOLTARO_OP_COUNT(name, a, b, c) +1
    VOLTARO_OPCODES(VOLTARO_OP_COUNT)
#undef VOLTARO_OP_COUNT
    ;

enum class OperandKind : std::uint8_t { Unused, Register, Global, Name, Target, Immediate };

struct OpInfo {
    const char* name;
    OperandKind operands[3];
};

namespace opcode_detail {
inline constexpr OperandKind _ = OperandKind::Unused;
inline constexpr OperandKind R = OperandKind::Register;
inline constexpr OperandKind G = OperandKind::Global;
inline constexpr OperandKind N = OperandKind::Name;
inline constexpr OperandKind T = OperandKind::Target;
inline constexpr OperandKind I = OperandKind::Immediate;
inline constexpr OpInfo OP_INFO[] = {
#define VOLTARO_OP_INFO(name, a, b, c) {#name, {a, b, c}},
    VOLTARO_OPCODES(VOLTARO_OP_INFO)
#undef VOLTARO_OP_INFO
};
}  // namespace opcode_detail

inline constexpr const OpInfo& opInfo(Op op) {
    return opcode_detail::OP_INFO[static_cast<std::size_t>(op)];
}

inline constexpr std::uint32_t NO_REGISTER = 0xffffffffu;
// While a function is compiled, a constant operand is CONSTANT_FLAG | index; the compiler
// rewrites it into a register above the temporaries when the function is done.
inline constexpr std::uint32_t CONSTANT_FLAG = 0x80000000u;
// Likewise OUTGOING_FLAG | i is the i-th register past the frame: where a callee's frame
// begins, so an argument computed there needs no copy.
inline constexpr std::uint32_t OUTGOING_FLAG = 0x40000000u;
inline constexpr std::uint32_t ARGS_IN_PLACE = 0x80000000u;
// CallMethod's argument count, below the text method in the same operand.
inline constexpr std::uint32_t CALL_COUNT_MASK = 0xffffu;
inline constexpr std::uint32_t TEXT_METHOD_SHIFT = 16;

struct Instr {
    Op op;
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t c;
    // The executor's code for op, filled in once the program is compiled (threadProgram), so
    // that going on to the next instruction is one indirect jump.
    const void* handler = nullptr;
};

struct FunctionProto {
    std::string name;
    std::uint32_t numParams = 0;
    std::uint32_t constBase = 0;  // first constant register
    std::uint32_t frameSize = 0;  // registers of a frame, constants included
    std::uint32_t stackNeed = 0;  // frameSize plus the widest argument list written past it
    bool isEntry = false;         // setup or loop body: may pause
    std::vector<SketchValue> constants;
    std::vector<Instr> code;
    std::vector<int> lines;  // sketch line of each instruction
    std::vector<std::string> names;
};

struct CompiledProgram;

// One line per instruction: index, sketch line, name and operands (registers as r<n>, with
// constants shown by value), for tests and for reading what the compiler made.
std::string disassemble(const FunctionProto& proto);

struct CompiledProgram {
    std::vector<std::unique_ptr<FunctionProto>> functions;
    std::unique_ptr<FunctionProto> init;   // the top-level declarations, run once at load
    std::unique_ptr<FunctionProto> setup;  // the entries; empty functions when absent
    std::unique_ptr<FunctionProto> loop;
    std::vector<std::string> globalNames;
    std::vector<SketchValue> initialGlobals;  // built-ins, stubs, functions; others uninitialised
    StubNotice stubNotice;
};

}  // namespace voltaro
