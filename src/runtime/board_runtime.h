#pragma once
// The virtual microcontroller behind one board part: it compiles the sketch when its text
// changes, runs setup once and then loop again and again, one slice per simulation tick,
// and keeps the pins, the serial log and the OLED picture that the sketch's built-ins act on.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/compile_sketch.h"
#include "runtime/oled_framebuffer.h"
#include "runtime/sketch_api.h"
#include "runtime/vm.h"

namespace voltaro {

// Volts the board drives onto a HIGH pin, and the digital read threshold.
inline constexpr double BOARD_HIGH_VOLTS = 3.3;
inline constexpr double DIGITAL_THRESHOLD_VOLTS = 1.65;
// The internal pull-up that INPUT_PULLUP switches on, towards BOARD_HIGH_VOLTS (an ESP32's
// is 30 to 80 kilohms).
inline constexpr double PULL_UP_OHMS = 45000;
// Serial lines one tick can deliver; older ones of the same tick are dropped.
inline constexpr std::size_t MAX_SERIAL_LOG_LINES = 200;
// A sketch is hostile input, so everything it can grow is bounded. A serial line (the
// partial line included) keeps its first MAX_SERIAL_LINE_UNITS code units and then shows
// SERIAL_TRUNCATION_MARK; an OLED text command keeps its first MAX_OLED_TEXT_UNITS (the
// cursor still advances by the whole text); a framebuffer keeps its newest
// MAX_OLED_TEXT_COMMANDS text commands.
inline constexpr std::size_t MAX_SERIAL_LINE_UNITS = 4096;
inline constexpr std::size_t MAX_OLED_TEXT_UNITS = 256;
inline constexpr std::size_t MAX_OLED_TEXT_COMMANDS = 256;
inline constexpr std::u16string_view SERIAL_TRUNCATION_MARK = u"…";
// Labels the board lacks are accepted but go nowhere: at most MAX_FOREIGN_PIN_DRIVES of them
// stay in the drive list (the oldest leaves first), and one longer than
// MAX_PIN_LABEL_BYTES is not recorded at all. The board's own pins are never dropped.
inline constexpr std::size_t MAX_FOREIGN_PIN_DRIVES = 32;
inline constexpr std::size_t MAX_PIN_LABEL_BYTES = 64;

// Characters the serial receive buffer holds; what arrives past it is dropped, as a full
// buffer on the board drops it.
inline constexpr std::size_t MAX_SERIAL_INPUT_UNITS = 4096;
// Interrupt handlers that may run between two slices (one per watched pin and edge).
inline constexpr std::size_t MAX_INTERRUPT_PINS = 32;

// The labels of the board's 30 pins.
bool isBoardPinLabel(std::string_view label);

using PinVoltageMap = std::map<std::string, double, std::less<>>;  // pin label -> volts
using PulseInputMap = std::map<std::string, double, std::less<>>;  // pin label -> µs
// Driven pins in the order the sketch first drove them (a removed pin driven again goes last).
using PinDriveList = std::vector<std::pair<std::string, double>>;
// The mode pinMode() last gave each pin: "INPUT", "OUTPUT", "INPUT_PULLUP", ...
using PinModeMap = std::map<std::string, std::string, std::less<>>;
// Pins sounding a tone(), and its frequency in hertz.
using ToneMap = std::map<std::string, double, std::less<>>;

struct BoardTickResult {
    PinDriveList pinDriveVolts;
    std::vector<std::string> serialLog;  // since the previous tick, oldest first
    std::optional<std::string> error;    // run-time error, else compile error
};

// Where display.print writes next.
struct OledTextCursor {
    double x = 0;
    double y = 0;
    double size = 1;
    bool on = true;
};

class BoardRuntime {
  public:
    explicit BoardRuntime(std::string_view code = {});
    ~BoardRuntime();
    // The built-ins hold a pointer to their runtime.
    BoardRuntime(const BoardRuntime&) = delete;
    BoardRuntime& operator=(const BoardRuntime&) = delete;

    // Compiles when the text differs from the last one or nothing is loaded yet.
    void setCode(std::string_view text);
    // One slice of the sketch at nowMs (any monotonic millisecond clock).
    BoardTickResult tick(double nowMs, const PinVoltageMap& pinInputVolts,
                         const PulseInputMap& pulseInputs = {});
    // The picture last committed by display.display(); never changed afterwards.
    std::shared_ptr<const OledFramebuffer> getOledFramebuffer() const { return oledCommitted_; }
    const std::optional<std::string>& getCompileError() const { return compileError_; }

