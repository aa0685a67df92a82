#pragma once
// The symbol drawer of each part type, named after the type. The part table holds them; each
// draws in the part's own frame (see SymbolContext).

namespace voltaro::drawing {

struct SymbolContext;

}  // namespace voltaro::drawing

namespace voltaro {

using SymbolDrawer = void (*)(const drawing::SymbolContext&);

}  // namespace voltaro

namespace voltaro::drawing::symbols {

// Two-terminal parts (draw_two_terminal.cpp).
void battery(const SymbolContext& c);
void solarcell(const SymbolContext& c);
void currentsource(const SymbolContext& c);
void resistor(const SymbolContext& c);
void potentiometer(const SymbolContext& c);
void rheostat(const SymbolContext& c);
void photoresistor(const SymbolContext& c);
void thermistor(const SymbolContext& c);
void forcesensor(const SymbolContext& c);
void varistor(const SymbolContext& c);
void soundsensor(const SymbolContext& c);
void gassensor(const SymbolContext& c);
void led(const SymbolContext& c);
void diode(const SymbolContext& c);
void zener(const SymbolContext& c);
void schottky(const SymbolContext& c);
void photodiode(const SymbolContext& c);
void switchPart(const SymbolContext& c);
void toggle(const SymbolContext& c);
void rocker(const SymbolContext& c);
void pushbutton(const SymbolContext& c);
void limitswitch(const SymbolContext& c);
void fuse(const SymbolContext& c);
void breaker(const SymbolContext& c);
void reedswitch(const SymbolContext& c);
void tiltswitch(const SymbolContext& c);
void jumper(const SymbolContext& c);
void buzzer(const SymbolContext& c);
void motor(const SymbolContext& c);
void lightbulb(const SymbolContext& c);
void ammeter(const SymbolContext& c);
void voltmeter(const SymbolContext& c);
void ground(const SymbolContext& c);

// Multi-pin parts (draw_modules.cpp).
void esp32(const SymbolContext& c);
void oled96(const SymbolContext& c);
void ultrasonic(const SymbolContext& c);
void rgbled(const SymbolContext& c);

}  // namespace voltaro::drawing::symbols
