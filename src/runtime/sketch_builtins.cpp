// The built-in names a sketch can use: constants, pins and time, Serial and display.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <span>

#include "runtime/board_runtime.h"
#include "runtime/core_builtins.h"
#include "runtime/number_format.h"

namespace voltaro {

namespace {

using Args = std::span<const SketchValue>;

// A value that does not convert comes back as NaN, so callers where that matters test for it, as
// analogWrite and tone do.
double numberArg(Args args, std::size_t index) {
    return toNumber(nativeArg(args, index));
}

// A number n names the pin "Dn" (0 is D0, not A0); anything else names the pin by its text.
// A label too long to be recorded stays too long, but a huge text is not copied whole.
std::string pinLabel(const SketchValue& pin) {
    if (pin.isNumber()) return "D" + formatNumber(pin.asNumber());
    // The one unit kept past the limit is deliberate: a unit takes at least one byte in UTF-8, so
    // an overlong label still measures above MAX_PIN_LABEL_BYTES and the size tests in pinMode and
    // tone turn it away. Cutting at the limit itself would make it pass for a shorter pin name.
    if (pin.isText()) return utf16ToUtf8(pin.asText().substr(0, MAX_PIN_LABEL_BYTES + 1));
    return toUtf8(pin);
}

// The text form of v, viewing a text in place rather than copying it (prints of a huge
// text in a loop would otherwise copy it on every call).
std::u16string_view textForm(const SketchValue& v, std::u16string& storage) {
    if (v.isText()) return v.asText();
    // The returned view points into the caller's storage, which must outlive it and stay unchanged
    // while the view is in use.
    storage = toText(v);
    return storage;
}

// As textForm, with undefined (a missing argument included) as the empty text.
std::u16string_view lineTextForm(const SketchValue& v, std::u16string& storage) {
    if (v.isUndefined()) return {};
    return textForm(v, storage);
}

// A colour means lit unless it is the number zero, so a missing colour is lit.
bool colourIsLit(const SketchValue& colour) {
    // A text counts as lit whatever it says, and so does NaN, because only a number equal to zero
    // is dark.
    return !(colour.isNumber() && colour.asNumber() == 0);
}

// Nearest integer, halves upward.
double roundHalfUp(double v) {
    // 2.5 gives 3 and -2.5 gives -2. Comparing the fraction avoids adding 0.5 first, which would
    // round 0.49999999999999994 up to 1. NaN fails the comparison and comes back as NaN, which
    // analogRead relies on.
    double floor = std::floor(v);
    return v - floor >= 0.5 ? floor + 1 : floor;
}

// What print(x) and print(x, base) write: with a base (or digit count), a number in that
// form and a character as its code, as the board prints a char given a base.
std::u16string_view printForm(Args args, std::u16string& storage, bool line) {
    const SketchValue& v = nativeArg(args, 0);
    // An explicit undefined as second argument counts as no base at all.
    if (args.size() >= 2 && !nativeArg(args, 1).isUndefined()) {
        int base = static_cast<int>(toNumber(nativeArg(args, 1)));
        if (v.isNumber() || v.isBoolean()) {
            storage = utf8ToUtf16(formatNumberWith(toNumber(v), base));
            return storage;
        }
        // A single character is formatted by its code, so 'A' goes in as 65. A longer text has no
        // single code: it falls through to the last line and is written unchanged.
        if (v.isText() && v.asText().size() == 1) {
            storage = utf8ToUtf16(formatNumberWith(v.asText()[0], base));
            return storage;
        }
    }
    // The two forms differ for undefined alone: println writes an empty line for it, while print
    // writes its text form.
    return line ? lineTextForm(v, storage) : textForm(v, storage);
}

// printf's conversions: flags, width, precision and length letters as C reads them; %d %i
// %u %x %X %o %c %s %f %e %g %%.
std::u16string formatPrintf(Args args) {
    std::u16string storage;
    std::u16string format(textForm(nativeArg(args, 0), storage));
    std::u16string out;
    // Argument 0 is the format itself, so the first conversion takes argument 1.
    std::size_t next = 1;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        if (c != u'%') {
            out.push_back(c);
            continue;
        }
        // Rebuilds the conversion as a narrow string for snprintf, while j runs ahead of i through
        // the format. The units copied into it are ASCII, so the casts to char lose nothing.
        std::string spec = "%";
        std::size_t j = i + 1;
        while (j < format.size() &&
               std::u16string_view(u"-+ #0").find(format[j]) != std::u16string_view::npos) {
            spec.push_back(static_cast<char>(format[j++]));
        }
        auto digits = [&] {
            while (j < format.size() && format[j] >= u'0' && format[j] <= u'9' &&
                   spec.size() < 12) {
                spec.push_back(static_cast<char>(format[j++]));
            }
        };
        digits();
        if (j < format.size() && format[j] == u'.') {
            spec.push_back('.');
            ++j;
            digits();
        }
        // Length letters are dropped because the integer conversions below add their own "ll":
        // "%ld" and "%d" both become "%lld".
        while (j < format.size() &&
               std::u16string_view(u"lhzjt").find(format[j]) != std::u16string_view::npos) {
            ++j;
        }
        // The format ended before a conversion letter, so the unfinished piece is written as it
        // stands: "50%" prints "50%".
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        char16_t conv = format[j];
        // Moves the loop onto the conversion letter, so that its ++i goes on just behind it. This
        // has to precede every continue below, or the letters of the conversion would be printed
        // as ordinary text.
        i = j;
        if (conv == u'%') {
            out.push_back(u'%');
            continue;
        }
        // Taken after the %% case, which uses up no argument.
        const SketchValue& v = nativeArg(args, next++);
        char buffer[512];
        switch (conv) {
            case u'd':
            case u'i':
                // The length put into spec and the cast of the argument have to agree, since
                // snprintf reads the argument by what spec says. NaN and infinity have no integer
                // value and print as 0.
                spec += "lld";
                std::snprintf(buffer, sizeof buffer, spec.c_str(),
                              static_cast<long long>(std::isfinite(toNumber(v)) ? toNumber(v) : 0));
                break;
            case u'u':
            case u'x':
            case u'X':
            case u'o':
                spec += "ll";
                spec.push_back(static_cast<char>(conv));
                std::snprintf(buffer, sizeof buffer, spec.c_str(),
                              static_cast<unsigned long long>(toUint32(v)));
                break;
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
                spec.push_back(static_cast<char>(conv));
                std::snprintf(buffer, sizeof buffer, spec.c_str(), toNumber(v));
                break;
            case u'c': {
                // A number is taken as a character code, so 65 writes 'A', with the low 16 bits
                // kept. Anything else gives the first unit of its text, and an empty text writes
                // nothing.
                std::u16string ch =
                    v.isNumber() ? std::u16string(1, static_cast<char16_t>(toUint32(v) & 0xFFFF))
                                 : toText(v).substr(0, 1);
                out.append(ch);
                continue;
            }
            case u's':
                // Appended directly rather than through buffer, so a long text is not cut at 512
                // bytes.
                out.append(toText(v));
                continue;
            default:
                out.append(format.substr(i - (j - i), 1));
                continue;
        }
        out.append(utf8ToUtf16(buffer));
    }
    return out;
}

using Native = std::function<SketchValue(Args)>;

// The name is used twice: as the key the sketch looks up and as the name the function object
// carries.
void defineFunction(SketchApi& api, const std::string& name, Native fn) {
    api.define(name, FunctionCell::native(name, std::move(fn)));
}

// The function carries the qualified name, such as "Serial.print", while the object knows it by
// the short one.
void defineMember(BuiltinObject& object, const std::string& name, Native fn) {
    object.define(name, FunctionCell::native(object.name() + "." + name, std::move(fn)));
}

// Wraps a member that returns nothing.
template <typename Fn>
Native returningUndefined(Fn fn) {
    // Native has to return a SketchValue, so this adapter runs a callable without a result and
    // supplies undefined. The callable is moved into the closure, which therefore owns it.
    return [fn = std::move(fn)](Args args) {
        fn(args);
        return SketchValue::undefined();
    };
}

}  // namespace

