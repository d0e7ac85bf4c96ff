// vel-replay: the game without a screen, driven by a file of input events with a clock that only
// moves when the file says so.
#pragma once

#include <string>
#include <vector>

class CVelShell;
struct CPictureTable;

struct ReplayEvent {
    enum class Kind {
        Tick,   // a = count
        Click,  // a, b = x, y
        Move,   // a, b = x, y
        RClick,
        CtrlDown,
        CtrlUp,
        Answer,      // a = code, b = ticks while the dialog is up
        Command,     // a = id
        Resize,      // a, b = width, height
        Shot,        // text = file
        State,       // text = file or "-"
        Print,       // text = the PDF file of the next print job
        Echo,        // text
        Key,         // a = the Qt key with its modifiers (QKeyCombination::toCombined)
        Wheel,       // a = notches, above 0 up
        FullScreen,  // a, b = the screen's width and height; text = the fit, or empty
        Scale,       // a = the window's scale
    };
    Kind kind = Kind::Tick;
    int a = 0;
    int b = 0;
    std::string text;
    int line = 0;
};

// Parses the events text (UTF-8). Returns false with "NAME:LINE: what is wrong" in *error.
bool ParseEvents(const std::string& text, const std::string& name, std::vector<ReplayEvent>* out,
                 std::string* error);

// The game state as one JSON object on one line (no line break).
std::string StateJson(CVelShell& shell);

// The whole program `vel-replay`.
int RunReplay(int argc, char** argv, const CPictureTable& pictures);
