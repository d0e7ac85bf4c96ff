// The folder chooser of a start without a game: the player picks the game folder, offered the
// folders chosen before.
#pragma once

#include <functional>
#include <string>

class QFileDialog;

// Asks for the game folder until one that holds a game is chosen, and remembers it in the
// settings file at `settingsPath` (none when empty). A folder without a game is told, on
// standard error after "`program`: " and in a message box, and the chooser asks again. Returns
// the folder, or an empty string when the player cancels. Needs the QApplication. `onShown` is
// called once each chooser is up (a test answers it from there).
std::string ChooseGameFolder(const char* program, const std::string& settingsPath,
                             std::function<void(QFileDialog* dialog)> onShown = nullptr);
