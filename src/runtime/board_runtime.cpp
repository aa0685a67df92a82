/*
 * Runs a sketch in slices, one per tick, and collects what it does to pins, serial output and the
 * display. setCode clears the execution state and compiles; each tick then stores the inputs, ends
 * finished tones, runs due interrupt handlers and resumes setup or loop until it pauses, finishes
 * or fails. A pause is remembered as a wake time, and a run-time error stops execution until
 * another load. Display calls change a draft, commitOled copies it to a pending picture, and
 * publishCommit turns that into an immutable framebuffer at the end of the tick or load.
 */
#include "runtime/board_runtime.h"

#include <algorithm>
#include <cmath>

namespace voltaro {

namespace {

// The first `limit` units of text, never splitting a surrogate pair.
std::u16string_view prefixUnits(std::u16string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    // A high surrogate as the last kept unit would lose its partner, so it is left out too: a
    // limit of 2 on one letter followed by a surrogate pair keeps just the letter.
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    return text.substr(0, cut);
}

}  // namespace

bool isBoardPinLabel(std::string_view label) {
    static const std::set<std::string, std::less<>> labels = {
        "D0",  "D1",  "D2",  "D3",  "D4",  "D5",  "D6",  "D7",  "D8",  "D9",
        "D10", "D11", "D12", "D13", "SCL", "SDA", "A0",  "A1",  "A2",  "A3",
        "A4",  "A5",  "A6",  "A7",  "VIN", "5V",  "3V3", "GND", "RST", "AREF"};
    return labels.contains(label);
}

// The committed picture is set before the code loads, so getOledFramebuffer has one to return even
// if the sketch never displays anything.
BoardRuntime::BoardRuntime(std::string_view code)
    : oledCommitted_(std::make_shared<const OledFramebuffer>(createOledFramebuffer())),
      guard_(std::make_shared<StepGuard>()) {
    setCode(code);
}

BoardRuntime::~BoardRuntime() {
    // Runs refer to the loaded program; let them go first.
    setupGen_.reset();
    loopGen_.reset();
}

void BoardRuntime::setCode(std::string_view text) {
    // After a failed compile factory_ is null, so the same text is compiled again. A loaded sketch
    // is not restarted by its own text, even after a run-time error.
    if (factory_ && text == code_) return;
    code_ = std::string(text);
    // This must come before factory_ is released, because the runs it drops refer to the loaded
    // program.
    resetExecutionState();
    factory_.reset();
    CompileResult compiled = compileSketch(code_, buildApiObject());
    if (compiled.ok()) {
        factory_ = std::move(compiled.sketch);
        compileError_.reset();
    } else {
        compileError_ = compiled.error;
    }
    publishCommit();  // the top-level declarations may have called display()
}

// Serial input, logged lines, the partial line and the display state are not touched here; only
// execution, pin, tone and interrupt state goes back to its start.
void BoardRuntime::resetExecutionState() {
    startMs_.reset();
    setupGen_.reset();
    loopGen_.reset();
    wakeAtMs_.reset();
    setupDone_ = false;
    runtimeError_.reset();
    pinDriveVolts_.clear();
    pullUpPins_.clear();
    stubbedNames_.clear();
    pinModes_.clear();
    tones_.clear();
    toneEndsAtMs_.clear();
    interrupts_.clear();
    interruptsEnabled_ = true;
}

void BoardRuntime::receiveSerial(std::string_view utf8) {
    // Read characters are dropped only now, so reading stays cheap between arrivals.
    serialInput_.erase(0, serialInputRead_);
    serialInputRead_ = 0;
    std::u16string units = utf8ToUtf16(utf8);
    std::size_t room =
        MAX_SERIAL_INPUT_UNITS - std::min(MAX_SERIAL_INPUT_UNITS, serialInput_.size());
    // The end of the new text is what gets dropped, not older unread input: with 4090 units held,
    // 10 arriving units leave 6.
    serialInput_.append(units, 0, std::min(room, units.size()));
}

int BoardRuntime::serialPeek() const {
    // Units are non-negative as int, so -1 cannot be mistaken for a character.
    return serialInputRead_ < serialInput_.size() ? serialInput_[serialInputRead_] : -1;
}

int BoardRuntime::serialRead() {
    int c = serialPeek();
    if (c >= 0) ++serialInputRead_;
    return c;
}

void BoardRuntime::endFinishedTones(double nowMs) {
    for (auto it = toneEndsAtMs_.begin(); it != toneEndsAtMs_.end();) {
        if (nowMs >= it->second) {
            tones_.erase(it->first);
            setDrive(it->first, 0.0);
            // The entry goes last because its key is still in use by the two calls above; erase
            // returns the next valid iterator.
            it = toneEndsAtMs_.erase(it);
        } else {
            ++it;
        }
    }
}

// Handlers of the pins whose level changed since the last tick, each run to its end.
void BoardRuntime::runInterrupts() {
    if (!factory_ || runtimeError_) return;
    // Handlers are collected first and run after the loop, so one that changes interrupts_ cannot
    // disturb the iteration.
    std::vector<SketchValue> due;
    for (auto& [label, interrupt] : interrupts_) {
        int level = inputVolts(label) >= DIGITAL_THRESHOLD_VOLTS ? 1 : 0;
        int last = interrupt.lastLevel;
        // The level is recorded even while interrupts are disabled, so an edge in that time is
        // lost rather than delivered later. The edge modes also need a known last level, so they
        // cannot fire on the first check, while LOW and HIGH can.
        interrupt.lastLevel = level;
        bool fire = false;
        switch (interrupt.mode) {
            case 0:  // LOW: for as long as the pin is low
                fire = level == 0;
                break;
            case 1:  // CHANGE
                fire = last >= 0 && level != last;
                break;
            case 2:  // FALLING
                fire = last == 1 && level == 0;
                break;
            case 3:  // RISING
                fire = last == 0 && level == 1;
                break;
            default:  // HIGH
                fire = level == 1;
                break;
        }
        if (fire && interruptsEnabled_) due.push_back(interrupt.handler);
    }
    for (const SketchValue& handler : due) {
        EntryRun run = startHandler(*factory_, handler);
        // Each handler gets a fresh step count, so one does not use up the allowance of the next.
        guard_->steps = 0;
        guard_->clockRead = false;
        SliceOutcome outcome = resumeEntry(run);
        if (outcome.kind == SliceOutcome::Kind::Failed) {
            runtimeError_ = outcome.message;
            // The remaining due handlers are skipped, and tick sees runtimeError_ and skips the
            // slice as well.
            return;
        }
    }
}

BoardTickResult BoardRuntime::tick(double nowMs, const PinVoltageMap& pinInputVolts,
                                   const PulseInputMap& pulseInputs) {
    pinInputVolts_ = pinInputVolts;
    pulseInputs_ = pulseInputs;
    if (!startMs_) startMs_ = nowMs;
    // The sketch's clock starts at the first tick after a load: a first tick at 5000 and one at
    // 5250 give 250.
    millisOverride_ = nowMs - *startMs_;
    nowMs_ = nowMs;
    endFinishedTones(nowMs);
    runInterrupts();
    if (factory_ && !runtimeError_) runSlice(nowMs);
    // Publishing happens whether or not the slice failed, so a picture displayed just before an
    // error still appears.
    publishCommit();

    BoardTickResult result;
    result.pinDriveVolts = pinDriveVolts_;
    result.serialLog.reserve(serialLog_.size());
    for (const std::u16string& line : serialLog_) result.serialLog.push_back(utf16ToUtf8(line));
    // Lines are delivered once, whereas an error is reported again on every tick until a load
    // clears it.
    serialLog_.clear();
    if (runtimeError_) {
        result.error = runtimeError_;
    } else if (compileError_) {
        result.error = compileError_;
    }
    return result;
}

void BoardRuntime::runSlice(double nowMs) {
    // A NaN wake time compares false, so such a pause ends on the next tick.
    if (wakeAtMs_ && nowMs < *wakeAtMs_) return;
    wakeAtMs_.reset();
    // A reference, so a paused run stays in its member and the next slice resumes it where it
    // stopped.
    std::optional<EntryRun>& run = setupDone_ ? loopGen_ : setupGen_;
    if (!run) run = startEntry(*factory_, setupDone_ ? "loop" : "setup");
    SliceOutcome outcome = stepGenerator(*run, nowMs);
    switch (outcome.kind) {
        case SliceOutcome::Kind::Paused:
            break;
        case SliceOutcome::Kind::Finished:
            // The next run of loop starts on the next tick, not on this one.
            run.reset();
            setupDone_ = true;
            break;
        case SliceOutcome::Kind::Failed:
            runtimeError_ = outcome.message;
            break;
    }
}

SliceOutcome BoardRuntime::stepGenerator(EntryRun& run, double nowMs) {
    guard_->steps = 0;
    guard_->clockRead = false;
    SliceOutcome outcome = resumeEntry(run);
    if (outcome.kind == SliceOutcome::Kind::Paused) {
        // A negative pause counts as zero: at 1000, a pause of 250 wakes at 1250 and one of -5 at
        // 1000.
        wakeAtMs_ = nowMs + (outcome.ms > 0 ? outcome.ms : 0.0);
        if (std::isnan(outcome.ms)) wakeAtMs_ = outcome.ms;
    }
    return outcome;
}

void BoardRuntime::log(std::string line) {
    std::u16string units = utf8ToUtf16(line);
    // The board's own lines obey the cap printed lines do (a stand-in's name can be long).
    if (units.size() > MAX_SERIAL_LINE_UNITS) {
        std::u16string kept(prefixUnits(units, MAX_SERIAL_LINE_UNITS));
        kept.append(SERIAL_TRUNCATION_MARK);
        units = std::move(kept);
    }
    // This bypasses serialLineBuffer_, so a board message appears ahead of a line the sketch has
    // not finished.
    logUnits(std::move(units));
}

void BoardRuntime::logUnits(std::u16string line) {
    serialLog_.push_back(std::move(line));
    while (serialLog_.size() > MAX_SERIAL_LOG_LINES) serialLog_.pop_front();
}

void BoardRuntime::noteStub(const std::string& key) {
    // insert reports true only for a new name, so a stub called in every loop is logged once per
    // load.
    if (stubbedNames_.insert(key).second) {
        log("[sim] '" + key + "' is not simulated — calls are no-ops.");
    }
}

void BoardRuntime::appendSerial(std::u16string_view text) {
    if (serialLineTruncated_) return;
    // This cannot wrap around: the buffer passes the cap only by the truncation mark, and then the
    // flag returns early above.
    std::size_t room = MAX_SERIAL_LINE_UNITS - serialLineBuffer_.size();
    if (text.size() <= room) {
        serialLineBuffer_.append(text);
        return;
    }
    serialLineBuffer_.append(prefixUnits(text, room));
    serialLineBuffer_.append(SERIAL_TRUNCATION_MARK);
    serialLineTruncated_ = true;
}

void BoardRuntime::printlnSerial(std::u16string_view text) {
    appendSerial(text);
    logUnits(std::move(serialLineBuffer_));
    // A moved-from string has unspecified contents, so it is cleared before the next line starts.
    serialLineBuffer_.clear();
    serialLineTruncated_ = false;
}

void BoardRuntime::commitOled() {
    if (oledPending_.pixels != oledDraft_.pixels) oledPending_.pixels = oledDraft_.pixels;
    std::deque<OledTextCommand>& pending = pendingTexts_;
    const std::deque<OledTextCommand>& draft = draftTexts_;
    // A clear restarts the sequence numbers at 0, so the two windows can be compared only within
    // the same clear generation; otherwise the whole draft is copied.
    if (pendingClearGen_ != draftClearGen_) {
        pending = draft;
    } else {
        // Each window starts at its sequence count minus its size. With pending [0, 100) and draft
        // [10, 266), 10 old texts are dropped and copying starts at 100, draft index 90, adding
        // 166 for a total of 256.
        std::uint64_t draftFirst = draftTextSeq_ - draft.size();
        std::uint64_t pendingFirst = pendingTextSeq_ - pending.size();
        auto dropped = std::min<std::uint64_t>(draftFirst - pendingFirst, pending.size());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(dropped));
        std::uint64_t from = std::max(pendingTextSeq_, draftFirst);
        pending.insert(pending.end(),
                       draft.begin() + static_cast<std::ptrdiff_t>(from - draftFirst), draft.end());
    }
    pendingClearGen_ = draftClearGen_;
    pendingTextSeq_ = draftTextSeq_;
    commitPending_ = true;
}

