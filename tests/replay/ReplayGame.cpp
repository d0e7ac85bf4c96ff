/*
 * Builds a throwaway game folder, runs vel-replay on it through the shell and reads back what it
 * printed. Replay writes the events and the command line; RunCommandLine sends both outputs to
 * files in the scratch folder and parses the lines that start with a brace as JSON states. The
 * folder outlasts a run, so a later Replay finds the save and player data as the earlier one left
 * them, while the events and output files are written anew.
 */
#include "tests/replay/ReplayGame.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QJsonDocument>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Sjis.h"
#include "gfx/Dib.h"

std::vector<std::string> ReplayResult::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '{') lines.push_back(line);
    return lines;
}

std::string ShellQuote(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        // Nothing is special inside single quotes but the quote itself, so it closes them, adds an
        // escaped quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

ReplayResult RunCommandLine(const std::string& commandLine, const std::string& scratchDir) {
    const std::string out = scratchDir + "stdout.txt", err = scratchDir + "stderr.txt";
    const std::string line = commandLine + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
    const int raw = std::system(line.c_str());
    ReplayResult r;
    // system() gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    r.out = slurp(out);
    r.err = slurp(err);
    std::istringstream in(r.out);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] != '{') continue;
        QJsonParseError error;
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        // A line that does not parse fails the test but still adds an empty object, so later
        // states keep their index.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        r.states.push_back(doc.object());
    }
    return r;
}

ReplayGame::ReplayGame(const std::string& script) {
    std::string text = Sjis(script);
    for (char& c : text)
        c = char(~uint8_t(c));
    dir.Write("IPTXT.DAT", text);
    WriteSave(std::vector<uint8_t>(8224, 0));
    std::filesystem::create_directories(dir.path() + "data");
    std::filesystem::create_directories(dir.path() + "sound");
    std::filesystem::copy_file(VEL_ARCHIVE_FILE, dir.path() + "data/gra.mbm");
}

void ReplayGame::WriteSave(const std::vector<uint8_t>& image) const {
    dir.Write("SVDAT.SAV", std::string(image.begin(), image.end()));
}

std::vector<uint8_t> ReplayGame::ReadSave() const {
    const std::string bytes = dir.Read("SVDAT.SAV");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReplayGame::WriteWav(const std::string& name, size_t samples) const {
    std::string wave;
    // A square wave about 128, the silence of 8-bit samples: 16 samples at 168, then 16 at 88.
    for (size_t i = 0; i < samples; ++i)
        wave.push_back(char(128 + (i % 32 < 16 ? 40 : -40)));
    dir.Write("sound/" + name, MakeWav(wave, {.extension = true, .pad = false}));
}

ReplayResult ReplayGame::Replay(const std::string& events, const std::string& options,
                                const std::string& env) const {
    dir.Write("events.txt", events);
    // The cd lets the events file go by its bare name, which is how errors quote it. `options` is
    // not quoted, so it may hold several words.
    const std::string line = "cd " + ShellQuote(dir.path()) +
                             " && QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null XDG_CONFIG_HOME=" +
                             ShellQuote(home.path() + "config") +
                             " XDG_DATA_HOME=" + ShellQuote(UserDataHome()) + " " + env + " " +
                             ShellQuote(VEL_REPLAY_EXE) + " --root " + ShellQuote(dir.path()) +
                             " " + options + " events.txt";
    return RunCommandLine(line, dir.path());
}

std::vector<std::string> TextLines(const QJsonObject& state) {
    std::vector<std::string> lines;
    for (const QJsonValue& v : state.value("m_textLines").toArray())
        lines.push_back(v.toString().toStdString());
    return lines;
}

int Int(const QJsonObject& state, const char* key) {
    EXPECT_TRUE(state.contains(key)) << key;
    // A value that is not a whole number, such as the null of m_resumeAt after the end, gives
    // -9999 rather than a believable 0.
    return state.value(key).toInt(-9999);
}

unsigned ArchivePixel(const char* utf8Name, int x, int y) {
    CDib dib;
    if (!dib.Load(VEL_ARCHIVE_FILE, Sjis(utf8Name), BuiltInPictureTable())) {
        ADD_FAILURE() << utf8Name << " is not in " << VEL_ARCHIVE_FILE;
        return 0;
    }
    // Rows are padded to four bytes: a width of 5 takes 15 bytes and a stride of 16.
    const int stride = (dib.Width() * 3 + 3) & ~3;
    // The rows lie bottom first, so y 0 of a 480-line picture is row 479; the bytes of a pixel are
    // blue, green, red.
    const uint8_t* p = dib.m_pBits + size_t(stride) * size_t(dib.Height() - 1 - y) + size_t(3 * x);
    return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
}
