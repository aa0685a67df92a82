#include "runtime/compiler.h"

#include <gtest/gtest.h>

#include "runtime/parser.h"
#include "runtime/preprocess.h"
#include "runtime/tokenizer.h"

namespace voltaro {
namespace {

SketchProgram parse(const std::string& text) {
    return SketchParser(tokenizeSketch(preprocessSketch(text))).parseProgram();
}

const FunctionProto& function(const CompiledProgram& program, const std::string& name) {
    for (const auto& fn : program.functions) {
        if (fn->name == name) return *fn;
    }
    throw std::runtime_error("no function " + name);
}

TEST(Compiler, DisassemblyNamesEveryInstructionAndItsOperands) {
    SketchApi api;
    auto program = compileProgram(
        parse("int twice(int n) { int k = 0; while (k < n) { k++; } return n * 2; }"), api);
    std::string text = disassemble(function(*program, "twice"));
    // Registers print as r<n>, constants by value, jump targets as @<index>.
    EXPECT_NE(text.find("Mul r2 r0 2"), std::string::npos) << text;
    EXPECT_NE(text.find("LoopLt @"), std::string::npos) << text;
    EXPECT_NE(text.find("AddImm r1 r1 1"), std::string::npos) << text;
    EXPECT_NE(text.find("ReturnUndef"), std::string::npos) << text;
}

// A tree node whose operator the compiler has no instruction for must stop the compile,
// never turn into some other operation.
TEST(Compiler, AnOperatorWithoutAnInstructionIsAnError) {
    for (ExprKind kind : {ExprKind::Binary, ExprKind::Unary, ExprKind::Assign}) {
        SketchProgram program = parse("int x = 1 + 2;");
        Expr& init = *program.topLevel.at(0)->expr;
        init.kind = kind;
        init.prefix = true;
        init.op = kind == ExprKind::Binary ? Operator::Assign : Operator::LogicalOr;
        if (kind == ExprKind::Assign) {
            init.a->kind = ExprKind::Ident;
            init.a->text = "y";
        }
        SketchApi api;
        EXPECT_THROW(compileProgram(program, api), SketchSyntaxError);
    }
}

}  // namespace
}  // namespace voltaro