// Builds the table of names handed to the executor. The functions act on the runtime's own state
// through a captured this, so neither the returned api nor a function taken from it may be called
// once this BoardRuntime is gone.
SketchApi BoardRuntime::buildApiObject() {
    SketchApi api;
    // The executor has to count on the same guard object that millis and micros mark below; with
    // separate guards the clockRead mark would go unseen.
    api.guard = guard_;
    api.stubNotice = [this](const std::string& key) { noteStub(key); };
    defineCoreBuiltins(api);

    // Levels are numbers and pin modes are texts: digitalWrite converts its level to a boolean,
    // while pinMode compares its mode with the texts defined here.
    api.define("HIGH", SketchValue::number(1));
    api.define("LOW", SketchValue::number(0));
    api.define("INPUT", SketchValue::text(std::u16string_view(u"INPUT")));
    api.define("OUTPUT", SketchValue::text(std::u16string_view(u"OUTPUT")));
    api.define("INPUT_PULLUP", SketchValue::text(std::u16string_view(u"INPUT_PULLUP")));
    api.define("INPUT_PULLDOWN", SketchValue::text(std::u16string_view(u"INPUT_PULLDOWN")));
    // The same label that pinLabel makes from the number 13, so LED_BUILTIN, D13 and 13 reach one
    // pin.
    api.define("LED_BUILTIN", SketchValue::text(std::u16string_view(u"D13")));
    api.define("CHANGE", SketchValue::number(1));
    api.define("FALLING", SketchValue::number(2));
    api.define("RISING", SketchValue::number(3));
    api.define("SSD1306_BLACK", SketchValue::number(0));
    api.define("SSD1306_WHITE", SketchValue::number(1));
    // Pin names stand for their own text. A0 could not be the number 0, because pinLabel turns
    // that into "D0".
    for (const char* pin :
         {"D0",  "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9",  "D10", "D11", "D12",
          "D13", "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "VIN", "GND", "RST", "AREF"}) {
        api.define(pin, SketchValue::textFromUtf8(pin));
    }

    // Pins and time.
    defineFunction(api, "pinMode", returningUndefined([this](Args args) {
                       std::string label = pinLabel(nativeArg(args, 0));
                       const SketchValue& mode = nativeArg(args, 1);
                       // A mode other than OUTPUT takes away what the sketch was driving onto the
                       // pin. Setting OUTPUT again leaves the present level in place.
                       if (!(mode.isText() && mode.asText() == u"OUTPUT")) removeDrive(label);
                       // The latest mode decides: switching a pin from INPUT_PULLUP to any other
                       // mode also removes its pull-up.
                       if (mode.isText() && mode.asText() == u"INPUT_PULLUP") {
                           pullUpPins_.insert(label);
                       } else {
                           pullUpPins_.erase(label);
                       }
                       // Bounds what a sketch can make this map hold: overlong labels are not
                       // recorded, and with 64 entries present a new label is ignored while a
                       // known one can still change its mode.
                       if (label.size() <= MAX_PIN_LABEL_BYTES &&
                           (pinModes_.size() < 64 || pinModes_.count(label))) {
                           pinModes_[label] =
                               mode.isText()
                                   ? utf16ToUtf8(mode.asText().substr(0, MAX_PIN_LABEL_BYTES))
                                   : toUtf8(mode);
                       }
                   }));
    defineFunction(api, "digitalWrite", returningUndefined([this](Args args) {
                       std::string label = pinLabel(nativeArg(args, 0));
                       // Two output levels exist here: a value that converts to true drives
                       // BOARD_HIGH_VOLTS, anything else 0 V.
                       setDrive(label, toBoolean(nativeArg(args, 1)) ? BOARD_HIGH_VOLTS : 0.0);
                   }));
    defineFunction(api, "digitalRead", [this](Args args) {
        // A voltage exactly at the threshold reads as 1. NaN fails the comparison and reads as 0.
        return SketchValue::number(
            inputVolts(pinLabel(nativeArg(args, 0))) >= DIGITAL_THRESHOLD_VOLTS ? 1 : 0);
    });
    defineFunction(api, "analogRead", [this](Args args) {
        // Scales 0 V to BOARD_HIGH_VOLTS onto 0 to 1023. Half the supply gives 511.5, which rounds
        // up to 512. Voltages outside that range are held to the ends by the clamp below, which
        // would let NaN through, hence the test before it.
        double level =
            roundHalfUp(inputVolts(pinLabel(nativeArg(args, 0))) / BOARD_HIGH_VOLTS * 1023);
        // An input that is not a number reads like a missing one.
        if (std::isnan(level)) level = 0;
        return SketchValue::number(std::clamp(level, 0.0, 1023.0));
    });
    defineFunction(api, "analogWrite", returningUndefined([this](Args args) {
                       std::string label = pinLabel(nativeArg(args, 0));
                       double value = numberArg(args, 1);
                       // +0 for -0 too, so that the drive reads as plain 0 V.
                       if (!std::isnan(value)) value = std::clamp(value, 0.0, 255.0) + 0.0;
                       // The duty cycle becomes a steady average voltage: 51 of 255 drives a fifth
                       // of the supply.
                       setDrive(label, BOARD_HIGH_VOLTS * (value / 255));
                   }));
    defineFunction(api, "pulseIn", [this](Args args) {
        // Does not wait for a pulse or measure one: it returns the value stored for the pin, or 0
        // when there is none. Further arguments are ignored.
        auto it = pulseInputs_.find(pinLabel(nativeArg(args, 0)));
        return SketchValue::number(it == pulseInputs_.end() ? 0.0 : it->second);
    });
    defineFunction(api, "millis", [this](Args) {
        // Tells the executor that the running loop depends on time. A loop such as while (millis()
        // < t) that reaches the step limit then ends the slice instead of failing, and the clock
        // can advance.
        guard_->clockRead = true;
        return SketchValue::number(millisOverride_);
    });
    defineFunction(api, "micros", [this](Args) {
        guard_->clockRead = true;
        // Derived from the same stored value as millis, so the two agree: 12.5 ms reads as 12500.
        return SketchValue::number(millisOverride_ * 1000);
    });

    // tone(pin, hertz[, ms]): the pin averages half the supply while the note sounds.
    defineFunction(api, "tone", returningUndefined([this](Args args) {
                       std::string label = pinLabel(nativeArg(args, 0));
                       // Returns before any state is touched, so an overlong label changes neither
                       // the drive nor the tone maps.
                       if (label.size() > MAX_PIN_LABEL_BYTES) return;
                       double hertz = numberArg(args, 1);
                       setDrive(label, BOARD_HIGH_VOLTS / 2);
                       // When the map is full a new pin is not entered, but a pin already sounding
                       // can still change its pitch.
                       if (tones_.size() < MAX_FOREIGN_PIN_DRIVES || tones_.count(label)) {
                           tones_[label] = hertz;
                       }
                       // The end of an earlier note is forgotten first. Otherwise tone(pin, hertz)
                       // without a length would be cut off when the previous note was due to end.
                       toneEndsAtMs_.erase(label);
                       if (args.size() >= 3) {
                           double ms = numberArg(args, 2);
                           // NaN is unequal to itself, so a length that is not a number sets no
                           // end. With nowMs_ at 1000 a length of 250 ends at 1250, and a negative
                           // length ends at once.
                           if (ms == ms) toneEndsAtMs_[label] = nowMs_ + std::max(0.0, ms);
                       }
                   }));
    defineFunction(api, "noTone", returningUndefined([this](Args args) {
                       std::string label = pinLabel(nativeArg(args, 0));
                       // The pin goes to 0 V only if a tone was recorded for it, so noTone on a
                       // pin set by digitalWrite leaves that level alone.
                       if (tones_.erase(label) > 0) setDrive(label, 0.0);
                       toneEndsAtMs_.erase(label);
                   }));

    // Interrupts: the handler runs between slices when the pin's level changes as `mode` says.
    defineFunction(api, "digitalPinToInterrupt", [](Args args) { return nativeArg(args, 0); });
    defineFunction(api, "attachInterrupt", returningUndefined([this](Args args) {
                       std::string label = pinLabel(nativeArg(args, 0));
                       const SketchValue& handler = nativeArg(args, 1);
                       // Functions written in the sketch are accepted; a built-in such as
                       // digitalWrite, or a value that is no function, raises a runtime error.
                       if (!handler.isFunction() ||
                           handler.asFunction()->kind() != FunctionCell::Kind::Sketch) {
                           throw SketchRuntimeError(
                               "attachInterrupt needs a function of the sketch as its handler");
                       }
                       // With the table full, a further pin is ignored without an error. A pin
                       // already in it can still get a new handler, which replaces the old one.
                       if (interrupts_.size() >= MAX_INTERRUPT_PINS && !interrupts_.count(label)) {
                           return;
                       }
                       interrupts_[label] = {handler, static_cast<int>(numberArg(args, 2)), -1};
                   }));
    defineFunction(api, "detachInterrupt", returningUndefined([this](Args args) {
                       interrupts_.erase(pinLabel(nativeArg(args, 0)));
                   }));
    defineFunction(api, "interrupts",
                   returningUndefined([this](Args) { interruptsEnabled_ = true; }));
    // Lowers the flag and leaves interrupts_ as it is, so after interrupts() the handlers need not
    // be attached again.
    defineFunction(api, "noInterrupts",
                   returningUndefined([this](Args) { interruptsEnabled_ = false; }));

    // A plain call of delay pauses (the executor decides); these are what a delay reached
    // another way does (through a variable, at load, in an interrupt handler): nothing.
    defineFunction(api, "delay", [](Args) { return SketchValue::undefined(); });
    defineFunction(api, "delayMicroseconds", [](Args) { return SketchValue::undefined(); });

    // Serial.
    auto* serial = new BuiltinObject("Serial");
    SketchValue serialValue = SketchValue::object(serial);
    defineMember(*serial, "begin", [](Args) { return SketchValue::undefined(); });
    defineMember(*serial, "end", [](Args) { return SketchValue::undefined(); });
    defineMember(*serial, "flush", [](Args) { return SketchValue::undefined(); });
    // A timeout has nothing to act on, since the reading members return at once with what has
    // arrived.
    defineMember(*serial, "setTimeout", [](Args) { return SketchValue::undefined(); });
    defineMember(*serial, "print", returningUndefined([this](Args args) {
        std::u16string storage;
        appendSerial(printForm(args, storage, false));
    }));
    defineMember(*serial, "println", returningUndefined([this](Args args) {
        // Declared outside the call because printForm may return a view into it, which has to stay
        // valid until the line is written.
        std::u16string storage;
        printlnSerial(printForm(args, storage, true));
    }));
    defineMember(*serial, "printf", returningUndefined([this](Args args) {
        // A newline in the format (a real one, from an input text) ends the line.
        std::u16string text = formatPrintf(args);
        // Cuts the text at its line feeds: "a\nb" writes the line "a", then leaves "b" on an open
        // line. A text that ends in a line feed leaves start at its size, where substr still gives
        // a valid empty view.
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find(u'\n', start)) != std::u16string::npos;
             start = nl + 1) {
            printlnSerial(std::u16string_view(text).substr(start, nl - start));
        }
        appendSerial(std::u16string_view(text).substr(start));
    }));
    // A text is sent whole and its unit count returned. Other values are sent as one byte, of
    // which the low 8 bits count: 321 becomes 65, 'A'. The value 10 ends the line, as println
    // does.
    defineMember(*serial, "write", [this](Args args) {
        const SketchValue& v = nativeArg(args, 0);
        if (v.isText()) {
            appendSerial(v.asText());
            return SketchValue::number(static_cast<double>(v.asText().size()));
        }
        char16_t unit = static_cast<char16_t>(toUint32(v) & 0xFF);
        if (unit == u'\n') {
            printlnSerial({});
        } else {
            appendSerial(std::u16string_view(&unit, 1));
        }
        return SketchValue::number(1);
    });
    // A fixed answer above zero, so a sketch that waits for room to write goes straight on.
    defineMember(*serial, "availableForWrite", [](Args) { return SketchValue::number(64); });
    // Input: a character comes as a one-character text ('a'), or -1 when none has arrived.
    // Nothing waits for more input: each reads what has arrived by this slice.
    auto character = [](int c) {
        if (c < 0) return SketchValue::number(-1);
        char16_t unit = static_cast<char16_t>(c);
        return SketchValue::text(std::u16string_view(&unit, 1));
    };
    defineMember(*serial, "available", [this](Args) {
        // Read input stays in serialInput_, and serialInputRead_ is the index of the next unread
        // unit. That index must not pass the size, or this unsigned subtraction would wrap to a
        // huge count.
        return SketchValue::number(static_cast<double>(serialInput_.size() - serialInputRead_));
    });
    defineMember(*serial, "read", [this, character](Args) { return character(serialRead()); });
    defineMember(*serial, "peek", [this, character](Args) { return character(serialPeek()); });
    defineMember(*serial, "readString", [this](Args) {
        std::u16string rest = serialInput_.substr(serialInputRead_);
        // Moves the read position to the end, so the units just returned are not delivered again
        // by read or peek.
        serialInputRead_ = serialInput_.size();
        return SketchValue::text(std::move(rest));
    });
    defineMember(*serial, "readStringUntil", [this](Args args) {
        int stop = characterCode(nativeArg(args, 0));
        std::u16string out;
        // The stop character is consumed but not returned: with "ab;c" and ';' the result is "ab"
        // and "c" stays unread. If it has not arrived, everything unread is returned.
        while (serialPeek() >= 0) {
            int c = serialRead();
            if (c == stop) break;
            out.push_back(static_cast<char16_t>(c));
        }
        return SketchValue::text(std::move(out));
    });
    // parseInt and parseFloat skip what cannot begin a number, then read one; 0 when the
    // input runs out first.
    auto parseNumber = [this](bool fraction) {
        auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
        while (serialPeek() >= 0 && !isDigit(serialPeek()) && serialPeek() != '-' &&
               !(fraction && serialPeek() == '.')) {
            serialRead();
        }
        std::string numeral;
        bool negative = false;
        if (serialPeek() == '-') {
            negative = true;
            serialRead();
        }
        bool point = false;
        // One point is accepted at most, so "1.2.3" reads as 1.2 and the second point stays in the
        // input.
        while (serialPeek() >= 0 &&
               (isDigit(serialPeek()) || (fraction && serialPeek() == '.' && !point))) {
            int c = serialRead();
            point = point || c == '.';
            // Caps the memory a long run of digits can take. Characters past the cap are still
            // consumed, so the next read begins behind the whole number.
            if (numeral.size() < 400) numeral.push_back(static_cast<char>(c));
        }
        if (numeral.empty() || numeral == ".") return SketchValue::number(0);
        // Gives the numeral a digit on both ends before it is parsed: ".5" becomes "0.5" and "5."
        // becomes "5".
        if (numeral[0] == '.') numeral = "0" + numeral;
        if (numeral.back() == '.') numeral.pop_back();
        double value = parseDecimalNumeral(numeral);
        return SketchValue::number(negative ? -value : value);
    };
    defineMember(*serial, "parseInt", [parseNumber](Args) { return parseNumber(false); });
    defineMember(*serial, "parseFloat", [parseNumber](Args) { return parseNumber(true); });
    api.define("Serial", serialValue);

    // display, the OLED.
    auto* display = new BuiltinObject("display");
    SketchValue displayValue = SketchValue::object(display);
    // Reports success, so the usual test of begin() in setup lets the sketch go on.
    defineMember(*display, "begin", [](Args) { return SketchValue::boolean(true); });
    // Also puts the cursor, text size and colour back to their defaults, so text settings made
    // before a clear have to be made again.
    defineMember(*display, "clearDisplay", returningUndefined([this](Args) {
        clearOledDraft();
        textCursor_ = OledTextCursor{};
    }));
    // The drawing members below work on oledDraft_. Of the members here this one commits it, so a
    // sketch has to call display() after drawing.
    defineMember(*display, "display", returningUndefined([this](Args) { commitOled(); }));
    // Cursor values are kept unrounded and unclamped; one that is not a number is converted
    // like any other numeric argument.
    defineMember(*display, "setCursor", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        textCursor_.x = x;
        textCursor_.y = y;
    }));
    defineMember(*display, "setTextSize",
                 returningUndefined([this](Args args) { textCursor_.size = numberArg(args, 0); }));
    defineMember(*display, "setTextColor", returningUndefined([this](Args args) {
        textCursor_.on = colourIsLit(nativeArg(args, 0));
    }));
    defineMember(*display, "print", returningUndefined([this](Args args) {
        std::u16string storage;
        emitOledText(textForm(nativeArg(args, 0), storage), false);
    }));
    defineMember(*display, "println", returningUndefined([this](Args args) {
        const SketchValue& value = nativeArg(args, 0);
        std::u16string storage;
        // A call without a value gives an empty text, and the true flag still ends the line.
        emitOledText(lineTextForm(value, storage), true);
    }));
    defineMember(*display, "drawPixel", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        setOledPixel(oledDraft_, x, y, colourIsLit(nativeArg(args, 2)));
    }));
    defineMember(*display, "drawLine", returningUndefined([this](Args args) {
        double x0 = numberArg(args, 0);
        double y0 = numberArg(args, 1);
        double x1 = numberArg(args, 2);
        double y1 = numberArg(args, 3);
        // The drawing function returns the work it did, which is then charged to the slice, so a
        // loop of long lines uses up a budget and not just loop steps. The pixels are already in
        // the draft when the charge is made.
        chargeSliceWork(drawOledLine(oledDraft_, x0, y0, x1, y1, colourIsLit(nativeArg(args, 4))),
                        DRAWING_WORK_MESSAGE);
    }));
    defineMember(*display, "drawRect", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        double w = numberArg(args, 2);
        double h = numberArg(args, 3);
        chargeSliceWork(drawOledRect(oledDraft_, x, y, w, h, colourIsLit(nativeArg(args, 4))),
                        DRAWING_WORK_MESSAGE);
    }));
    defineMember(*display, "fillRect", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        double w = numberArg(args, 2);
        double h = numberArg(args, 3);
        fillOledRect(oledDraft_, x, y, w, h, colourIsLit(nativeArg(args, 4)));
    }));
    defineMember(*display, "drawCircle", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        double r = numberArg(args, 2);
        chargeSliceWork(drawOledCircle(oledDraft_, x, y, r, colourIsLit(nativeArg(args, 3))),
                        DRAWING_WORK_MESSAGE);
    }));
    defineMember(*display, "fillScreen", returningUndefined([this](Args args) {
        // The same as fillRect over the whole panel. Without an argument the colour counts as lit,
        // so fillScreen() lights the screen.
        fillOledRect(oledDraft_, 0, 0, OLED_WIDTH, OLED_HEIGHT, colourIsLit(nativeArg(args, 0)));
    }));
    api.define("display", displayValue);
    return api;
}

}  // namespace voltaro
