// Where Vel keeps what belongs to the player rather than to the game: one folder per game folder
// in the user's data folder, never inside the game's own files.
#pragma once

#include <string>

#include "engine/Result.h"

// "$XDG_DATA_HOME/vel/<name of the game folder>-<digest of its real path>/" (the data folder
// defaults to ~/.local/share). Two copies of one game in two places keep apart; a game folder
// reached through a link is the folder it leads to.
std::string UserDataDir(const std::string& gameRoot);

// Makes the folder `dir` (mode 0700, and its parents) when missing.
VelResult<void> MakePrivateFolder(const std::string& dir);

// The same, made (mode 0700, and its parents) when missing.
VelResult<std::string> MakeUserDataDir(const std::string& gameRoot);
