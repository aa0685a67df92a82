// Reading requests and checking model answers against the wire format and the catalogue.

#include <gtest/gtest.h>

#include "ai/wire_format.h"

namespace voltaro {

namespace {

// Parses a fresh valid challenge on each call, so a change made for one case can't leak into the
// next and is the only thing wrong with it. The change gets a reference and may replace the whole
// value, as the "not an object" case does.
AiJson challengeWith(const std::function<void(AiJson&)>& change) {
    AiJson challenge = AiJson::parse(R"json({"title": "T", "goal": "G", "checks": [{
        "description": "D",
        "switchSettings": [{"ref": {"type": "pushbutton", "occurrence": 1}, "closed": true}],
        "expectations": [{"ref": {"type": "led", "occurrence": 2}, "metric": "voltage",
          "comparator": "<=", "thresholdAbs": 1.5, "description": "E"}]}]})json");
    change(challenge);
    return challenge;
}

// The valid starting point uses the highest terminal index of each part: 1 on the resistor and 29
// on the board. One more on either side is among the faults below.
AiJson reconstructionWith(const std::function<void(AiJson&)>& change) {
    AiJson reconstruction = AiJson::parse(R"json({"components": [
        {"id": "a", "type": "resistor", "properties": {"resistance": 330}},
        {"id": "b", "type": "esp32"}],
      "connections": [{"fromId": "a", "toId": "b", "fromTerminal": 1, "toTerminal": 29}]})json");
    change(reconstruction);
    return reconstruction;
}

}  // namespace

TEST(WireFormat, ChallengeChecksEveryFieldAgainstTheCatalogue) {
    const AiJson good = challengeWith([](AiJson&) {});
    auto accepted = validateChallenge(challengeWith([](AiJson& c) {
        // JSON has a single number type, so a model may write 2 as 2.0. That must pass, while 1.5
        // is refused below.
        c["checks"][0]["expectations"][0]["ref"]["occurrence"] = 2.0;  // a whole float
        c["checks"][0]["note"] = "dropped";
    }));
    ASSERT_TRUE(accepted) << accepted.error();
    // Equality with the unchanged challenge shows that the extra "note" field was removed. The
    // JSON library compares 2 and 2.0 as equal, so the occurrence matches in either form.
    EXPECT_EQ(accepted.value(), good);

    // Each entry breaks one rule. Occurrences count from 1, thresholds are numbers of at least
    // zero, and a switch setting must refer to a type that can be switched, which an LED can't.
    const std::vector<std::pair<const char*, std::function<void(AiJson&)>>> faults = {
        {"no checks", [](AiJson& c) { c["checks"] = AiJson::array(); }},
        {"blank title", [](AiJson& c) { c["title"] = " "; }},
        {"unknown type",
         [](AiJson& c) { c["checks"][0]["expectations"][0]["ref"]["type"] = "tube"; }},
        {"occurrence 0",
         [](AiJson& c) { c["checks"][0]["expectations"][0]["ref"]["occurrence"] = 0; }},
        {"occurrence 1.5",
         [](AiJson& c) { c["checks"][0]["expectations"][0]["ref"]["occurrence"] = 1.5; }},
        {"comparator ==",
         [](AiJson& c) { c["checks"][0]["expectations"][0]["comparator"] = "=="; }},
        {"metric power", [](AiJson& c) { c["checks"][0]["expectations"][0]["metric"] = "power"; }},
        {"threshold text",
         [](AiJson& c) { c["checks"][0]["expectations"][0]["thresholdAbs"] = "1"; }},
        {"negative threshold",
         [](AiJson& c) { c["checks"][0]["expectations"][0]["thresholdAbs"] = -1; }},
        {"switch setting on an LED",
         [](AiJson& c) { c["checks"][0]["switchSettings"][0]["ref"]["type"] = "led"; }},
        {"closed as text",
         [](AiJson& c) { c["checks"][0]["switchSettings"][0]["closed"] = "yes"; }},
        {"no expectations list", [](AiJson& c) { c["checks"][0].erase("expectations"); }},
        {"not an object", [](AiJson& c) { c = AiJson::array(); }},
    };
    for (const auto& [what, change] : faults) {
        EXPECT_FALSE(validateChallenge(challengeWith(change))) << what;
    }
}

