// A long session: the demo played through again and again with Ctrl held, then a thousand saves
// and loads through the dialogs. The process must not grow, must not leak file handles, and must
// leave a whole save file behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "engine/Sanitizers.h"
#include "tests/replay/ReplayGame.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWaits = 10000;
constexpr int kCycles = 1000;
// What the process may grow by between the end of the first round and the end of its phase.
constexpr long kMarginKb = 2048;
// Under AddressSanitizer freed blocks are held back in quarantine and the process grows by design;
// its own leak check at exit stands in for the measure of memory there.
constexpr bool kMemoryMeasurable = !VEL_ASAN;
// A child that says nothing for this long has hung.
constexpr int kSilenceMs = 120000;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// vel-replay as a child process whose standard output is read line by line while it runs.
class Child {
  public:
    // `errPath` empty: standard error goes into the same pipe as standard output.
    bool Start(const std::vector<std::string>& args, const std::string& errPath) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        m_out = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (errPath.empty()) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "ALSOFT_DRIVERS=null",
                                        "VEL_TRACE=1"};
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            if (var.rfind("QT_QPA_PLATFORM=", 0) != 0 && var.rfind("ALSOFT_DRIVERS=", 0) != 0 &&
                var.rfind("VEL_TRACE=", 0) != 0)
                env.push_back(var);
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) m_pid = -1;
        return rc == 0;
    }

    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }

    pid_t Pid() const { return m_pid; }

    // The next line of output, without its line break; false at the end of the output or when the
    // child has been silent too long.
    bool ReadLine(std::string* line) {
        for (;;) {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                *line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return true;
            }
            pollfd p = {m_out, POLLIN, 0};
            const int ready = poll(&p, 1, kSilenceMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                m_hung = true;
                return false;
            }
            char chunk[65536];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            m_buffer.append(chunk, size_t(n));
        }
    }

    bool Hung() const { return m_hung; }

    // The exit status, or -1 when the child did not exit normally.
    int Wait() {
        int raw = 0;
        if (waitpid(m_pid, &raw, 0) != m_pid) raw = -1;
        m_pid = -1;
        return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    bool Alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_hung = false;
};

// What the process holds at one point of the session.
struct Sample {
    std::string name;
    long rssKb = -1;
    long hwmKb = -1;
    std::vector<std::string> fds;  // where each open descriptor leads
    QJsonObject state;
};

long StatusKb(const std::string& status, const char* key) {
    const size_t at = status.find(std::string("\n") + key + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + std::strlen(key) + 2, nullptr, 10);
}

Sample Measure(pid_t pid, const std::string& name) {
    Sample s;
    s.name = name;
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string status = "\n" + Slurp(proc + "/status");
    s.rssKb = StatusKb(status, "VmRSS");
    s.hwmKb = StatusKb(status, "VmHWM");
    if (DIR* dir = opendir((proc + "/fd").c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            char target[4096];
            const std::string link = proc + "/fd/" + e->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            s.fds.push_back(std::string(e->d_name) + " -> " +
                            (n > 0 ? std::string(target, size_t(n)) : std::string("?")));
        }
        closedir(dir);
    }
    std::sort(s.fds.begin(), s.fds.end());
    return s;
}

// The state the child writes into the FIFO `path`; opening it lets the child go on.
QJsonObject ReadStateFifo(const std::string& path, const Child& child) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << path << ": " << std::strerror(errno);
        return {};
    }
    std::string json;
    bool connected = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSilenceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 50);
        char chunk[65536];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            json.append(chunk, size_t(n));
            connected = true;
        } else if (n == 0 && (connected || (p.revents & POLLHUP))) {
            break;  // the child wrote its state and closed the FIFO
        } else if (!child.Alive()) {
            break;
        }
    }
    close(fd);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << "state from " << path << ": " << json;
    return doc.object();
}

bool IsTraceOf(const std::string& line, char command) {
    // "trace: @POS X ..."
    if (line.rfind("trace: @", 0) != 0) return false;
    const size_t blank = line.find(' ', 8);
    return blank != std::string::npos && blank + 1 < line.size() && line[blank + 1] == command &&
           (blank + 2 == line.size() || line[blank + 2] == ' ');
}

// One round of the demo, as the calibration found it.
struct Round {
    int firstTicks = 0;  // from the start of the program to the end of the first round
    int ticks = 0;       // of every later round
    int waits = 0;
    int dialogs = 0;
};

// The events of one tick of a round. Ctrl is pressed again at every tick, since a dialog that
// takes the focus lets go of it, as the player's own key would be; with Ctrl held each wait lasts
// one tick. The click picks the second choice of any list (the story's loop back to its title
// goes through such choices) and is dropped while a wait runs.
const char* kTickAndClick = "ctrl down\ntick\nclick 30 40\n";
const char* kSmallView = "resize 64 48\n";  // a small client area makes each paint cheap