void BoardRuntime::clearOledDraft() {
    clearOledFramebuffer(oledDraft_);
    draftTexts_.clear();
    // Without a new generation, commitOled would compare the restarted count with windows from
    // before the clear.
    ++draftClearGen_;
    draftTextSeq_ = 0;
}

void BoardRuntime::publishCommit() {
    if (!commitPending_) return;
    commitPending_ = false;
    // A new object each time leaves pictures already handed out unchanged.
    auto committed = std::make_shared<OledFramebuffer>();
    committed->pixels = oledPending_.pixels;
    committed->textCommands.assign(pendingTexts_.begin(), pendingTexts_.end());
    oledCommitted_ = std::move(committed);
}

void BoardRuntime::emitOledText(std::u16string_view text, bool newline) {
    OledTextCommand command{textCursor_.x, textCursor_.y,
                            utf16ToUtf8(prefixUnits(text, MAX_OLED_TEXT_UNITS)), textCursor_.size,
                            textCursor_.on};
    auto& commands = draftTexts_;
    if (commands.size() >= MAX_OLED_TEXT_COMMANDS) commands.pop_front();
    commands.push_back(std::move(command));
    // Counts texts that were pushed out as well, which keeps the window start used by commitOled
    // correct.
    ++draftTextSeq_;
    if (newline) {
        textCursor_.x = 0;
        textCursor_.y += 8 * textCursor_.size;
    } else {
        // A character cell is 6 by 8 pixels times the size: three units at size 2 move x by 36,
        // and a newline moves y by 16.
        textCursor_.x += 6 * static_cast<double>(text.size()) * textCursor_.size;
    }
}

