// A tiny game folder for vel-replay and vel: the script, the program's own picture archive, an
// empty save file and WAV files, in a scratch folder; and running the programs on it.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Fakes.h"

struct ReplayResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    std::vector<QJsonObject> states;  // the "state -" objects of standard output, in order

    // Standard output without the state objects, one entry a line.
    std::vector<std::string> Lines() const;
};

class ReplayGame {
  public:
    // `script` is UTF-8; it is stored in Shift-JIS and inverted as "IPTXT.DAT".
    explicit ReplayGame(const std::string& script);

    void WriteSave(const std::vector<uint8_t>& image) const;  // 8224 bytes
    std::vector<uint8_t> ReadSave() const;
    // A PCM WAV file of `samples` 8-bit mono samples at 22050 Hz in the sound folder.
    void WriteWav(const std::string& name, size_t samples) const;

    // Runs vel-replay on `events`; `options` come before the events file, `env` (VAR=value ...)
    // before the program.
    ReplayResult Replay(const std::string& events, const std::string& options = "",
                        const std::string& env = "") const;

    std::string Root() const { return dir.path(); }
    // The data folder the runs are given as $XDG_DATA_HOME (where the player's own files go),
    // kept from run to run of this game.
    std::string UserDataHome() const { return home.path() + "data"; }
    TempDir dir;
    // The player's own folders (XDG_CONFIG_HOME is home/config, XDG_DATA_HOME home/data), so that
    // the programs neither read nor write the real ones.
    TempDir home;
};

// Runs a shell command line, capturing its standard output and error.
ReplayResult RunCommandLine(const std::string& commandLine, const std::string& scratchDir);

// Quotes a word for the shell.
std::string ShellQuote(const std::string& word);

// The text lines of a state, in UTF-8.
std::vector<std::string> TextLines(const QJsonObject& state);
int Int(const QJsonObject& state, const char* key);

// The colour 0xRRGGBB of a picture of the program's archive at (x, y), y from the top.
unsigned ArchivePixel(const char* utf8Name, int x, int y);
