/*
 * Turns a batch of event sentences into a short spoken-style summary of one or two sentences. Each
 * event is sorted by its fixed wording into one group: on/off changes tallied per part, problems
 * that appeared, problems resolved, the solver's state, or a plain count of the rest. The part
 * tallies make the first sentence, and the other groups are joined into a second. Matching is on
 * exact text, so the prefixes, suffixes and cut lengths here must change together with the event
 * wording.
 */
#include <map>
#include <string>
#include <vector>

#include "backend/offline_answers.h"

namespace voltaro::backend {

namespace {

struct PartChanges {
    std::string name;  // "LED (l1)" or "LED 1"
    int changes = 0;
    bool nowOn = false;
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Gives "a", "a and b" or "a, b and c"; an empty list gives an empty string.
std::string joinPhrases(const std::vector<std::string>& phrases) {
    std::string text;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0) text += i + 1 == phrases.size() ? " and " : ", ";
        text += phrases[i];
    }
    return text;
}

// Changes ASCII a to z only, so text opening with a digit, a quote or a capital comes back as it
// was.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

std::string partPhrase(const PartChanges& part) {
    const std::string state = part.nowOn ? "on" : "off";
    if (part.changes == 1) return part.name + " turned " + state;
    // Two changes end where they began, so the final state tells the order: a part that is on now
    // went off first. This relies on the changes of a part alternating.
    if (part.changes == 2) {
        return part.name + " turned " + (part.nowOn ? "off and on again" : "on and off again");
    }
    return part.name + " switched " + std::to_string(part.changes) + " times and is now " + state;
}

// A message quoted in a sentence, without its own closing full stop.
std::string quotedMessage(std::string_view message) {
    // Drops one stop at most, because the calling sentence adds its own after the quote.
    if (endsWith(message, ".")) message.remove_suffix(1);
    return "\"" + std::string(message) + "\"";
}

}  // namespace

std::string narrateEvents(const std::vector<std::string>& events) {
    std::vector<PartChanges> parts;
    // Holds positions in parts, not pointers, since push_back may move the elements. The vector
    // keeps the order of first mention, which the map would lose.
    std::map<std::string, std::size_t> partIndex;
    std::vector<std::string> appeared;
    std::vector<std::string> resolved;
    std::string solver;
    std::size_t other = 0;
    for (const std::string& event : events) {
        // "LED (l1) turned on." or, from the window, "LED 1 turned on.".
        const bool on = endsWith(event, " turned on.");
        // Tested before the prefixes, so an event that ends this way counts as a part change
        // however it begins.
        if (on || endsWith(event, " turned off.")) {
            // The suffixes are 11 and 12 characters long with their leading space, so "LED 1
            // turned on." leaves "LED 1".
            const std::string name = event.substr(0, event.size() - (on ? 11 : 12));
            auto [it, fresh] = partIndex.try_emplace(name, parts.size());
            if (fresh) parts.push_back({name, 0, on});
            parts[it->second].changes += 1;
            parts[it->second].nowOn = on;
        } else if (startsWith(event, "New ") && event.find(": ") != std::string::npos) {
            // Cuts after the first ": " only, so "New error: A: b" keeps "A: b".
            appeared.push_back(event.substr(event.find(": ") + 2));
        } else if (startsWith(event, "Resolved: ")) {
            resolved.push_back(event.substr(10));
        } else if (startsWith(event, "Circuit stopped solving: ")) {
            // A later solver event overwrites an earlier one, so just the last state is told.
            solver = "the circuit stopped solving (" + quotedMessage(event.substr(25)) + ")";
        } else if (event == "Circuit is solving again.") {
            solver = "the circuit is solving again";
        } else {
            ++other;
        }
    }
    // Past this point at least one group is filled, so the result is never empty.
    if (events.empty()) return "Nothing has changed since the last update.";

    std::vector<std::string> sentences;
    if (!parts.empty()) {
        std::vector<std::string> phrases;
        for (const PartChanges& part : parts) phrases.push_back(partPhrase(part));
        sentences.push_back(capitalised(joinPhrases(phrases)) + ".");
    }
    std::vector<std::string> problems;
    if (appeared.size() == 1)
        problems.push_back("a new problem appeared: " + quotedMessage(appeared[0]));
    if (appeared.size() > 1) {
        problems.push_back(std::to_string(appeared.size()) + " new problems appeared");
    }
    if (resolved.size() == 1) problems.push_back(quotedMessage(resolved[0]) + " was resolved");
    if (resolved.size() > 1) {
        problems.push_back(std::to_string(resolved.size()) + " problems were resolved");
    }
    if (!solver.empty()) problems.push_back(solver);
    if (other > 0) {
        problems.push_back(std::to_string(other) +
                           (other == 1 ? " other change happened" : " other changes happened"));
    }
    if (!problems.empty()) {
        std::string sentence = capitalised(joinPhrases(problems)) + ".";
        if (sentences.empty()) {
            sentences.push_back(sentence);
        } else {
            // Joined again without the capital, as the phrases now follow a word.
            sentences.push_back("Meanwhile " + joinPhrases(problems) + ".");
        }
    }
    std::string text;
    for (const std::string& sentence : sentences) text += (text.empty() ? "" : " ") + sentence;
    return text;
}

}  // namespace voltaro::backend
