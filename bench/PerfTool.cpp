// vel-perf: the whole-process figures beside vel-bench's, and the table of targets.
//
//   vel-perf startup RUNS [NAME] -- COMMAND...
//       runs COMMAND (a vel-replay whose events file takes a shot of the first frame) RUNS times;
//       prints the median wall time and the largest peak resident memory of the runs, as
//       NAME_ms, NAME_min_ms and NAME_peak_mb (NAME: "startup").
//   vel-perf idle SETTLE SECONDS NAME -- COMMAND...
//       starts COMMAND (e.g. xvfb-run -a vel --root DIR), waits SETTLE seconds, finds the process
//       called NAME that it started, and measures the processor time that process uses over
//       SECONDS; prints it as a share of one core, with the process's peak resident memory. Then
//       ends that process and waits for COMMAND to finish.
//   vel-perf window RUNS -- COMMAND...
//       runs COMMAND (vel on a game folder, in a real window on the X server of DISPLAY) RUNS
//       times with VEL_PAINT_LOG set, each until half a second after the view's first paint, then
//       ends it. Prints window_first_frame_ms (median time from the start to the end of the first
//       paint), window_final_frame_ms (to the first paint at the size the window keeps) and
//       window_sizes_drawn (the most sizes one run drew the view at before it kept its size).
//   vel-perf table BENCH.json PROCESS.txt
//       prints each target with the measured ratio or value and "met" or "missed". BENCH.json is
//       vel-bench's JSON output (medians are taken where there are repetitions); PROCESS.txt
//       holds the "key value" lines the other two commands print.
//
// Figures go to standard output as "key value" lines; what went wrong to standard error.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> CommandAfterDashes(int argc, char** argv, int from) {
    std::vector<char*> cmd;
    for (int i = from; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            for (int j = i + 1; j < argc; ++j)
                cmd.push_back(argv[j]);
            break;
        }
    }
    cmd.push_back(nullptr);
    return cmd;
}

// Starts `cmd` in a process group of its own; standard output and error go to /dev/null.
pid_t Start(const std::vector<char*>& cmd) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execvp(cmd[0], cmd.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

int Startup(int runs, const std::string& name, const std::vector<char*>& cmd) {
    std::vector<double> ms;
    long peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const pid_t pid = Start(cmd);
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) {
            std::perror("wait4");
            return 1;
        }
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "vel-perf: %s ended with status %d\n", cmd[0], status);
            return 1;
        }
        ms.push_back(elapsed);
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s_ms %.1f\n", name.c_str(), ms[ms.size() / 2]);
    std::printf("%s_min_ms %.1f\n", name.c_str(), ms.front());
    std::printf("%s_peak_mb %.1f\n", name.c_str(), double(peakKb) / 1024.0);
    return 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parent and name of a process, from /proc.
bool ProcessInfo(pid_t pid, pid_t* parent, std::string* name) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    *name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    char state;
    rest >> state >> *parent;
    return true;
}

// The process called `name` among the descendants of `root`, or 0.
pid_t FindDescendant(pid_t root, const std::string& name) {
    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, std::string> nameOf;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            pid_t parent;
            std::string n;
            if (pid > 0 && ProcessInfo(pid, &parent, &n)) {
                parentOf[pid] = parent;
                nameOf[pid] = n;
            }
        }
        closedir(d);
    }
    for (const auto& [pid, n] : nameOf) {
        if (n != name) continue;
        for (pid_t p = parentOf[pid]; p > 1; p = parentOf.count(p) ? parentOf[p] : 0)
            if (p == root) return pid;
    }
    return 0;
}