TEST(WireFormat, ReconstructionConnectsOnlyListedPartsAndTheirTerminals) {
    auto accepted = validateReconstruction(reconstructionWith([](AiJson& r) { r["notes"] = "n"; }));
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(accepted.value()["notes"], "n");
    EXPECT_EQ(accepted.value()["components"][0]["properties"]["resistance"], 330);
    // Empty lists are a valid reconstruction, whereas a challenge needs at least one check.
    EXPECT_TRUE(validateReconstruction(AiJson::parse(R"({"components": [], "connections": []})")));
    // A part outside the catalogue stays, with connections to any of its terminals, for the
    // client to skip with a note.
    auto unknown = validateReconstruction(reconstructionWith([](AiJson& r) {
        r["components"][0]["type"] = "capacitor";
        // Index 7 would be refused on a resistor, but a type outside the catalogue has no known
        // terminal count to check against.
        r["connections"][0]["fromTerminal"] = 7;
    }));
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_EQ(unknown.value()["components"][0]["type"], "capacitor");

    // Validation is stricter than convertReconstruction: a repeated id, an unlisted part or a bad
    // terminal rejects the whole answer here, while conversion keeps what it can and adds notes
    // for skipped connections.
    const std::vector<std::pair<const char*, std::function<void(AiJson&)>>> faults = {
        {"type not a text", [](AiJson& r) { r["components"][0]["type"] = 5; }},
        {"same id twice", [](AiJson& r) { r["components"][1]["id"] = "a"; }},
        {"connection to an unlisted part", [](AiJson& r) { r["connections"][0]["toId"] = "z"; }},
        {"terminal 2 of a resistor", [](AiJson& r) { r["connections"][0]["fromTerminal"] = 2; }},
        {"terminal 30 of the board", [](AiJson& r) { r["connections"][0]["toTerminal"] = 30; }},
        {"negative terminal", [](AiJson& r) { r["connections"][0]["toTerminal"] = -1; }},
        {"no connections list", [](AiJson& r) { r.erase("connections"); }},
        {"properties not an object", [](AiJson& r) { r["components"][0]["properties"] = 5; }},
        {"notes not text", [](AiJson& r) { r["notes"] = AiJson::array(); }},
    };
    for (const auto& [what, change] : faults) {
        EXPECT_FALSE(validateReconstruction(reconstructionWith(change))) << what;
    }
}

TEST(WireFormat, PhotoDataUrlAndItsDecodedSize) {
    // Four characters stand for three bytes, less one for each padding sign: "QUJDRA==" gives 2 *
    // 3 - 2 = 4. No size is returned for a length that isn't a multiple of four, padding before
    // the end, three padding signs, or a character outside the alphabet, line breaks included.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> base64 = {
        {"", 0},
        {"QQ==", 1},
        {"QUI=", 2},
        {"QUJD", 3},
        {"QUJDRA==", 4},
        {"QUJ", std::nullopt},
        {"QU=D", std::nullopt},
        {"Q===", std::nullopt},
        {"QUJD\n", std::nullopt},
        {"QU*D", std::nullopt},
    };
    for (const auto& [text, size] : base64) EXPECT_EQ(base64DecodedSize(text), size) << text;

    auto photo = readPhotoRequest({{"imageDataUrl", "data:image/png;base64,QUJD"}});
    ASSERT_TRUE(photo) << photo.error();
    EXPECT_EQ(photo->mediaType, "image/png");
    EXPECT_EQ(photo->imageBytes, 3u);
    // In order: a type that isn't an image, no base64 marker, no "data:" prefix, and base64 text
    // of the wrong length.
    for (const char* bad : {"data:text/plain;base64,QUJD", "data:image/png,QUJD",
                            "image/png;base64,QUJD", "data:image/png;base64,QUJ"}) {
        EXPECT_FALSE(readPhotoRequest({{"imageDataUrl", bad}})) << bad;
    }
}

}  // namespace voltaro
