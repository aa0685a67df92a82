#pragma once
// The dialogs the toolbar opens: one row each, in toolbar order. The window builds its frames
// and buttons from this table, and the AI folder finds its frames by id, without knowing the
// window.

#include <array>
#include <cstddef>

namespace voltaro {

// How tall a dialog box is.
enum class DialogHeight {
    Content,       // as tall as its content
    Fixed,         // a given height
    AtMostEighty,  // its content, at most 80 % of the window
};

struct DialogGeometry {
    int width = 448;
    DialogHeight height = DialogHeight::Content;
    int fixedHeight = 0;
    bool scrolling = false;  // the body scrolls inside the box
};

enum class DialogId {
    MyProjects,
    Settings,
    Diagnostics,
    Assistant,
    Learn,
    TimeTravel,
    Challenge,
    ImportPhoto,
    LiveNarration,
};

struct DialogEntry {
    DialogId id;
    const char* button;      // the toolbar button's text
    const char* objectName;  // the toolbar button's object name
    const char* title;       // the box's title
    DialogGeometry geometry;
};

inline constexpr std::array DIALOGS = {
    DialogEntry{DialogId::MyProjects,
                "My Projects",
                "toolbarMyProjects",
                "My Projects",
                // The list scrolls inside; the footer stays under it.
                {448, DialogHeight::AtMostEighty, 0, false}},
    DialogEntry{DialogId::Settings,
                "Settings",
                "toolbarSettings",
                "Settings",
                {384, DialogHeight::Content, 0, true}},
    DialogEntry{DialogId::Diagnostics,
                "Diagnostics",
                "toolbarDiagnostics",
                "Diagnostics",
                {448, DialogHeight::AtMostEighty, 0, true}},
    DialogEntry{DialogId::Assistant,
                "AI Assistant",
                "toolbarAssistant",
                "Voltaro Assistant",
                {448, DialogHeight::Fixed, 512, false}},
    DialogEntry{DialogId::Learn,
                "Learn",
                "toolbarLearn",
                "Learn Voltaro",
                {640, DialogHeight::Fixed, 512, false}},
    DialogEntry{DialogId::TimeTravel,
                "Time Travel",
                "toolbarTimeTravel",
                "Time Travel",
                {448, DialogHeight::Content, 0, true}},
    DialogEntry{DialogId::Challenge,
                "Challenge",
                "toolbarChallenge",
                "AI Challenge",
                {480, DialogHeight::AtMostEighty, 0, true}},
    DialogEntry{DialogId::ImportPhoto,
                "Import from Photo",
                "toolbarImportPhoto",
                "Import from Photo",
                {480, DialogHeight::AtMostEighty, 0, true}},
    DialogEntry{DialogId::LiveNarration,
                "Live Narration",
                "toolbarLiveNarration",
                "Live Narration",
                {384, DialogHeight::Content, 0, false}},
};

// dialog(id) indexes the table by the id's value.
constexpr bool idsAreIndexes() {
    for (std::size_t i = 0; i < DIALOGS.size(); ++i) {
        if (static_cast<std::size_t>(DIALOGS[i].id) != i) return false;
    }
    return true;
}
static_assert(idsAreIndexes(), "each dialog's id must be its row in DIALOGS");

constexpr const DialogEntry& dialogEntry(DialogId id) {
    return DIALOGS[static_cast<std::size_t>(id)];
}

}  // namespace voltaro