    const std::string& code() const { return code_; }
    const std::optional<std::string>& runtimeError() const { return runtimeError_; }
    const PinDriveList& pinDriveVolts() const { return pinDriveVolts_; }
    // Pins whose mode is INPUT_PULLUP; a pin that is also driven follows its drive.
    const std::set<std::string, std::less<>>& pullUpPins() const { return pullUpPins_; }
    // The mode pinMode() last set on each pin since the load; a pin never given one is absent.
    const PinModeMap& pinModes() const { return pinModes_; }
    // The tones sounding after the last tick.
    const ToneMap& tones() const { return tones_; }
    // Text arriving on the serial port: Serial.available(), read() and the rest see it from
    // the next slice on.
    void receiveSerial(std::string_view utf8);

  private:
    void resetExecutionState();
    // A fresh set of built-in names for one load (in sketch_builtins.cpp).
    SketchApi buildApiObject();
    void appendSerial(std::u16string_view text);
    void printlnSerial(std::u16string_view text);
    void log(std::string line);
    void logUnits(std::u16string line);
    void noteStub(const std::string& key);
    void emitOledText(std::u16string_view text, bool newline);
    // display.display(): the draft as it is now becomes the picture to commit.
    void commitOled();
    void clearOledDraft();
    // Publishes the picture display() last asked for as the committed framebuffer.
    void publishCommit();
    // Runs one slice of run; the outcome's pause sets wakeAtMs_.
    SliceOutcome stepGenerator(EntryRun& run, double nowMs);
    void runSlice(double nowMs);

    void runInterrupts();
    void endFinishedTones(double nowMs);
    // Serial input: the first unit, consumed or not; -1 when there is none.
    int serialPeek() const;
    int serialRead();

    void setDrive(const std::string& label, double volts);
    void removeDrive(const std::string& label);
    double inputVolts(const std::string& label) const;

    std::string code_;
    std::optional<std::string> compileError_;
    std::optional<std::string> runtimeError_;
    std::unique_ptr<LoadedSketch> factory_;
    std::optional<double> startMs_;
    std::optional<EntryRun> setupGen_;
    bool setupDone_ = false;
    std::optional<EntryRun> loopGen_;
    std::optional<double> wakeAtMs_;
    PinDriveList pinDriveVolts_;
    std::set<std::string, std::less<>> pullUpPins_;
    PinVoltageMap pinInputVolts_;
    PulseInputMap pulseInputs_;
    // Kept as code units: only the newest MAX_SERIAL_LOG_LINES of a tick are ever delivered,
    // so only those are converted to UTF-8, at the tick's end.
    std::deque<std::u16string> serialLog_;
    std::u16string serialLineBuffer_;
    bool serialLineTruncated_ = false;
    // Where display calls draw: the pixels here, the texts in draftTexts_ (a deque, so that
    // the oldest leaves in constant time once the list is full).
    OledFramebuffer oledDraft_;
    std::deque<OledTextCommand> draftTexts_;
    std::shared_ptr<const OledFramebuffer> oledCommitted_;
    // Only the last display() of a slice can ever be seen, so display() copies into one
    // reused picture, only what changed since the last one, and the slice's end publishes it.
    // The draft's texts are the window [seq - size, seq) of those printed since clear number
    // gen; the pending picture's likewise, so only new texts are copied.
    OledFramebuffer oledPending_;  // its pixels; its texts are pendingTexts_
    std::deque<OledTextCommand> pendingTexts_;
    bool commitPending_ = false;
    std::uint64_t draftTextSeq_ = 0;
    std::uint64_t draftClearGen_ = 0;
    std::uint64_t pendingTextSeq_ = 0;
    std::uint64_t pendingClearGen_ = 0;
    OledTextCursor textCursor_;
    std::shared_ptr<StepGuard> guard_;
    std::set<std::string, std::less<>> stubbedNames_;
    double millisOverride_ = 0;
    PinModeMap pinModes_;
    ToneMap tones_;
    std::map<std::string, double, std::less<>> toneEndsAtMs_;
    std::u16string serialInput_;
    std::size_t serialInputRead_ = 0;  // units of serialInput_ already read
    struct Interrupt {
        SketchValue handler;
        int mode = 0;        // the board's CHANGE, FALLING, RISING (or LOW, HIGH levels)
        int lastLevel = -1;  // -1 until the first tick after attachInterrupt
    };
    std::map<std::string, Interrupt, std::less<>> interrupts_;
    bool interruptsEnabled_ = true;
    double nowMs_ = 0;
};

}  // namespace voltaro
