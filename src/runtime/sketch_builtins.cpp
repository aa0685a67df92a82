// The built-in names a sketch can use: constants, pins and time, Serial and display.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <span>

#include "runtime/board_runtime.h"
#include "runtime/number_format.h"

namespace voltaro {

namespace {

using Args = std::span<const SketchValue>;

const SketchValue& arg(Args args, std::size_t index) {
    static const SketchValue missing;
    return index < args.size() ? args[index] : missing;
}

double numberArg(Args args, std::size_t index) {
    return toNumber(arg(args, index));
}

// A number n names the pin "Dn" (0 is D0, not A0); anything else names the pin by its text.
// A label too long to be recorded stays too long, but a huge text is not copied whole.
std::string pinLabel(const SketchValue& pin) {
    if (pin.isNumber()) return "D" + formatNumber(pin.asNumber());
    if (pin.isText()) return utf16ToUtf8(pin.asText().substr(0, MAX_PIN_LABEL_BYTES + 1));
    return toUtf8(pin);
}

// The text form of v, viewing a text in place rather than copying it (prints of a huge
// text in a loop would otherwise copy it on every call).
std::u16string_view textForm(const SketchValue& v, std::u16string& storage) {
    if (v.isText()) return v.asText();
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
    return !(colour.isNumber() && colour.asNumber() == 0);
}

// Nearest integer, halves upward.
double roundHalfUp(double v) {
    double floor = std::floor(v);
    return v - floor >= 0.5 ? floor + 1 : floor;
}

using Native = std::function<SketchValue(Args)>;

void defineFunction(SketchApi& api, const std::string& name, Native fn) {
    api.define(name, FunctionCell::native(name, std::move(fn)));
}

void defineMember(BuiltinObject& object, const std::string& name, Native fn) {
    object.define(name, FunctionCell::native(object.name() + "." + name, std::move(fn)));
}

// Wraps a member that returns nothing.
template <typename Fn>
Native returningUndefined(Fn fn) {
    return [fn = std::move(fn)](Args args) {
        fn(args);
        return SketchValue::undefined();
    };
}

}  // namespace

SketchApi BoardRuntime::buildApiObject() {
    SketchApi api;
    api.guard = guard_;
    api.stubNotice = [this](const std::string& key) { noteStub(key); };

    api.define("HIGH", SketchValue::number(1));
    api.define("LOW", SketchValue::number(0));
    api.define("INPUT", SketchValue::text(std::u16string_view(u"INPUT")));
    api.define("OUTPUT", SketchValue::text(std::u16string_view(u"OUTPUT")));
    api.define("INPUT_PULLUP", SketchValue::text(std::u16string_view(u"INPUT_PULLUP")));
    api.define("SSD1306_BLACK", SketchValue::number(0));
    api.define("SSD1306_WHITE", SketchValue::number(1));
    for (const char* pin :
         {"D0",  "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9",  "D10", "D11", "D12",
          "D13", "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "VIN", "GND", "RST", "AREF"}) {
        api.define(pin, SketchValue::textFromUtf8(pin));
    }

    // Pins and time.
    defineFunction(api, "pinMode", returningUndefined([this](Args args) {
                       std::string label = pinLabel(arg(args, 0));
                       const SketchValue& mode = arg(args, 1);
                       if (!(mode.isText() && mode.asText() == u"OUTPUT")) removeDrive(label);
                       if (mode.isText() && mode.asText() == u"INPUT_PULLUP") {
                           pullUpPins_.insert(label);
                       } else {
                           pullUpPins_.erase(label);
                       }
                   }));
    defineFunction(api, "digitalWrite", returningUndefined([this](Args args) {
                       std::string label = pinLabel(arg(args, 0));
                       setDrive(label, toBoolean(arg(args, 1)) ? BOARD_HIGH_VOLTS : 0.0);
                   }));
    defineFunction(api, "digitalRead", [this](Args args) {
        return SketchValue::number(
            inputVolts(pinLabel(arg(args, 0))) >= DIGITAL_THRESHOLD_VOLTS ? 1 : 0);
    });
    defineFunction(api, "analogRead", [this](Args args) {
        double level = roundHalfUp(inputVolts(pinLabel(arg(args, 0))) / BOARD_HIGH_VOLTS * 1023);
        // An input that is not a number reads like a missing one.
        if (std::isnan(level)) level = 0;
        return SketchValue::number(std::clamp(level, 0.0, 1023.0));
    });
    defineFunction(api, "analogWrite", returningUndefined([this](Args args) {
                       std::string label = pinLabel(arg(args, 0));
                       double value = numberArg(args, 1);
                       // +0 for -0 too, so that the drive reads as plain 0 V.
                       if (!std::isnan(value)) value = std::clamp(value, 0.0, 255.0) + 0.0;
                       setDrive(label, BOARD_HIGH_VOLTS * (value / 255));
                   }));
    defineFunction(api, "pulseIn", [this](Args args) {
        auto it = pulseInputs_.find(pinLabel(arg(args, 0)));
        return SketchValue::number(it == pulseInputs_.end() ? 0.0 : it->second);
    });
    defineFunction(api, "millis", [this](Args) {
        guard_->clockRead = true;
        return SketchValue::number(millisOverride_);
    });

    // A plain call of delay pauses (the executor decides); these are what a delay reached
    // another way does (through a variable, at load, in an interrupt handler): nothing.
    defineFunction(api, "delay", [](Args) { return SketchValue::undefined(); });
    defineFunction(api, "delayMicroseconds", [](Args) { return SketchValue::undefined(); });

    // Serial.
    auto* serial = new BuiltinObject("Serial");
    SketchValue serialValue = SketchValue::object(serial);
    defineMember(*serial, "begin", [](Args) { return SketchValue::undefined(); });
    defineMember(*serial, "print", returningUndefined([this](Args args) {
        std::u16string storage;
        appendSerial(textForm(arg(args, 0), storage));
    }));
    defineMember(*serial, "println", returningUndefined([this](Args args) {
        const SketchValue& value = arg(args, 0);
        std::u16string storage;
        printlnSerial(lineTextForm(value, storage));
    }));
    api.define("Serial", serialValue);

    // display, the OLED.
    auto* display = new BuiltinObject("display");
    SketchValue displayValue = SketchValue::object(display);
    defineMember(*display, "begin", [](Args) { return SketchValue::boolean(true); });
    defineMember(*display, "clearDisplay", returningUndefined([this](Args) {
        clearOledDraft();
        textCursor_ = OledTextCursor{};
    }));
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
        textCursor_.on = colourIsLit(arg(args, 0));
    }));
    defineMember(*display, "print", returningUndefined([this](Args args) {
        std::u16string storage;
        emitOledText(textForm(arg(args, 0), storage), false);
    }));
    defineMember(*display, "println", returningUndefined([this](Args args) {
        const SketchValue& value = arg(args, 0);
        std::u16string storage;
        emitOledText(lineTextForm(value, storage), true);
    }));
    defineMember(*display, "drawPixel", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        setOledPixel(oledDraft_, x, y, colourIsLit(arg(args, 2)));
    }));
    defineMember(*display, "drawLine", returningUndefined([this](Args args) {
        double x0 = numberArg(args, 0);
        double y0 = numberArg(args, 1);
        double x1 = numberArg(args, 2);
        double y1 = numberArg(args, 3);
        drawOledLine(oledDraft_, x0, y0, x1, y1, colourIsLit(arg(args, 4)));
    }));
    defineMember(*display, "drawRect", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        double w = numberArg(args, 2);
        double h = numberArg(args, 3);
        drawOledRect(oledDraft_, x, y, w, h, colourIsLit(arg(args, 4)));
    }));
    defineMember(*display, "fillRect", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        double w = numberArg(args, 2);
        double h = numberArg(args, 3);
        fillOledRect(oledDraft_, x, y, w, h, colourIsLit(arg(args, 4)));
    }));
    defineMember(*display, "drawCircle", returningUndefined([this](Args args) {
        double x = numberArg(args, 0);
        double y = numberArg(args, 1);
        double r = numberArg(args, 2);
        drawOledCircle(oledDraft_, x, y, r, colourIsLit(arg(args, 3)));
    }));
    defineMember(*display, "fillScreen", returningUndefined([this](Args args) {
        fillOledRect(oledDraft_, 0, 0, OLED_WIDTH, OLED_HEIGHT, colourIsLit(arg(args, 0)));
    }));
    api.define("display", displayValue);
    return api;
}

}  // namespace voltaro
