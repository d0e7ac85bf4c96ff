// Finding the game's files. Game folders copied from a Windows disc keep whatever case their
// names had, so every file and folder is looked up without regard to the case of its letters.
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/Result.h"

// dir (ending in "/") joined with the entry of dir whose name equals `name` ignoring case; the
// exact name is preferred. When no entry matches, dir + name, so a missing file is reported by the
// name it was expected under.
std::string FindNoCase(const std::string& dir, const std::string& name);

// The system's description of an errno value, as the standard library's error print gives it.
std::string SystemError(int err);

// Opens a game file for reading without ever waiting on it. A named pipe, a device or a socket
// (also behind a symbolic link) would block the game or feed it without end: it is refused with
// the reason "not a regular file". A folder opens, and fails when read, as the system has it.
// Gives the descriptor, which the caller closes, and with `st` what the system tells of the open
// file.
VelResult<int> OpenGameFile(const std::string& path, struct stat* st = nullptr);

// What OpenGameFile gives for a file that is not a regular file.
inline constexpr const char* kNotRegularFile = "not a regular file";

// The whole of a file named on a tool's command line: a regular file, or a pipe such as a shell's
// process substitution, read to its end. A folder, or a read the system refuses, gives the
// system's reason ("Is a directory").
VelResult<std::string> ReadToolInput(const std::string& path);