// Plays the demo a few rounds, one tick at a time, and measures where each round ends: at the
// jump from the closing card back to the title.
Round Calibrate(const std::string& root) {
    std::string events = kSmallView;
    for (int i = 0; i < 12; ++i)
        events += "answer 2\n";  // every dialog of the story is cancelled
    for (int t = 1; t <= 800; ++t)
        events += std::string(kTickAndClick) + "echo t " + std::to_string(t) + "\n";
    std::ofstream(root + "calibrate.txt") << events;

    Child child;
    EXPECT_TRUE(child.Start({VEL_REPLAY_EXE, "--root", root, root + "calibrate.txt"}, ""));
    std::vector<int> ends, waits, dialogs;
    int tick = 0, w = 0, d = 0;
    std::string line;
    while (child.ReadLine(&line)) {
        if (line.rfind("t ", 0) == 0) {
            tick = std::atoi(line.c_str() + 2);
        } else if (IsTraceOf(line, 'W')) {
            ++w;
        } else if (IsTraceOf(line, 'U') || IsTraceOf(line, 'L')) {
            ++d;
        } else if (IsTraceOf(line, 'J') && line.size() > 2 &&
                   line.compare(line.size() - 2, 2, " 0") == 0) {
            ends.push_back(tick + 1);  // the jump runs in the tick after the last echo
            waits.push_back(w);
            dialogs.push_back(d);
        }
    }
    child.Wait();
    Round r;
    if (ends.size() < 3) {
        ADD_FAILURE() << "the demo did not come back to its title three times in 800 ticks";
        return r;
    }
    r.firstTicks = ends[0];
    r.ticks = ends[1] - ends[0];
    r.waits = waits[1] - waits[0];
    r.dialogs = dialogs[1] - dialogs[0];
    EXPECT_EQ(ends[2] - ends[1], r.ticks) << "rounds of the demo differ in length";
    EXPECT_EQ(waits[2] - waits[1], r.waits);
    EXPECT_EQ(dialogs[0], r.dialogs) << "the first round opens other dialogs than the second";
    EXPECT_GT(r.waits, 0);
    return r;
}

