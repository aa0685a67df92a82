/*
 * Looks for common mistakes in a parsed sketch without running it, and returns them as findings
 * sorted by line, along with facts such as where names are first used. checkSketchText() turns
 * text into a program, and checkSketch() hands a program to a Checker. There collect() must run
 * first, since it fills the maps of declarations, writes and reads that later checks consult, and
 * checkWaits() must come before checkPace(), which reads its busyWait flag. Names are matched as
 * text across the whole sketch, without regard to scope. helpersPause says whether a delay()
 * inside a helper function holds up the sketch, which changes what the pace and blink checks count
 * as a pause.
 */
#include "backend/sketch_checks.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "runtime/board_runtime.h"
#include "runtime/parser.h"
#include "runtime/preprocess.h"
#include "runtime/tokenizer.h"

namespace voltaro::backend {

namespace {

std::string formatted(double value) {
    // Whole values print without decimals: 300.0 gives "300", while 2.5 gives "2.500000". The
    // bound keeps the cast inside the range of long long; larger values and infinity go to the
    // double overload below.
    if (std::floor(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    return std::to_string(value);
}

bool isWhole(double value) {
    return std::isfinite(value) && std::floor(value) == value;
}

// Names whose value is the text of the name itself (the board's pin constants).
bool isPinConstant(std::string_view name) {
    // The names excluded here are not taken as their own value; pinOf() then looks for a global of
    // that name instead.
    return isBoardPinLabel(name) && name != "SCL" && name != "SDA" && name != "5V" && name != "3V3";
}

// Inputs and the clock only change between slices, so a loop waiting on them never ends.
bool changesOnlyBetweenSlices(std::string_view call) {
    return call == "millis" || call == "micros" || call == "digitalRead" || call == "analogRead";
}

bool isPause(std::string_view call) {
    return call == "delay" || call == "delayMicroseconds";
}

// Gives "delay" for delay(5) and "Serial.print" for Serial.print(x). A callee of any other shape
// gives an empty string, which matches none of the names the checks compare with.
std::string calleeName(const Expr& call) {
    if (!call.a) return {};
    if (call.a->kind == ExprKind::Ident) return call.a->text;
    if (call.a->kind == ExprKind::Member && call.a->a && call.a->a->kind == ExprKind::Ident) {
        return call.a->a->text + "." + call.a->text;
    }
    return {};
}

// Visits a node before its children and accepts null, so callers can pass optional parts of a
// statement unchecked.
template <typename Visit>
void eachExpr(const Expr* expr, const Visit& visit) {
    if (expr == nullptr) return;
    visit(*expr);
    eachExpr(expr->a.get(), visit);
    eachExpr(expr->b.get(), visit);
    eachExpr(expr->c.get(), visit);
    for (const ExprPtr& arg : expr->args) eachExpr(arg.get(), visit);
}

template <typename Visit>
void eachStmt(const Stmt* statement, const Visit& visit) {
    // An else-if chain may be long: follow it by iteration, not recursion.
    for (; statement != nullptr; statement = statement->alternate.get()) {
        visit(*statement);
        for (const StmtPtr& inner : statement->body) eachStmt(inner.get(), visit);
        eachStmt(statement->init.get(), visit);
        eachStmt(statement->consequent.get(), visit);
    }
}

// Every expression in a statement tree.
template <typename Visit>
void eachExprIn(const Stmt* statement, const Visit& visit) {
    // The init part of a for loop is a statement of its own, which eachStmt() reaches; only the
    // test and the update hang on the loop as expressions.
    eachStmt(statement, [&](const Stmt& s) {
        eachExpr(s.expr.get(), visit);
        eachExpr(s.update.get(), visit);
    });
}

// Looks at one expression alone; stmtCallsAny() does the same for a whole statement tree. Neither
// follows a call into the function it names.
bool callsAny(const Expr* expr, bool (*wanted)(std::string_view)) {
    bool found = false;
    eachExpr(expr, [&](const Expr& e) {
        if (e.kind == ExprKind::Call && wanted(calleeName(e))) found = true;
    });
    return found;
}

bool stmtCallsAny(const Stmt* statement, bool (*wanted)(std::string_view)) {
    bool found = false;
    eachExprIn(statement, [&](const Expr& e) {
        if (e.kind == ExprKind::Call && wanted(calleeName(e))) found = true;
    });
    return found;
}

bool isClock(std::string_view call) {
    return call == "millis" || call == "micros";
}

bool mentions(const Expr* expr, const std::string& name) {
    bool found = false;
    eachExpr(expr, [&](const Expr& e) {
        if (e.kind == ExprKind::Ident && e.text == name) found = true;
    });
    return found;
}

// "x++", "x += 1", "x = x + 1": the name a statement counts with, if any.
std::optional<std::string> counted(const Expr& e) {
    if (e.kind == ExprKind::Unary && (e.op == Operator::Increment || e.op == Operator::Decrement) &&
        e.a && e.a->kind == ExprKind::Ident) {
        return e.a->text;
    }
    // A compound assignment reads its target by nature, while a plain one counts only when the
    // right side mentions the same name: "x = x + 1" gives x, "x = 5" gives nothing.
    if (e.kind == ExprKind::Assign && e.a && e.a->kind == ExprKind::Ident &&
        (e.op != Operator::Assign || mentions(e.b.get(), e.a->text))) {
        return e.a->text;
    }
    return std::nullopt;
}

// One call that reads or writes a pin whose name could be worked out. byNumber records that the
// name came from a number, written in the call or reached through a global, which matters for
// analogRead.
struct PinUse {
    std::string call;
    std::string pin;
    int line = 0;
    bool byNumber = false;
};

// Serves a single run(): the maps are never cleared and facts_ is moved out at the end. The
// program must outlive the Checker, because globalInits_ and plainTargets_ hold pointers into its
// tree.
class Checker {
  public:
    Checker(const SketchProgram& program, bool helpersPause)
        : program_(program), helpersPause_(helpersPause) {}

    SketchFacts run() {
        collect();
        checkPins();
        checkConditions();
        checkDeclarations();
        checkDivisions();
        checkWaits();
        checkPace();
        checkBlink();
        // The checks add findings in their own order. A stable sort puts them in line order and
        // keeps findings on the same line in the order the checks ran.
        std::stable_sort(
            facts_.findings.begin(), facts_.findings.end(),
            [](const SketchFinding& a, const SketchFinding& b) { return a.line < b.line; });
        return std::move(facts_);
    }

  private:
    void add(int line, std::string text) { facts_.findings.push_back({line, std::move(text)}); }

    // A null result means the name is not a function of the sketch, as with delay or digitalWrite;
    // callers use this to tell helpers from built-in calls.
    const SketchFunction* function(const std::string& name) const {
        for (const SketchFunction& f : program_.functions) {
            if (f.name == name) return &f;
        }
        return nullptr;
    }

    // The first pass: declarations, reads, writes and calls, whole sketch.
    void collect() {
        for (const StmtPtr& statement : program_.topLevel) {
            if (statement->kind == StmtKind::VarDecl) {
                globals_[statement->name] = statement->line;
                // Only globals with an initializer get an entry, so pinOf() treats "int led;" as
                // unknown.
                if (statement->expr) globalInits_[statement->name] = statement->expr.get();
                declared_.insert(statement->name);
            } else if (statement->kind == StmtKind::ObjectDecl) {
                declared_.insert(statement->name);
                // An object counts as used where it is declared, under both "type name" and the
                // bare name. A plain variable gets its first use from an expression that mentions
                // it.
                noteUse(statement->type + " " + statement->name, statement->line);
                noteUse(statement->name, statement->line);
            }
            noteExpr(statement->expr.get());
        }
        for (const SketchFunction& f : program_.functions) {
            declared_.insert(f.name);
            for (const std::string& param : f.params) declared_.insert(param);
            eachStmt(f.body.get(), [&](const Stmt& s) {
                if (s.kind == StmtKind::VarDecl || s.kind == StmtKind::ObjectDecl) {
                    declared_.insert(s.name);
                }
            });
            eachStmt(f.body.get(), [&](const Stmt& s) {
                noteExpr(s.expr.get());
                noteExpr(s.update.get());
            });
        }
        if (const SketchFunction* loop = function("loop")) facts_.loopLine = loop->line;
    }

    // try_emplace keeps the first line noted. Top-level statements are walked before the
    // functions, so a use in a global's initializer wins over one in a function body, wherever the
    // two stand.
    void noteUse(const std::string& name, int line) { facts_.firstUse.try_emplace(name, line); }

    void noteExpr(const Expr* expr) {
        eachExpr(expr, [&](const Expr& e) {
            if (e.kind == ExprKind::Ident) noteUse(e.text, e.line);
            if (e.kind == ExprKind::Assign && e.a && e.a->kind == ExprKind::Ident) {
                // Any write, in any function, puts the name here, and pinOf() then no longer
                // trusts the global's initializer as its value.
                assigned_.insert(e.a->text);
                // A plain "x = …" writes x without reading it.
                if (e.op == Operator::Assign) plainTargets_.insert(&*e.a);
            }
            if (e.kind == ExprKind::Unary &&
                (e.op == Operator::Increment || e.op == Operator::Decrement) && e.a &&
                e.a->kind == ExprKind::Ident) {
                assigned_.insert(e.a->text);
            }
        });
        // Counts the reads once the plain targets are known. "x = 5" adds none, "x = x + 1" adds
        // one for the right side, and "x++" or "x += 1" adds one for the target, so a variable
        // that is only counted up is not reported as unused.
        eachExpr(expr, [&](const Expr& e) {
            if (e.kind == ExprKind::Ident && plainTargets_.count(&e) == 0) ++reads_[e.text];
        });
    }

    // The pin an argument names, when it is a constant the review can follow.
    std::optional<std::string> pinOf(const Expr* expr, bool& byNumber, int hops = 0) const {
        // The hop limit ends a circle such as "int a = b; int b = a;", which would otherwise
        // recurse without end. Up to four names may stand between the call and the number.
        if (expr == nullptr || hops > 4) return std::nullopt;
        switch (expr->kind) {
            case ExprKind::Num:
                // The range test comes before the cast to int, so fractions, negatives and huge
                // values give no pin. 13 becomes "D13"; 99 becomes "D99", which checkPins() can
                // then look up among the board's labels.
                if (expr->number < 0 || !isWhole(expr->number) || expr->number > 1000) {
                    return std::nullopt;
                }
                byNumber = true;
                return "D" + std::to_string(static_cast<int>(expr->number));
            case ExprKind::Str:
                return expr->text;
            case ExprKind::Ident: {
                if (isPinConstant(expr->text)) return expr->text;
                auto global = globalInits_.find(expr->text);
                // A global that is never written keeps its initializer, so the value can be
                // followed. With "int led = 13; int out = led;", out leads to led, then to 13, and
                // ends as "D13". Parameters and locals without such a global give nothing.
                if (global == globalInits_.end() || assigned_.count(expr->text) > 0) {
                    return std::nullopt;
                }
                return pinOf(global->second, byNumber, hops + 1);
            }
            default:
                return std::nullopt;
        }
    }

    // Reads literals only, with an optional minus sign in front. Anything that would need
    // evaluating, such as 100 + 200, gives nothing.
    static std::optional<double> numberOf(const Expr* expr) {
        if (expr == nullptr) return std::nullopt;
        if (expr->kind == ExprKind::Num) return expr->number;
        if (expr->kind == ExprKind::Unary && expr->op == Operator::Negate && expr->a &&
            expr->a->kind == ExprKind::Num) {
            return -expr->a->number;
        }
        return std::nullopt;
    }

    // Turns a simple argument into the text used in comparisons and messages: OUTPUT stays
    // "OUTPUT" and 1 becomes "1". An empty result means the argument is more than a single word or
    // number.
    static std::string wordOf(const Expr* expr) {
        if (expr == nullptr) return {};
        if (expr->kind == ExprKind::Ident || expr->kind == ExprKind::Str) return expr->text;
        if (expr->kind == ExprKind::Num) return formatted(expr->number);
        return {};
    }

    void checkPins() {
        // Calls are gathered from all functions first and judged afterwards, so a pinMode() in a
        // function written below the digitalWrite() still counts. When a pin's mode is set more
        // than once, the last call visited stands.
        std::map<std::string, std::string> modes;
        std::vector<PinUse> writes;
        std::vector<PinUse> reads;
        std::vector<std::pair<int, double>> badAnalogWrites;
        auto visit = [&](const Expr& call) {
            if (call.kind != ExprKind::Call) return;
            const std::string name = calleeName(call);
            const Expr* first = call.args.empty() ? nullptr : call.args[0].get();
            const Expr* second = call.args.size() < 2 ? nullptr : call.args[1].get();
            bool byNumber = false;
            auto pin = pinOf(first, byNumber);
            if (name == "pinMode") {
                if (pin) modes[*pin] = wordOf(second);
            } else if (name == "digitalWrite" || name == "analogWrite") {
                if (pin) {
                    writes.push_back({name, *pin, call.line, byNumber});
                    // The first write visited is kept, in the order the functions stand in the
                    // program.
                    facts_.firstWrite.try_emplace(*pin, call.line);
                }
                auto value = name == "analogWrite" ? numberOf(second) : std::nullopt;
                // Tested apart from the pin, so a bad value is noted even when the pin is unknown.
                // 255 passes, 256 and -1 do not.
                if (value && (*value < 0 || *value > 255)) {
                    badAnalogWrites.emplace_back(call.line, *value);
                }
            } else if (name == "digitalRead" || name == "analogRead" || name == "pulseIn") {
                if (pin) reads.push_back({name, *pin, call.line, byNumber});
            }
        };
        for (const SketchFunction& f : program_.functions) eachExprIn(f.body.get(), visit);

        std::set<std::string> reported;
        for (const PinUse& write : writes) {
            auto mode = modes.find(write.pin);
            // The insert runs only for a pin not set to OUTPUT and fails the second time, so such
            // a pin is reported once, at its first write, however often it is driven.
            if ((mode != modes.end() && mode->second == "OUTPUT") ||
                !reported.insert(write.pin).second) {
                continue;
            }
            add(write.line, write.call + " drives " + write.pin +
                                ", but the sketch never calls pinMode(" + write.pin +
                                ", OUTPUT). The simulator drives the pin anyway; a real board "
                                "would leave it as an input.");
        }
        for (const auto& [line, value] : badAnalogWrites) {
            add(line, "analogWrite with " + formatted(value) +
                          " is outside 0 to 255; the value is clamped to " +
                          (value < 0 ? "0." : "255."));
        }
        for (const PinUse& read : reads) {
            auto mode = modes.find(read.pin);
            // This case comes first because analogRead(0) becomes "D0": the useful advice is about
            // the number, whatever the board or the pin's mode says of D0.
            if (read.byNumber && read.call == "analogRead") {
                add(read.line, "analogRead of a number reads the D pin of that number (" +
                                   read.pin +
                                   "), not an A pin. Write the pin's name, for example "
                                   "analogRead(A0).");
            } else if (!isBoardPinLabel(read.pin)) {
                add(read.line, read.call + " reads \"" + read.pin +
                                   "\", which the board does not have; nothing can drive it, "
                                   "so it always reads 0.");
            } else if (mode != modes.end() && mode->second == "INPUT_PULLUP") {
                add(read.line, read.call + " reads " + read.pin +
                                   ", which is set to INPUT_PULLUP, but no pull-up resistor is "
                                   "simulated: while nothing drives the pin (a button left "
                                   "open) it reads 0. Wire the pin so it sees a voltage both "
                                   "when the button is pressed and when it is not.");
            }
        }
    }

    // "if (button = HIGH)": an assignment where a comparison was meant.
    void checkConditions() {
        auto testOf = [&](const Expr* test) {
            eachExpr(test, [&](const Expr& e) {
                // Only a bare "=" is reported. An assignment in its own parentheses, as in while
                // ((c = next())), is taken as meant. The walk covers the whole test, so one nested
                // beside && is found too, while the init and update of a for loop are not looked
                // at.
                if (e.kind != ExprKind::Assign || e.op != Operator::Assign || e.parenthesized ||
                    !e.a || e.a->kind != ExprKind::Ident) {
                    return;
                }
                const std::string value = wordOf(e.b.get());
                add(e.line, "the condition sets " + e.a->text + " to " +
                                (value.empty() ? std::string("a new value") : value) +
                                " instead of comparing it, so its outcome depends on that "
                                "value, not on " +
                                e.a->text + "; write == to compare.");
            });
        };
        for (const SketchFunction& f : program_.functions) {
            eachStmt(f.body.get(), [&](const Stmt& s) {
                if (s.kind == StmtKind::If || s.kind == StmtKind::While ||
                    s.kind == StmtKind::For) {
                    testOf(s.expr.get());
                }
            });
        }
    }

    void checkDeclarations() {
        std::set<std::string> reportedUnused;
        auto unused = [&](const std::string& name, int line) {
            // reads_ counts by name, so one read of any variable called x keeps every x from being
            // reported. The set limits the finding to once per name.
            if (reads_[name] > 0 || !reportedUnused.insert(name).second) return;
            add(line, name +
                          " is declared but its value is never used; delete it, or use it "
                          "where you meant to.");
        };
        for (const StmtPtr& statement : program_.topLevel) {
            if (statement->kind == StmtKind::VarDecl) unused(statement->name, statement->line);
        }
        for (const SketchFunction& f : program_.functions) {
            std::set<std::string> counters;
            eachExprIn(f.body.get(), [&](const Expr& e) {
                if (auto name = counted(e)) counters.insert(*name);
            });
            eachStmt(f.body.get(), [&](const Stmt& s) {
                if (s.kind != StmtKind::VarDecl) return;
                // Tested before the unused check, as reads_ cannot tell a local from the global of
                // the same name.
                auto global = globals_.find(s.name);
                if (global != globals_.end()) {
                    add(s.line,
                        s.name + " is declared again inside " + f.name + "(), which makes a new " +
                            s.name + " that hides the global one of line " +
                            std::to_string(global->second) + ": changes to it end with " + f.name +
                            "() and the global never changes. Leave out the "
                            "type to use the global.");
                } else if (f.name == "loop" && counters.count(s.name) > 0 && s.expr &&
                           s.expr->kind == ExprKind::Num) {
                    add(s.line, s.name + " is declared inside loop(), so it starts again at " +
                                    formatted(s.expr->number) +
                                    " every time loop() runs and never keeps its count. "
                                    "Declare it once at the top of the sketch instead.");
                } else {
                    unused(s.name, s.line);
                }
            });
        }
        std::set<std::string> reported;
        for (const SketchFunction& f : program_.functions) {
            eachExprIn(f.body.get(), [&](const Expr& e) {
                std::optional<std::string> target;
                if (e.kind == ExprKind::Assign && e.a && e.a->kind == ExprKind::Ident) {
                    target = e.a->text;
                } else if (auto name = counted(e)) {
                    target = name;
                }
                // declared_ holds globals, objects, functions, parameters and locals of all
                // functions together, so a name declared anywhere is not reported. For the rest,
                // only the first assignment or count gets a finding.
                if (!target || declared_.count(*target) > 0 || !reported.insert(*target).second) {
                    return;
                }
                facts_.undeclared.insert(*target);
                add(e.line, *target +
                                " is never declared. The simulator makes it a global when it "
                                "is first set, but a board's compiler refuses the sketch; "
                                "declare it at the top, for example int " +
                                *target + " = 0;");
            });
        }
    }

    // "int half = count / 2; if (half == 2)": division never truncates in the language.
    void checkDivisions() {
        std::map<std::string, int> divided;  // name -> line of the division
        auto isDivision = [](const Expr* e) {
            return e != nullptr && e->kind == ExprKind::Binary && e->op == Operator::Divide;
        };
        // All divisions are noted before any comparison is judged, so a test in one function finds
        // a division written in a later one. The division must be the whole value: "count / 2" is
        // noted, "count / 2 + 1" is not. If a name is divided several times, the last one visited
        // gives the line.
        for (const StmtPtr& statement : program_.topLevel) {
            if (isDivision(statement->expr.get())) divided[statement->name] = statement->line;
        }
        for (const SketchFunction& f : program_.functions) {
            eachStmt(f.body.get(), [&](const Stmt& s) {
                if (s.kind == StmtKind::VarDecl && isDivision(s.expr.get())) {
                    divided[s.name] = s.line;
                }
            });
            eachExprIn(f.body.get(), [&](const Expr& e) {
                if (e.kind == ExprKind::Assign && e.a && e.a->kind == ExprKind::Ident &&
                    isDivision(e.b.get())) {
                    divided[e.a->text] = e.line;
                }
            });
        }
        for (const SketchFunction& f : program_.functions) {
            eachExprIn(f.body.get(), [&](const Expr& e) {
                if (e.kind != ExprKind::Binary ||
                    (e.op != Operator::Equal && e.op != Operator::NotEqual)) {
                    return;
                }
                // Tries both ways round, so "half == 2" and "2 == half" are found alike. With
                // count at 5, half is 2.5 and the test fails.
                for (const auto& [side, other] :
                     {std::pair{e.a.get(), e.b.get()}, std::pair{e.b.get(), e.a.get()}}) {
                    auto number = numberOf(other);
                    // A comparison with 2.5 is passed over, since its author already expects a
                    // fraction.
                    if (!number || !isWhole(*number) || side == nullptr) continue;
                    std::string what;
                    if (isDivision(side)) {
                        what = "the division";
                    } else if (side->kind == ExprKind::Ident && divided.count(side->text) > 0) {
                        what = side->text + " (a division, line " +
                               std::to_string(divided[side->text]) + ")";
                    } else {
                        continue;
                    }
                    add(e.line, "comparing " + what + " with the whole number " +
                                    formatted(*number) +
                                    ": / never truncates here (5 / 2 is 2.5, not 2), so the "
                                    "test only holds when the division comes out exact. To "
                                    "round down, take the remainder off first: (a - a % b) / "
                                    "b.");
                    // One finding per comparison, even if both sides would qualify.
                    break;
                }
            });
        }
    }

    // A loop that waits for the clock or an input without pausing spins until the step limit.
    void checkWaits() {
        for (const SketchFunction& f : program_.functions) {
            eachStmt(f.body.get(), [&](const Stmt& s) {
                // The clock or input must be read in the loop's own test, as in while (millis() -
                // start < 1000). A delay() anywhere in the body lets a new slice begin, so the
                // test can change. An if is left out because it does not spin.
                if ((s.kind != StmtKind::While && s.kind != StmtKind::For) ||
                    !callsAny(s.expr.get(), changesOnlyBetweenSlices) ||
                    stmtCallsAny(s.consequent.get(), isPause)) {
                    return;
                }
                // checkPace() stays silent on this flag, because a sketch stuck in such a loop
                // does not run once per tick as its findings say.
                facts_.busyWait = true;
                add(s.line,
                    "this loop waits for millis() or an input to change, but they only "
                    "change between the sketch's slices, never inside one: the loop spins "
                    "until the step limit stops the sketch. Put a delay() inside it, or test "
                    "the condition with an if in loop() and let loop() return.");
            });
        }
    }

    // Whether a function pauses, directly or (when helpers pause) through what it calls.
    bool pauses(const SketchFunction& f, int depth = 0) const {
        if (stmtCallsAny(f.body.get(), isPause)) return true;
        // The depth limit ends mutual recursion, where a calls b and b calls a; direct recursion
        // is skipped below. Without helpersPause_, only a delay() written in f itself counts.
        if (!helpersPause_ || depth > 8) return false;
        bool found = false;
        eachExprIn(f.body.get(), [&](const Expr& e) {
            if (found || e.kind != ExprKind::Call) return;
            const SketchFunction* helper = function(calleeName(e));
            if (helper != nullptr && helper != &f && pauses(*helper, depth + 1)) found = true;
        });
        return found;
    }

    // Whether loop() times itself on millis() (the non-blocking pattern), itself or in a
    // helper.
    bool timesWithClock(const SketchFunction& f, int depth = 0) const {
        bool found = false;
        // A clock call counts only inside a test, as in if (millis() - last >= 500); storing
        // millis() in a variable does not. Helpers are followed whatever helpersPause_ says, since
        // a test on the clock works the same in them.
        eachStmt(f.body.get(), [&](const Stmt& s) {
            if ((s.kind == StmtKind::If || s.kind == StmtKind::While) &&
                callsAny(s.expr.get(), isClock)) {
                found = true;
            }
        });
        if (found || depth > 8) return found;
        eachExprIn(f.body.get(), [&](const Expr& e) {
            if (found || e.kind != ExprKind::Call) return;
            const SketchFunction* helper = function(calleeName(e));
            if (helper != nullptr && helper != &f && timesWithClock(*helper, depth + 1)) {
                found = true;
            }
        });
        return found;
    }

    void checkPace() {
        for (const SketchFunction& f : program_.functions) {
            if (f.name == "setup" || f.name == "loop") continue;
            eachExprIn(f.body.get(), [&](const Expr& e) {
                if (e.kind == ExprKind::Call && isPause(calleeName(e))) {
                    // Recorded in either mode, as a fact for the caller; it becomes a finding only
                    // when helpers do not pause.
                    facts_.helperDelays.emplace_back(f.name, e.line);
                }
            });
        }
        if (!helpersPause_) {
            for (const auto& [name, line] : facts_.helperDelays) {
                add(line, "delay() inside " + name +
                              "() does not pause the sketch here: only a delay() written "
                              "directly in setup() or loop() does. Call delay() in loop() "
                              "after calling " +
                              name + "().");
            }
        }
        const SketchFunction* loop = function("loop");
        const SketchFunction* setup = function("setup");
        if (loop == nullptr || pauses(*loop) || timesWithClock(*loop) || facts_.busyWait) return;
        // Only a loop whose pace shows matters: one that prints, draws or drives a pin on
        // every pass. One that only reacts to inputs (an LED following a button) is right.
        bool shows = false;
        for (const StmtPtr& statement : loop->body->body) {
            // Only statements directly in loop() are looked at. A write inside an if is a reaction
            // to something and does not count as showing on every pass.
            const Expr* e = statement->expr.get();
            if (statement->kind != StmtKind::ExprStmt || e == nullptr ||
                e->kind != ExprKind::Call) {
                continue;
            }
            const std::string name = calleeName(*e);
            // rfind with position 0 is a prefix test, so this takes Serial.println as well as
            // Serial.print, and any method called on display.
            if (name.rfind("Serial.print", 0) == 0 || name == "digitalWrite" ||
                name == "analogWrite" || name.rfind("display.", 0) == 0) {
                shows = true;
            }
        }
        if (!shows) return;
        // When setup() has the only delays, the sketch gets advice to move them, in place of the
        // general finding.
        if (setup != nullptr && pauses(*setup)) {
            add(loop->line,
                "setup() pauses with delay(), but loop() never does, so loop() runs once per "
                "simulation tick and its pace changes with the simulation speed. The delays "
                "that set a pace belong in loop().");
            return;
        }
        add(loop->line,
            "loop() never calls delay(), so it runs once per simulation tick and its pace "
            "changes with the simulation speed (a real board would run it thousands of times "
            "a second). Add a delay() in loop() to set the pace.");
    }

    // A blink whose second half lasts no time: no pause between the last write of a pin and
    // loop() starting over with its first write.
    void checkBlink() {
        const SketchFunction* loop = function("loop");
        if (loop == nullptr || !loop->body) return;
        struct Step {
            std::string pin;  // empty for a pause
            std::string value;
            int line;
        };
        // The direct statements of loop() become a list of writes and pauses in order.
        // digitalWrite(13, HIGH); delay(500); digitalWrite(13, LOW); gives D13 HIGH, a pause, D13
        // LOW.
        std::vector<Step> steps;
        for (const StmtPtr& statement : loop->body->body) {
            const Expr* e = statement->expr.get();
            if (statement->kind != StmtKind::ExprStmt || e == nullptr ||
                e->kind != ExprKind::Call) {
                // A pause hidden in a branch or a loop makes the order unknowable.
                if (stmtCallsAny(statement.get(), isPause)) return;
                continue;
            }
            const std::string name = calleeName(*e);
            if (isPause(name)) {
                steps.push_back({"", "", e->line});
            } else if (name == "digitalWrite" && e->args.size() >= 2) {
                bool byNumber = false;
                auto pin = pinOf(e->args[0].get(), byNumber);
                const std::string value = wordOf(e->args[1].get());
                // A write whose pin or value cannot be named is left out of the list, so the check
                // compares known values only.
                if (pin && !value.empty()) steps.push_back({*pin, value, e->line});
            } else if (function(name) != nullptr && helpersPause_ && pauses(*function(name))) {
                // A helper that pauses counts as one pause at its call; the pins it writes itself
                // are not followed.
                steps.push_back({"", "", e->line});
            }
        }
        std::set<std::string> pins;
        for (const Step& step : steps) {
            if (!step.pin.empty()) pins.insert(step.pin);
        }
        for (const std::string& pin : pins) {
            // Starts past the end so that the first match sets it. Names in pins come from steps,
            // so a match exists and both indexes are valid afterwards.
            std::size_t first = steps.size();
            std::size_t last = 0;
            std::set<std::string> values;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (steps[i].pin != pin) continue;
                first = std::min(first, i);
                last = i;
                values.insert(steps[i].value);
            }
            // Starting over must change the pin for this to matter. HIGH, LOW, HIGH ends as it
            // begins, so the last value simply carries on into the next pass.
            if (values.size() < 2 || steps[last].value == steps[first].value) continue;
            bool paused = false;
            // loop() starts over after its last step, so the time the last value lasts is made of
            // the pauses after it plus those before the pin's first write. A delay() in either
            // place is enough. In the example above there is neither, so LOW lasts no time and D13
            // looks always on.
            for (std::size_t i = last + 1; i < steps.size(); ++i) paused |= steps[i].pin.empty();
            for (std::size_t i = 0; i < first; ++i) paused |= steps[i].pin.empty();
            if (paused) continue;
            add(steps[last].line, "after digitalWrite(" + pin + ", " + steps[last].value +
                                      ") loop() ends and starts again at once with digitalWrite(" +
                                      pin + ", " + steps[first].value + "), so " + pin + " stays " +
                                      steps[last].value +
                                      " for no time at all (an LED on it looks always " +
                                      (steps[first].value == "HIGH" ? "on" : "off") +
                                      "). Add a delay() after this line.");
        }
    }

    const SketchProgram& program_;
    bool helpersPause_;
    SketchFacts facts_;
    std::map<std::string, int> globals_;  // name -> line
    // Points at the initializers in the program's tree, for pinOf() to follow.
    std::map<std::string, const Expr*> globalInits_;
    std::set<std::string> declared_;
    std::set<std::string> assigned_;
    // Nodes, not names: the x on the left of "x = 5" is in here, while another x elsewhere is a
    // different node and counts as a read.
    std::set<const Expr*> plainTargets_;
    std::map<std::string, int> reads_;
};

}  // namespace

SketchFacts checkSketch(const SketchProgram& program, bool helpersPause) {
    return Checker(program, helpersPause).run();
}

std::optional<SketchFacts> checkSketchText(std::string_view code) {
    // Text that makes any step throw a standard exception gives no facts at all, which a caller
    // can tell from a sketch without findings. Helpers are taken to pause here.
    try {
        SketchParser parser(tokenizeSketch(preprocessSketch(code)));
        return checkSketch(parser.parseProgram(), true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace voltaro::backend
