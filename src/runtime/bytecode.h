#pragma once
// Register bytecode of compiled sketch functions.
//
// Each frame has registers R[0..frameSize): parameters first, then block locals and
// temporaries, then the function's constants (copied in when the frame is entered, so an
// operand is always a register). Operands named r are registers (byte offsets into the
// frame once compiled), g a global slot, n an index into the function's name table, t an
// instruction index.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/value.h"

namespace voltaro {

enum class Op : std::uint32_t {
    Nop,        //                       nothing
    Move,       // a=r b=r               R[a] = R[b]
    Take,       // a=r b=r               R[a] = R[b], leaving R[b] undefined (a spent temporary)
    LoadUndef,  // a=r                   R[a] = undefined
    Clear,      // a=r                   R[a] = uninitialised (block entry of a checked local)
    Check,      // a=r b=n               fail when R[a] is uninitialised (name n)
    GetGlobal,  // a=r b=g c=n           R[a] = G[b]; fail when uninitialised (name n)
    SetGlobal,  // a=g b=r c=n           G[a] = R[b]; fail when G[a] is uninitialised
    DefGlobal,  // a=g b=r               G[a] = R[b] (a top-level declaration running)
    MakeStub,   // a=r b=n c=n           R[a] = new stub of type name b and name c
    Add,        // a=r b=r c=r           R[a] = R[b] + R[c]; likewise the next nine. With a = b
                //                       a text R[a] alone holds grows in place
    AddTemp,    // a=r b=r c=r           as Add, R[b] a spent temporary whose text may grow
    AddGlobal,  // a=g b=r c=n           G[a] = G[a] + R[b], growing a text in place as Add;
                //                       fail when G[a] is uninitialised (name n)
    Sub,
    Mul,
    Div,
    Mod,
    Shl,
    Shr,
    BitAnd,
    BitOr,
    BitXor,
    AddImm,  // a=r b=r c=int32       R[a] = toNumber(R[b]) + c (increment and decrement)
    Eq,      // a=r b=r c=r           R[a] = R[b] == R[c]; likewise Ne, Lt, Le, Gt, Ge
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Not,          // a=r b=r               R[a] = !R[b]
    Neg,          // a=r b=r               R[a] = -toNumber(R[b])
    ToNumber,     // a=r b=r               R[a] = toNumber(R[b])
    Jump,         // a=t                   continue at t
    JumpIfTrue,   // a=t b=r               continue at t when R[b] is truthy
    JumpIfFalse,  // a=t b=r               continue at t when R[b] is falsy
    JumpLt,       // a=t b=r c=r           continue at t when R[b] < R[c]; likewise the next five
    JumpNotLt,    //                       ... when !(R[b] < R[c])
    JumpLe,
    JumpNotLe,
    JumpEq,
    JumpNotEq,
    JumpGt,
    JumpNotGt,
    JumpGe,
    JumpNotGe,
    LoopLt,  // a=t b=r c=r           a loop's test: count one iteration and continue at t
    LoopLe,  //                       when R[b] < R[c] (<=, !=, >, >=); the body has no LoopStep
    LoopNotEq,
    LoopGt,
    LoopGe,
    LoopStep,     //                       count one loop iteration; fail past the limit
    GetMember,    // a=r b=r c=n           R[a] = R[b].n; fail on undefined or null
    SetMember,    // a=r b=n c=r           R[a].n = R[c]
    Call,         // a=r b=count c=n       R[a] = R[a](R[a+1] .. R[a+b]); n describes the callee
    CallGlobal,   // a=r b=count c=g       R[a] = G[c](R[a+1] .. R[a+b]), G[c] read in place;
                  //                       with ARGS_IN_PLACE in b the arguments are already in
                  //                       R[frameSize ..], the callee's parameter registers
    Pause,        // a=r b=r c=0|1         pause the entry run for toNumber(R[b]) ms (c=1: µs);
                  //                       b = NO_REGISTER: NaN. On resume R[a] = undefined
    Return,       // a=r                   leave the function with R[a]
    ReturnUndef,  //                       leave the function with undefined
    Fail,         // a=n                   stop the run with the message n
};

inline constexpr std::uint32_t NO_REGISTER = 0xffffffffu;
// While a function is compiled, a constant operand is CONSTANT_FLAG | index; the compiler
// rewrites it into a register above the temporaries when the function is done.
inline constexpr std::uint32_t CONSTANT_FLAG = 0x80000000u;
// Likewise OUTGOING_FLAG | i is the i-th register past the frame: where a callee's frame
// begins, so an argument computed there needs no copy.
inline constexpr std::uint32_t OUTGOING_FLAG = 0x40000000u;
inline constexpr std::uint32_t ARGS_IN_PLACE = 0x80000000u;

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