TEST(Endurance, TenThousandWaitsWithCtrlThenAThousandSavesAndLoads) {
    const std::string demo = VEL_DEMO_GAME_DIR "/";
    ASSERT_TRUE(fs::exists(demo + "IPTXT.DAT")) << "no demo game folder at " << demo;
    TempDir dir;
    const std::string root = dir.path() + "game/";
    fs::copy(demo, root, fs::copy_options::recursive);
    // A save file of a fresh demo; the one in the build folder may hold the developer's saves.
    const std::string savePath = root + "SVDAT.SAV";
    fs::remove(savePath);
    dir.Write("game/SVDAT.SAV", std::string(8224, '\0'));

    const Round round = Calibrate(root);
    ASSERT_GT(round.ticks, 0);
    dir.Write("game/SVDAT.SAV", std::string(8224, '\0'));  // the calibration kept marks in it
    const int rounds = (kWaits + round.waits - 1) / round.waits;

    // The events: rounds of the demo, then save and load cycles; at each marker the child stops
    // on a FIFO until its memory and descriptors have been looked at.
    const std::string fifo = root + "marker.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::string events = kSmallView;
    auto marker = [&](const std::string& name) {
        events += "echo mark " + name + "\nstate " + fifo + "\n";
    };
    const std::vector<int> roundMarks = {1, 2, rounds / 2, rounds};
    for (int k = 1; k <= rounds; ++k) {
        for (int i = 0; i < round.dialogs; ++i)
            events += "answer 2\n";
        const int ticks = k == 1 ? round.firstTicks : round.ticks;
        for (int t = 0; t < ticks; ++t)
            events += kTickAndClick;
        if (std::find(roundMarks.begin(), roundMarks.end(), k) != roundMarks.end())
            marker("round " + std::to_string(k));
    }
    events += "ctrl up\n";
    const std::vector<int> cycleMarks = {1, 2, 10, 100, kCycles / 2, kCycles};
    for (int c = 1; c <= kCycles; ++c) {
        const std::string slot = std::to_string(10001 + (c - 1) % 8);
        events += "answer " + slot + "\nanswer 1\ncommand 32773\n";  // save, confirmed
        events += "answer " + slot + "\nanswer 1\ncommand 32772\n";  // load, confirmed
        events += "tick\n";
        if (std::find(cycleMarks.begin(), cycleMarks.end(), c) != cycleMarks.end())
            marker("cycle " + std::to_string(c));
    }
    std::ofstream(root + "events.txt") << events;

    const std::string errPath = dir.path() + "stderr.txt";
    Child child;
    ASSERT_TRUE(child.Start({VEL_REPLAY_EXE, "--root", root, root + "events.txt"}, errPath));
    std::vector<Sample> samples;
    std::vector<std::string> other;
    std::string line;
    while (child.ReadLine(&line)) {
        if (line.rfind("mark ", 0) == 0) {
            Sample s = Measure(child.Pid(), line.substr(5));
            s.state = ReadStateFifo(fifo, child);
            samples.push_back(s);
        } else {
            other.push_back(line);
        }
    }
    EXPECT_FALSE(child.Hung()) << "vel-replay stopped answering after " << samples.size()
                               << " markers";
    const int status = child.Wait();

    // The run itself: to the end of the events, silently, through every wait.
    std::istringstream err(Slurp(errPath));
    int waits = 0;
    std::vector<std::string> diagnostics;
    while (std::getline(err, line)) {
        if (IsTraceOf(line, 'W')) ++waits;
        if (line.rfind("trace: ", 0) != 0 && diagnostics.size() < 20) diagnostics.push_back(line);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(diagnostics, std::vector<std::string>{});
    EXPECT_EQ(other, std::vector<std::string>{});  // no message box, no end of the story
    EXPECT_GE(waits, kWaits);
    ASSERT_EQ(samples.size(), roundMarks.size() + cycleMarks.size());

    std::map<std::string, const Sample*> byName;
    for (const Sample& s : samples) {
        byName[s.name] = &s;
        std::cout << "[ sample   ] " << s.name << ": VmRSS " << s.rssKb << " kB, VmHWM " << s.hwmKb
                  << " kB, " << s.fds.size() << " descriptors\n";
    }

    auto at = [&](const std::string& name) -> const Sample& {
        static const Sample none;
        auto found = byName.find(name);
        if (found != byName.end()) return *found->second;
        ADD_FAILURE() << "no sample " << name;
        return none;
    };

    // Each round ends at the title with Ctrl still held; each cycle at the title loaded again.
    for (int k : roundMarks) {
        const QJsonObject& st = at("round " + std::to_string(k)).state;
        EXPECT_EQ(Int(st, "m_curScene"), 0) << "round " << k;
        EXPECT_EQ(Int(st, "m_skipHeld"), 1) << "round " << k;
        EXPECT_TRUE(st.value("m_resumeAt").isDouble()) << "round " << k;
    }
    for (int c : cycleMarks) {
        const QJsonObject& st = at("cycle " + std::to_string(c)).state;
        EXPECT_EQ(Int(st, "m_curScene"), 0) << "cycle " << c;
        EXPECT_EQ(st.value("m_flags").toArray().at(803).toInt(), 1) << "cycle " << c;
        EXPECT_TRUE(st.value("m_resumeAt").isDouble()) << "cycle " << c;
    }

    // Flat after the first round of each phase; the same descriptors throughout.
    auto flat = [&](const std::string& first, const std::string& last) {
        const Sample& a = at(first);
        const Sample& b = at(last);
        EXPECT_GT(a.rssKb, 0);
        if (!kMemoryMeasurable) return;
        EXPECT_LE(b.hwmKb - a.hwmKb, kMarginKb)
            << "peak memory grew from " << first << " to " << last;
        EXPECT_LE(b.rssKb - a.rssKb, kMarginKb) << "memory grew from " << first << " to " << last;
    };
    flat("round 1", "round " + std::to_string(rounds));
    flat("cycle 1", "cycle " + std::to_string(kCycles));
    for (const Sample& s : samples)
        EXPECT_EQ(s.fds, samples.front().fds)
            << s.name << " holds other descriptors than " << samples.front().name;

    // The save file is whole: every slot written, the marks of the story kept, the last slot
    // saved holding the variables that the last load restored.
    std::string save = Slurp(savePath);
    ASSERT_EQ(save.size(), 8224u);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(save[size_t(k)], 1) << "slot " << k;
    EXPECT_EQ(save.substr(8, 24), std::string(24, '\0'));
    const QJsonArray lastRoundFlags =
        at("round " + std::to_string(rounds)).state.value("m_flags").toArray();
    const QJsonArray lastFlags =
        at("cycle " + std::to_string(kCycles)).state.value("m_flags").toArray();
    const CSaveImage image = SaveImageOf(save);
    const int lastSlot = (kCycles - 1) % kSaveSlots;
    int marks = 0;
    for (int i = 0; i < int(kSaveBlock); ++i) {
        const int inFile = image.Slot(0)[i];
        if (i >= VelVar::kMarksFirst && i <= VelVar::kMarksLast) {
            EXPECT_EQ(inFile, lastRoundFlags.at(i).toInt()) << "persistent mark " << i;
            marks += inFile != 0;
        }
        const int inSlot = image.Slot(lastSlot)[i];
        if (i != VelVar::kSaveAllowed && (i < VelVar::kMarksFirst || i > VelVar::kMarksLast) &&
            (i < VelVar::kShownFirst || i > VelVar::kShownFirst + 7)) {
            EXPECT_EQ(inSlot, lastFlags.at(i).toInt()) << "variable " << i;
        }
    }
    EXPECT_GT(marks, 0);
    for (const auto& e : fs::directory_iterator(root)) {
        EXPECT_EQ(e.path().filename().string().rfind("SVDAT.SAV.", 0), std::string::npos)
            << "left behind: " << e.path();
    }

    const ReplayResult show =
        RunCommandLine(ShellQuote(VEL_SAVE_EXE) + " show " + ShellQuote(savePath), dir.path());
    EXPECT_EQ(show.status, 0) << show.err;
    size_t used = 0;
    for (size_t p = 0; (p = show.out.find(": used", p)) != std::string::npos; ++p)
        ++used;
    EXPECT_EQ(used, 8u) << show.out;
}

}  // namespace
