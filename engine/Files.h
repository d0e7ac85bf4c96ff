// Finding the game's files. Game folders copied from a Windows disc keep whatever case their
// names had, so every file and folder is looked up without regard to the case of its letters.
#pragma once

#include <string>

// dir (ending in "/") joined with the entry of dir whose name equals `name` ignoring case; the
// exact name is preferred. When no entry matches, dir + name, so a missing file is reported by the
// name it was expected under.
std::string FindNoCase(const std::string& dir, const std::string& name);

// The system's description of an errno value, as the standard library's error print gives it.
std::string SystemError(int err);
