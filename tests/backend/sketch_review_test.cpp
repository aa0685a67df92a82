// The offline review on the mistakes students make and on sketches that are right: each
// mistake is named at its line, and a correct sketch gets no finding at all.

#include <gtest/gtest.h>

#include "backend/offline_answers.h"
#include "model/parts/catalog.h"

namespace voltaro::backend {

namespace {

// One sketch and what the review must say about it. Both tables use this shape, and the test for
// correct sketches looks at the code and the name only.
struct ReviewCase {
    const char* what;
    // Line numbers in the expected findings count the newlines inside this string, starting at 1,
    // so adding or removing a "\n" shifts each finding after it.
    std::string code;
    // Pieces the review must hold ("Line N: …" where the finding has a line). Empty: the
    // sketch is correct and the review must find nothing.
    std::vector<std::string> findings;
};

// Advances one character past each hit, so overlapping matches are counted as well.
std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

const std::vector<ReviewCase>& mistakes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The NaN entry relies on an uninitialised global starting at 0: 0 / 0 is NaN, and
    // multiplying by 0 does not bring it back to a number.
    static const std::vector<ReviewCase> cases = {
        {"busy wait on millis()",
         "void setup() { pinMode(D13, OUTPUT); }\nvoid loop() {\n  digitalWrite(D13, HIGH);\n"
         "  unsigned long start = millis();\n  while (millis() - start < 500) { }\n"
         "  digitalWrite(D13, LOW);\n  delay(500);\n}\n",
         {"Line 5: this loop waits for millis()"}},
        {"waiting for a button without pausing",
         "void setup() { pinMode(D2, INPUT); }\nvoid loop() {\n"
         "  while (digitalRead(D2) == LOW) { }\n  Serial.println(\"pressed\");\n  delay(100);\n}\n",
         {"Line 3: this loop waits for millis() or an input"}},
        {"a call the language lacks",
         "void setup() { Serial.begin(9600); }\nvoid loop() {\n"
         "  if (display.width() > 0) { Serial.println(\"x\"); }\n  delay(100);\n}\n",
         {"Line 3: the sketch stops"}},
        {"assignment in a condition",
         "void setup() { pinMode(D2, INPUT); pinMode(D13, OUTPUT); }\nvoid loop() {\n"
         "  int button = digitalRead(D2);\n  if (button = HIGH) {\n    digitalWrite(D13, HIGH);\n"
         "  }\n  delay(10);\n}\n",
         {"Line 4: the condition sets button to HIGH instead of comparing it"}},
        {"a counter re-declared inside loop()",
         "int count = 0;\nvoid setup() { Serial.begin(9600); }\nvoid loop() {\n"
         "  int count = 0;\n  count++;\n  Serial.println(count);\n  delay(500);\n}\n",
         {"Line 4: count is declared again inside loop()"}},
        {"a counter declared inside loop()",
         "void setup() { Serial.begin(9600); }\nvoid loop() {\n  int presses = 0;\n"
         "  presses = presses + 1;\n  Serial.println(presses);\n  delay(500);\n}\n",
         {"Line 3: presses is declared inside loop(), so it starts again at 0"}},
        {"a missing second delay()",
         "void setup() { pinMode(D13, OUTPUT); }\nvoid loop() {\n  digitalWrite(D13, HIGH);\n"
         "  delay(500);\n  digitalWrite(D13, LOW);\n}\n",
         {"Line 5: after digitalWrite(D13, LOW) loop() ends and starts again at once"}},
        {"an undeclared variable",
         "void setup() { Serial.begin(9600); }\nvoid loop() {\n  total = total + 1;\n"
         "  Serial.println(total);\n  delay(200);\n}\n",
         {"Line 3: total is never declared"}},
        {"division compared with a whole number",
         "int count = 5;\nvoid setup() { Serial.begin(9600); }\nvoid loop() {\n"
         "  int half = count / 2;\n  if (half == 2) { Serial.println(\"two\"); }\n  "
         "delay(100);\n}\n",
         {"Line 5: comparing half (a division, line 4) with the whole number 2"}},
        {"delay() only in setup()",
         "void setup() {\n  pinMode(D13, OUTPUT);\n  delay(1000);\n}\nvoid loop() {\n"
         "  digitalWrite(D13, HIGH);\n  digitalWrite(D13, LOW);\n}\n",
         {"Line 5: setup() pauses with delay(), but loop() never does"}},
        {"a missing semicolon",
         "void setup() {\n  pinMode(D13, OUTPUT)\n  digitalWrite(D13, HIGH);\n}\n"
         "void loop() { delay(100); }\n",
         {"does not compile: Line 2: a ';' is missing at the end of this line"}},
        {"a pin written but never set to OUTPUT",
         "void setup() { }\nvoid loop() {\n  digitalWrite(D13, HIGH);\n  delay(100);\n"
         "  digitalWrite(D13, LOW);\n  delay(100);\n}\n",
         {"Line 3: digitalWrite drives D13, but the sketch never calls pinMode(D13, OUTPUT)"}},
        {"a NaN drive",
         "float level;\nvoid setup() { pinMode(D5, OUTPUT); }\nvoid loop() {\n"
         "  analogWrite(D5, level / 0 * 0);\n  delay(100);\n}\n",
         {"Line 4: D5 is driven with NaN"}},
        {"an unused variable",
         "int speed = 3;\nvoid setup() { pinMode(D13, OUTPUT); }\nvoid loop() {\n"
         "  digitalWrite(D13, HIGH);\n  delay(200);\n  digitalWrite(D13, LOW);\n  delay(200);\n}\n",
         {"Line 1: speed is declared but its value is never used"}},
        {"a loop that never pauses",
         "void setup() { Serial.begin(9600); }\nvoid loop() {\n  Serial.println(\"hi\");\n}\n",
         {"Line 2: loop() never calls delay()"}},
        {"a call that is not simulated",
         "void setup() { pinMode(D5, OUTPUT); }\nvoid loop() {\n  Serial1.println(440);\n  "
         "delay(500);\n}\n",
         {"Line 3: Serial1 is not simulated"}},
    };
    return cases;
}

// Many of these sketches are near twins of a mistake and mark where a rule must stop. Reading
// millis() in an if is fine while spinning on it in a while is not, an assignment whose result is
// compared with > 100 is deliberate, and a counter kept outside loop() holds its value. A rule
// made stricter to catch more mistakes is likely to fail here first.
const std::vector<ReviewCase>& correctSketches() {
    // Two entries, the blink on millis() and the LED that follows a button, have no delay() at
    // all. The review therefore cannot object to a missing delay() alone, although it must do so
    // for the loop that only prints. The division entry compares with > 1.5, unlike the == 2 that
    // counts as a mistake.
    static const std::vector<ReviewCase> cases = {
        {"the starting blink", DEFAULT_SKETCH, {}},
        {"blink without delay on millis()",
         "unsigned long last = 0;\nint state = LOW;\nvoid setup() { pinMode(D13, OUTPUT); }\n"
         "void loop() {\n  if (millis() - last >= 500) {\n    last = millis();\n"
         "    if (state == LOW) { state = HIGH; } else { state = LOW; }\n"
         "    digitalWrite(D13, state);\n  }\n}\n",
         {}},
        {"an LED that follows a button",
         "void setup() { pinMode(D2, INPUT); pinMode(D13, OUTPUT); }\nvoid loop() {\n"
         "  int pressed = digitalRead(D2);\n  if (pressed == HIGH) { digitalWrite(D13, HIGH); }\n"
         "  else { digitalWrite(D13, LOW); }\n}\n",
         {}},
        {"a global counter",
         "int count = 0;\nvoid setup() { Serial.begin(9600); }\nvoid loop() {\n  count++;\n"
         "  Serial.println(count);\n  delay(1000);\n}\n",
         {}},
        {"a fade with analogWrite",
         "int level = 0;\nvoid setup() { pinMode(D5, OUTPUT); }\nvoid loop() {\n"
         "  analogWrite(D5, level);\n  level = level + 5;\n  if (level > 255) { level = 0; }\n"
         "  delay(30);\n}\n",
         {}},
        {"a division that is meant",
         "void setup() { Serial.begin(9600); }\nvoid loop() {\n  int volts = analogRead(A0) * 3.3 "
         "/ "
         "1023;\n  if (volts > 1.5) { Serial.println(\"high\"); }\n  delay(500);\n}\n",
         {}},
        {"a double-parenthesised assignment that is meant",
         "int reading = 0;\nvoid setup() { Serial.begin(9600); }\nvoid loop() {\n"
         "  if ((reading = analogRead(A0)) > 100) { Serial.println(reading); }\n  delay(200);\n}\n",
         {}},
        {"a helper that only writes",
         "void show(int on) { digitalWrite(D13, on); }\nvoid setup() { pinMode(D13, OUTPUT); }\n"
         "void loop() {\n  show(HIGH);\n  delay(250);\n  show(LOW);\n  delay(250);\n}\n",
         {}},
    };
    return cases;
}

}  // namespace

