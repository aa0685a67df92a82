#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "backend/offline_answers.h"
#include "runtime/ast.h"
#include "runtime/board_runtime.h"
#include "runtime/parser.h"
#include "runtime/preprocess.h"
#include "runtime/tokenizer.h"

namespace voltaro::backend {

namespace {

// Names whose value is the text of the name itself (the board's pin constants).
bool isPinConstant(std::string_view name) {
    return isBoardPinLabel(name) && name != "SCL" && name != "SDA" && name != "5V" && name != "3V3";
}

struct PinUse {
    std::string call;
    std::string pin;
    int line = 0;
    bool byNumber = false;
};

// What one pass over the syntax tree learns about pins and pauses.
class SketchFacts {
  public:
    explicit SketchFacts(const SketchProgram& program) {
        for (const StmtPtr& statement : program.topLevel) {
            if (statement->kind == StmtKind::VarDecl && statement->expr) {
                globals_[statement->name] = statement->expr.get();
            }
        }
        // The first pass learns which globals change, so the second knows which pins it
        // can follow through a variable.
        for (bool recording : {false, true}) {
            recording_ = recording;
            for (const StmtPtr& statement : program.topLevel) walkStmt(statement.get(), false);
            for (const SketchFunction& function : program.functions) {
                const bool isLoop = function.name == "loop";
                if (isLoop) hasLoop_ = true;
                walkStmt(function.body.get(), isLoop);
            }
        }
    }

    std::vector<std::string> findings() const {
        std::vector<std::string> lines;
        std::set<std::string> reported;
        for (const PinUse& write : writes_) {
            auto mode = modes_.find(write.pin);
            if ((mode != modes_.end() && mode->second == "OUTPUT") ||
                !reported.insert(write.pin).second) {
                continue;
            }
            lines.push_back(at(write.line) + write.call + " drives " + write.pin +
                            ", but the sketch never calls pinMode(" + write.pin +
                            ", OUTPUT). The simulator drives the pin anyway; a real board would "
                            "leave it as an input.");
        }
        if (hasLoop_ && !loopDelays_) {
            lines.push_back(
                "loop() never calls delay(), so it runs once per simulation tick and its pace "
                "changes with the simulation speed (a real board would run it thousands of "
                "times a second). Add a delay() in loop() to set the pace.");
        }
        for (const auto& [line, value] : badAnalogWrites_) {
            lines.push_back(at(line) + "analogWrite with " + formatted(value) +
                            " is outside 0 to 255; the value is clamped to " +
                            (value < 0 ? "0." : "255."));
        }
        for (const PinUse& read : reads_) {
            auto mode = modes_.find(read.pin);
            if (read.byNumber && read.call == "analogRead") {
                lines.push_back(at(read.line) +
                                "analogRead of a number reads the D pin of that "
                                "number (" +
                                read.pin +
                                "), not an A pin. Write the pin's name, "
                                "for example analogRead(A0).");
            } else if (!isBoardPinLabel(read.pin)) {
                lines.push_back(at(read.line) + read.call + " reads \"" + read.pin +
                                "\", which the board does not have; nothing can drive it, so it "
                                "always reads 0.");
            } else if (mode != modes_.end() && mode->second == "INPUT_PULLUP") {
                lines.push_back(at(read.line) + read.call + " reads " + read.pin +
                                ", which is set to INPUT_PULLUP, but no pull-up resistor is "
                                "simulated: while nothing drives the pin (a button left open) "
                                "it reads 0. Wire the pin so it sees a voltage both when the "
                                "button is pressed and when it is not.");
            }
        }
        return lines;
    }

  private:
    static std::string at(int line) { return "Line " + std::to_string(line) + ": "; }

    static std::string formatted(double value) {
        if (std::floor(value) == value && std::fabs(value) < 1e15) {
            return std::to_string(static_cast<long long>(value));
        }
        return std::to_string(value);
    }

    // The pin an argument names, when it is a constant the review can follow.
    std::optional<std::string> pinOf(const Expr* expr, bool& byNumber, int hops = 0) const {
        if (expr == nullptr || hops > 4) return std::nullopt;
        switch (expr->kind) {
            case ExprKind::Num:
                if (expr->number < 0 || std::floor(expr->number) != expr->number ||
                    expr->number > 1000) {
                    return std::nullopt;
                }
                byNumber = true;
                return "D" + std::to_string(static_cast<int>(expr->number));
            case ExprKind::Str:
                return expr->text;
            case ExprKind::Ident: {
                if (isPinConstant(expr->text)) return expr->text;
                auto global = globals_.find(expr->text);
                if (global == globals_.end() || assigned_.count(expr->text) > 0) {
                    return std::nullopt;
                }
                return pinOf(global->second, byNumber, hops + 1);
            }
            default:
                return std::nullopt;
        }
    }