// Processor time of a process, in seconds: the sum of its threads' run times in nanoseconds
// where /proc has them, else its user and system time in clock ticks.
double CpuSeconds(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        double ns = 0;
        int threads = 0;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::istringstream in(ReadFile(dir + "/" + e->d_name + "/schedstat"));
            double run = 0;
            if (in >> run) {
                ns += run;
                ++threads;
            }
        }
        closedir(d);
        if (threads > 0) return ns * 1e-9;
    }
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
    for (int f = 3; f <= 15 && rest >> field; ++f) {
        if (f == 14) utime = std::atof(field.c_str());
        if (f == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long PeakKb(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int Idle(double settle, double seconds, const std::string& name, const std::vector<char*>& cmd) {
    const pid_t root = Start(cmd);
    if (root < 0) {
        std::perror("fork");
        return 1;
    }
    pid_t game = 0;
    const auto deadline = Clock::now() + std::chrono::duration<double>(settle + 20);
    while (!game && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        game = FindDescendant(root, name);
    }
    int rc = 0;
    if (!game) {
        std::fprintf(stderr, "vel-perf: no process called %s appeared\n", name.c_str());
        rc = 1;
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const double c0 = CpuSeconds(game);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double c1 = CpuSeconds(game);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const long peak = PeakKb(game);
        if (c0 < 0 || c1 < 0) {
            std::fprintf(stderr, "vel-perf: %s ended while it was measured\n", name.c_str());
            rc = 1;
        } else {
            std::printf("idle_cpu_percent %.2f\n", 100.0 * (c1 - c0) / wall);
            std::printf("idle_peak_mb %.1f\n", double(peak) / 1024.0);
        }
        kill(game, SIGTERM);
    }
    // The command (xvfb-run) ends with the game and takes its X server down with it.
    for (int i = 0; i < 100; ++i) {
        int status;
        if (waitpid(root, &status, WNOHANG) == root) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-root, SIGKILL);
    waitpid(root, nullptr, 0);
    return rc;
}

// One run of `cmd` with its paints logged to `logPath`: the times (ms from the start) and sizes
// of the paints within half a second of the first. False when no paint came.
struct Paint {
    double ms;
    int w, h;
};
bool PaintsOfOneRun(const std::vector<char*>& cmd, const std::string& logPath,
                    std::vector<Paint>* paints) {
    std::remove(logPath.c_str());
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    if (pid == 0) {
        setpgid(0, 0);
        setenv("VEL_PAINT_LOG", logPath.c_str(), 1);
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execvp(cmd[0], cmd.data());
        _exit(127);
    }
    setpgid(pid, pid);
    const auto deadline = t0 + std::chrono::seconds(20);
    bool painted = false;
    // The times come from the log; looking seldom leaves the processor to the game.
    while (!painted && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        painted = ReadFile(logPath).find('\n') != std::string::npos;
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    }
    if (painted) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    const double origin =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count());
    std::istringstream lines(ReadFile(logPath));
    std::string word;
    double ns;
    Paint p{};
    paints->clear();
    while (lines >> word >> ns >> p.w >> p.h) {
        p.ms = (ns - origin) / 1e6;
        if (!paints->empty() && p.ms > paints->front().ms + 500) break;
        paints->push_back(p);
    }
    std::remove(logPath.c_str());
    return !paints->empty();
}

int Window(int runs, const std::vector<char*>& cmd) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string logPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/vel-perf-paints-" +
                                std::to_string(getpid()) + ".log";
    std::vector<double> first, final;
    size_t mostSizes = 0;
    for (int i = 0; i < runs; ++i) {
        std::vector<Paint> paints;
        if (!PaintsOfOneRun(cmd, logPath, &paints)) {
            std::fprintf(stderr, "vel-perf: %s painted nothing (is there a display?)\n", cmd[0]);
            return 1;
        }
        // The size it keeps is the last one drawn; every change of size before it is counted.
        const Paint& last = paints.back();
        size_t sizes = 1;
        for (size_t j = 1; j < paints.size(); ++j)
            if (paints[j].w != paints[j - 1].w || paints[j].h != paints[j - 1].h) ++sizes;
        for (const Paint& p : paints) {
            if (p.w == last.w && p.h == last.h) {
                final.push_back(p.ms);
                break;
            }
        }
        first.push_back(paints.front().ms);
        mostSizes = std::max(mostSizes, sizes);
    }
    std::sort(first.begin(), first.end());
    std::sort(final.begin(), final.end());
    std::printf("window_first_frame_ms %.1f\n", first[first.size() / 2]);
    std::printf("window_first_frame_min_ms %.1f\n", first.front());
    std::printf("window_final_frame_ms %.1f\n", final[final.size() / 2]);
    std::printf("window_sizes_drawn %zu\n", mostSizes);
    return 0;
}

// ---- the table ----

struct Target {
    const char* what;
    const char* key;      // benchmark name or process key
    const char* counter;  // the benchmark's counter (x_memcpy, x_out, ...); null for a process key
    double limit;
    const char* unit;      // "x" for ratios
    bool atLeast = false;  // the limit is a least value, not a greatest one
};

int Table(const std::string& benchJson, const std::string& processTxt) {
    // benchmark -> counter -> value (the median where repeated)
    std::map<std::string, std::map<std::string, double>> counters;
    QFile file(QString::fromStdString(benchJson));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vel-perf: cannot read %s\n", benchJson.c_str());
        return 1;
    }
    const QJsonArray runs =
        QJsonDocument::fromJson(file.readAll()).object()["benchmarks"].toArray();
    std::map<std::string, bool> fromAggregate;
    for (const QJsonValue& v : runs) {
        const QJsonObject b = v.toObject();
        const bool aggregate = b["run_type"].toString() == "aggregate";
        if (aggregate && b["aggregate_name"].toString() != "median") continue;
        const std::string name = b["run_name"].toString().toStdString();
        // Repetitions: the median is taken.
        if (!aggregate && counters.count(name)) continue;
        if (!aggregate && fromAggregate[name]) continue;
        if (aggregate) fromAggregate[name] = true;
        for (const char* c : {"x_memcpy", "x_out", "commands_per_s", "pages_per_s"})
            if (b.contains(c)) counters[name][c] = b[c].toDouble();
    }
    std::map<std::string, double> process;
    std::istringstream lines(ReadFile(processTxt));
    std::string key;
    double value;
    while (lines >> key >> value)
        process[key] = value;

    // Frames at 640 x 480 against one 921,600-byte copy; larger frames against one copy of their
    // own output (x_out).
    const Target targets[] = {
        {"composition (BM_Compose)", "BM_Compose", "x_memcpy", 2, "x"},
        {"paint 640 x 480, text lines (BM_Paint640/0)", "BM_Paint640/0", "x_memcpy", 5, "x"},
        {"paint 640 x 480, captions (BM_Paint640/1)", "BM_Paint640/1", "x_memcpy", 5, "x"},
        {"first paint after a change, text (BM_PaintNew640/0)", "BM_PaintNew640/0", "x_memcpy", 8,
         "x"},
        {"first paint after a change, captions (/1)", "BM_PaintNew640/1", "x_memcpy", 8, "x"},
        {"paint 1920 x 1440, text lines, x output copy", "BM_Paint1920/0", "x_out", 1.5, "x"},
        {"paint 1920 x 1440, captions, x output copy", "BM_Paint1920/1", "x_out", 1.5, "x"},
        {"first paint 1920 x 1440, text, x output copy", "BM_PaintNew1920/0", "x_out", 3, "x"},
        {"first paint 1920 x 1440, captions, x output", "BM_PaintNew1920/1", "x_out", 3, "x"},
        {"paint 3840 x 2160 full screen, text, x output", "BM_Paint3840/0", "x_out", 1.5, "x"},
        {"paint 3840 x 2160 full screen, captions, x output", "BM_Paint3840/1", "x_out", 1.5, "x"},
        {"first paint 3840 x 2160, text, x output copy", "BM_PaintNew3840/0", "x_out", 3, "x"},
        {"first paint 3840 x 2160, captions, x output", "BM_PaintNew3840/1", "x_out", 3, "x"},
        {"page turn 640 x 480 (BM_PageTurn640)", "BM_PageTurn640", "x_memcpy", 10, "x"},
        {"skip of read pages (BM_SkipRead)", "BM_SkipRead", "pages_per_s", 2000, "pages/s", true},
        {"scene search, 512 KiB (BM_FindScene)", "BM_FindScene", "x_memcpy", 6, "x"},
        {"start-up to the first frame", "startup_ms", nullptr, 300, "ms"},
        {"start-up to the first frame, real window", "window_final_frame_ms", nullptr, 50, "ms"},
        {"sizes drawn at start, real window", "window_sizes_drawn", nullptr, 1, "sizes"},
        {"peak memory, vel-replay", "startup_peak_mb", nullptr, 120, "MB"},
        {"peak memory, vel under Xvfb", "idle_peak_mb", nullptr, 120, "MB"},
        {"idle at a click wait, 10 s, no sound device", "idle_nosound_cpu_percent", nullptr, 0.3,
         "% of a core"},
        {"idle at a click wait, 10 s, OpenAL null device", "idle_cpu_percent", nullptr, 0.4,
         "% of a core"},
    };
    std::printf("%-50s %14s %14s  %s\n", "target", "limit", "measured", "");
    bool allMet = true;
    for (const Target& t : targets) {
        const bool isRatio = std::strcmp(t.unit, "x") == 0;
        char limit[40], got[40];
        const char* sign = t.atLeast ? ">=" : "<=";
        if (isRatio) {
            std::snprintf(limit, sizeof limit, "%s %gx", sign, t.limit);
        } else {
            std::snprintf(limit, sizeof limit, "%s %g %s", sign, t.limit, t.unit);
        }
        bool found = false;
        double v = 0;
        if (t.counter) {
            const auto it = counters.find(t.key);
            if (it != counters.end() && it->second.count(t.counter)) {
                found = true;
                v = it->second.at(t.counter);
            }
        } else if (process.count(t.key)) {
            found = true;
            v = process[t.key];
        }
        if (!found) {
            std::printf("%-50s %14s %14s  %s\n", t.what, limit, "-", "not measured");
            allMet = false;
            continue;
        }
        std::snprintf(got, sizeof got, isRatio ? "%.2fx" : "%.2f", v);
        const bool met = t.atLeast ? v >= t.limit : v <= t.limit;
        allMet = allMet && met;
        std::printf("%-50s %14s %14s  %s\n", t.what, limit, got, met ? "met" : "missed");
    }
    std::printf("\nfor information (no target):\n");
    const char* info[] = {"BM_Memcpy921600",
                          "BM_MemcpyOut/640/480",
                          "BM_MemcpyOut/1920/1440",
                          "BM_MemcpyOut/3840/2160",
                          "BM_ComposeFrame/0",
                          "BM_Paint1920/0",
                          "BM_Paint1920/1",
                          "BM_PaintNew1920/0",
                          "BM_PaintNew1920/1",
                          "BM_Paint3840/0",
                          "BM_Paint3840/1",
                          "BM_PaintNew3840/0",
                          "BM_PaintNew3840/1",
                          "BM_PaintTick640",
                          "BM_PaintTick1920",
                          "BM_BlitKeyed/5",
                          "BM_BlitKeyed/3",
                          "BM_DimBox",
                          "BM_Execute"};
    for (const char* name : info) {
        const auto it = counters.find(name);
        if (it == counters.end() || !it->second.count("x_memcpy")) continue;
        std::printf("  %-48s %10.2fx", name, it->second.at("x_memcpy"));
        if (it->second.count("commands_per_s"))
            std::printf("   %.1f million commands/s", it->second.at("commands_per_s") / 1e6);
        std::printf("\n");
    }
    // Start-up without the screenshot it ends with: a second shot costs what the first did.
    if (process.count("startup_ms") && process.count("startup2_ms")) {
        std::printf("  %-48s %8.1f ms\n", "start-up to the first frame, less its shot",
                    2 * process["startup_ms"] - process["startup2_ms"]);
    }
    return allMet ? 0 : 2;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: vel-perf startup RUNS [NAME] -- COMMAND...\n"
                 "       vel-perf idle SETTLE SECONDS NAME -- COMMAND...\n"
                 "       vel-perf window RUNS -- COMMAND...\n"
                 "       vel-perf table BENCH.json PROCESS.txt\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if ((mode == "startup" || mode == "idle" || mode == "window") &&
        CommandAfterDashes(argc, argv, 2).size() < 2)
        return Usage();
    if (mode == "startup" && argc >= 5) {
        const std::string name = std::strcmp(argv[3], "--") != 0 ? argv[3] : "startup";
        return Startup(std::max(1, std::atoi(argv[2])), name, CommandAfterDashes(argc, argv, 3));
    }
    if (mode == "window" && argc >= 5)
        return Window(std::max(1, std::atoi(argv[2])), CommandAfterDashes(argc, argv, 3));
    if (mode == "idle" && argc >= 7) {
        return Idle(std::atof(argv[2]), std::atof(argv[3]), argv[4],
                    CommandAfterDashes(argc, argv, 5));
    }
    if (mode == "table" && argc == 4) return Table(argv[2], argv[3]);
    return Usage();
}