// Runs the review on each faulty sketch and looks for the expected pieces anywhere in the text.
// Further findings are allowed, so a sketch may break more than one rule.
TEST(OfflineReviewTable, EachMistakeIsNamedAtItsLine) {
    int named = 0;
    for (const ReviewCase& c : mistakes()) {
        SCOPED_TRACE(c.what);
        const std::string review = reviewSketch(c.code);
        // Starts true and is cleared by the first missing piece, so a sketch counts as named only
        // when all of its pieces were found.
        bool all = true;
        for (const std::string& piece : c.findings) {
            const bool found = review.find(piece) != std::string::npos;
            // Non-fatal, so the remaining pieces and sketches are still checked, and the whole
            // review is printed beside the piece it lacks.
            EXPECT_TRUE(found) << piece << "\n--- review:\n" << review;
            all = all && found;
        }
        // A review that names the mistake must not also close with the all-clear sentence.
        EXPECT_EQ(review.find("found nothing to change"), std::string::npos) << review;
        named += all ? 1 : 0;
    }
    // Compares the tally with the size of the table, so a failing run also shows how many mistakes
    // were recognised in total.
    EXPECT_EQ(named, static_cast<int>(mistakes().size()));
}

// The opposite direction of the test above: a student with a right sketch must not be sent looking
// for a fault. Three separate signs are checked, because each can go wrong without the others.
TEST(OfflineReviewTable, CorrectSketchesRaiseNoFinding) {
    for (const ReviewCase& c : correctSketches()) {
        SCOPED_TRACE(c.what);
        const std::string review = reviewSketch(c.code);
        // The review also has to report a run without errors. Without this check, a sketch that
        // never ran could pass simply because nothing was found.
        EXPECT_NE(review.find("ran without an error"), std::string::npos) << review;
        EXPECT_NE(review.find("found nothing to change"), std::string::npos) << review;
        // A finding is printed as a list item on a new line, so no "\n- " means no finding. This
        // catches one even if the closing sentence still says that nothing was found.
        EXPECT_EQ(countOf(review, "\n- "), 0u) << review;
    }
}

}  // namespace voltaro::backend
