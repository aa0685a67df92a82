/*
 * Prints a finished function as text, one line per instruction. disassemble walks the code and
 * asks the opcode table for the kind of each operand; describeOperand then undoes the encoding of
 * that kind. It expects code whose registers and jump targets are already byte offsets, as the
 * compiler's last step leaves them.
 */
#include "runtime/bytecode.h"

#include "runtime/number_format.h"

namespace voltaro {

namespace {

std::string describeOperand(const FunctionProto& proto, std::size_t at, OperandKind kind,
                            std::uint32_t v) {
    switch (kind) {
        case OperandKind::Unused:
            return {};
        case OperandKind::Register: {
            if (v == NO_REGISTER) return "-";
            // A byte offset divided by the value size gives the register number. Registers from
            // constBase on hold constants, which are shown by value.
            std::uint32_t r = v / static_cast<std::uint32_t>(sizeof(SketchValue));
            if (r >= proto.constBase && r - proto.constBase < proto.constants.size()) {
                const SketchValue& k = proto.constants[r - proto.constBase];
                return k.isText() ? "\"" + toUtf8(k) + "\"" : toUtf8(k);
            }
            return "r" + std::to_string(r);
        }
        case OperandKind::Global:
            return "g" + std::to_string(v);
        case OperandKind::Name:
            return v < proto.names.size() ? "'" + proto.names[v] + "'" : "n" + std::to_string(v);
        case OperandKind::Target:
            // The offset counts from the jump itself: one at instruction 7 that goes back three
            // instructions prints @4.
            return "@" + std::to_string(static_cast<std::int64_t>(at) +
                                        static_cast<std::int32_t>(v) /
                                            static_cast<std::int64_t>(sizeof(Instr)));
        case OperandKind::Immediate:
            return std::to_string(static_cast<std::int32_t>(v));
    }
    return {};
}

}  // namespace

std::string disassemble(const FunctionProto& proto) {
    std::string out;
    for (std::size_t i = 0; i < proto.code.size(); ++i) {
        const Instr& in = proto.code[i];
        const OpInfo& info = opInfo(in.op);
        std::string line =
            std::to_string(i) + " [" + std::to_string(proto.lines[i]) + "] " + info.name;
        const std::uint32_t operands[3] = {in.a, in.b, in.c};
        for (int k = 0; k < 3; ++k) {
            std::string text = describeOperand(proto, i, info.operands[k], operands[k]);
            if (!text.empty()) line += " " + text;
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace voltaro