void BoardRuntime::setDrive(const std::string& label, double volts) {
    auto it = std::find_if(pinDriveVolts_.begin(), pinDriveVolts_.end(),
                           [&](const auto& drive) { return drive.first == label; });
    if (it != pinDriveVolts_.end()) {
        // Updating in place keeps the pin's position in the drive order.
        it->second = volts;
        return;
    }
    if (!isBoardPinLabel(label)) {
        if (label.size() > MAX_PIN_LABEL_BYTES) return;
        auto foreign =
            std::count_if(pinDriveVolts_.begin(), pinDriveVolts_.end(),
                          [](const auto& drive) { return !isBoardPinLabel(drive.first); });
        // Reaching the limit means at least one foreign entry exists, so the search below finds
        // one and erase never receives end().
        if (static_cast<std::size_t>(foreign) >= MAX_FOREIGN_PIN_DRIVES) {
            pinDriveVolts_.erase(
                std::find_if(pinDriveVolts_.begin(), pinDriveVolts_.end(),
                             [](const auto& drive) { return !isBoardPinLabel(drive.first); }));
        }
    }
    pinDriveVolts_.emplace_back(label, volts);
}

// Unlike driving 0 volts, this takes the pin out of the list; an absent label changes nothing.
void BoardRuntime::removeDrive(const std::string& label) {
    std::erase_if(pinDriveVolts_, [&](const auto& drive) { return drive.first == label; });
}

// A pin without a supplied voltage reads as 0 volts, which runInterrupts treats as low.
double BoardRuntime::inputVolts(const std::string& label) const {
    auto it = pinInputVolts_.find(label);
    return it == pinInputVolts_.end() ? 0.0 : it->second;
}

}  // namespace voltaro