    static std::optional<double> numberOf(const Expr* expr) {
        if (expr == nullptr) return std::nullopt;
        if (expr->kind == ExprKind::Num) return expr->number;
        if (expr->kind == ExprKind::Unary && expr->op == Operator::Negate && expr->a &&
            expr->a->kind == ExprKind::Num) {
            return -expr->a->number;
        }
        return std::nullopt;
    }

    static std::string modeOf(const Expr* expr) {
        if (expr == nullptr) return {};
        if (expr->kind == ExprKind::Ident || expr->kind == ExprKind::Str) return expr->text;
        return {};
    }

    void noteCall(const Expr& call, bool inLoop) {
        if (!call.a || call.a->kind != ExprKind::Ident) return;
        const std::string& name = call.a->text;
        const Expr* first = call.args.empty() ? nullptr : call.args[0].get();
        const Expr* second = call.args.size() < 2 ? nullptr : call.args[1].get();
        if (name == "delay" || name == "delayMicroseconds") {
            if (inLoop) loopDelays_ = true;
            return;
        }
        bool byNumber = false;
        auto pin = pinOf(first, byNumber);
        if (name == "pinMode") {
            if (pin) modes_[*pin] = modeOf(second);
        } else if (name == "digitalWrite" || name == "analogWrite") {
            if (pin) writes_.push_back({name, *pin, call.line, byNumber});
            if (name == "analogWrite") {
                auto value = numberOf(second);
                if (value && (*value < 0 || *value > 255)) {
                    badAnalogWrites_.emplace_back(call.line, *value);
                }
            }
        } else if (name == "digitalRead" || name == "analogRead" || name == "pulseIn") {
            if (pin) reads_.push_back({name, *pin, call.line, byNumber});
        }
    }

    void walkExpr(const Expr* expr, bool inLoop) {
        if (expr == nullptr) return;
        if (expr->kind == ExprKind::Call && recording_) noteCall(*expr, inLoop);
        if ((expr->kind == ExprKind::Assign ||
             (expr->kind == ExprKind::Unary &&
              (expr->op == Operator::Increment || expr->op == Operator::Decrement))) &&
            expr->a && expr->a->kind == ExprKind::Ident) {
            assigned_.insert(expr->a->text);
        }
        walkExpr(expr->a.get(), inLoop);
        walkExpr(expr->b.get(), inLoop);
        walkExpr(expr->c.get(), inLoop);
        for (const ExprPtr& arg : expr->args) walkExpr(arg.get(), inLoop);
    }

    void walkStmt(const Stmt* statement, bool inLoop) {
        // An else-if chain may be long: follow it by iteration, not recursion.
        for (; statement != nullptr; statement = statement->alternate.get()) {
            for (const StmtPtr& inner : statement->body) walkStmt(inner.get(), inLoop);
            walkExpr(statement->expr.get(), inLoop);
            walkExpr(statement->update.get(), inLoop);
            walkStmt(statement->init.get(), inLoop);
            walkStmt(statement->consequent.get(), inLoop);
        }
    }

    bool recording_ = false;
    std::map<std::string, const Expr*> globals_;
    std::set<std::string> assigned_;
    std::map<std::string, std::string> modes_;
    std::vector<PinUse> writes_;
    std::vector<PinUse> reads_;
    std::vector<std::pair<int, double>> badAnalogWrites_;
    bool hasLoop_ = false;
    bool loopDelays_ = false;
};

bool blank(std::string_view code) {
    return code.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

std::string reviewSketch(std::string_view code) {
    const std::string heading =
        "Offline review (no language model): Voltaro's own compiler and a few design checks.\n\n";
    if (blank(code)) {
        return heading +
               "There is no sketch to review yet: the board's code is empty. Start "
               "with setup() and loop(); the sketch language reference lists what a "
               "sketch may use.";
    }
    BoardRuntime board(code);
    if (const auto& error = board.getCompileError()) {
        return heading + "The sketch does not compile: " + *error +
               "\nNothing runs and no pin is driven until this is fixed.";
    }
    std::vector<std::string> lines;
    try {
        SketchParser parser(tokenizeSketch(preprocessSketch(code)));
        const SketchProgram program = parser.parseProgram();
        lines = SketchFacts(program).findings();
    } catch (const std::exception&) {
        // It compiled a moment ago; the checks are extras and never block the verdict.
    }
    std::string text = heading + "The sketch compiles and loads.";
    if (lines.empty()) return text + "\nThe design checks found nothing to change.";
    text += "\n\nWorth a look:";
    for (const std::string& line : lines) text += "\n- " + line;
    return text;
}

}  // namespace voltaro::backend
