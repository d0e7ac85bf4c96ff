// The player's settings: one file in the user's config folder, read at start and written when a
// setting changes. The game's own files hold none of them.
#pragma once

#include <string>
#include <vector>

#include "engine/Result.h"

class CVelApp;

// "$XDG_CONFIG_HOME/vel/vel.conf" (~/.config/vel/vel.conf without it).
std::string DefaultSettingsPath();

// Reads the settings of app.m_settingsPath into `app`. A missing file leaves the defaults; a file
// that cannot be read or is not a settings file, and a value that is not one the setting takes,
// are told on standard error (naming the file) and give the defaults. Nothing here stops the game.
void LoadSettings(CVelApp& app);

// Writes the settings of `app` to app.m_settingsPath (nothing when it is empty). A file there that
// is not a settings file is not overwritten: it is kept as "<path>.broken" first, and that is told.
// Keys of later versions are kept.
VelResult<void> SaveSettings(const CVelApp& app);

// Where the window's frame was last time, its top-left corner in screen coordinates; `known` is
// false when the file says nothing (or nothing usable: told as LoadSettings tells it).
struct VelWindowPlace {
    bool known = false;
    int x = 0;
    int y = 0;
};
VelWindowPlace LoadWindowPlace(const std::string& settingsPath);
// Writes the place into the settings file at `settingsPath` (nothing when it is empty); the
// file's other keys stay as they are.
VelResult<void> SaveWindowPlace(const std::string& settingsPath, int x, int y);

// The game folders last chosen, the latest first: absolute paths, at most kRecentFoldersMax.
std::vector<std::string> LoadRecentFolders(const std::string& settingsPath);
// Puts `folder` first among the remembered folders (once) and writes them.
VelResult<void> RememberFolder(const std::string& settingsPath, const std::string& folder);
constexpr int kRecentFoldersMax = 8;

// The limits of the settings.
constexpr int kAutoBaseTicksMax = 600;
constexpr int kAutoCharsPerTickMin = 1;
constexpr int kAutoCharsPerTickMax = 1000;
