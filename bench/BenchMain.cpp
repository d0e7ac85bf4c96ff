// vel-bench: the frame, the script and the view measured against one screen-sized copy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Ratio.h"

double g_memcpyNs = 1;

namespace {
size_t PageRounded(size_t bytes) {
    return (bytes + 4095) & ~size_t(4095);
}
}  // namespace

ScreenCopyBuffers::ScreenCopyBuffers(size_t n)
    : bytes(n),
      from(static_cast<uint8_t*>(std::aligned_alloc(4096, PageRounded(n)))),
      to(static_cast<uint8_t*>(std::aligned_alloc(4096, PageRounded(n)))) {
    std::memset(from, 0x5A, bytes);
    std::memset(to, 0, bytes);
}

ScreenCopyBuffers::~ScreenCopyBuffers() {
    std::free(from);
    std::free(to);
}

double MeasureCopyNs(int batches, int copiesPerBatch) {
    static ScreenCopyBuffers b;
    std::vector<double> samples;
    for (int batch = 0; batch < batches; ++batch) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < copiesPerBatch; ++i) {
            std::memcpy(b.to, b.from, b.kBytes);
            benchmark::ClobberMemory();
        }
        const auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() /
                          copiesPerBatch);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 10];
}

double MeasureCopyNs(int batches, size_t bytes) {
    ScreenCopyBuffers b(bytes);
    std::vector<double> samples;
    for (int batch = 0; batch < batches; ++batch) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.to, b.from, b.bytes);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 10];
}

void CalibrateMemcpy() {
    g_memcpyNs = MeasureCopyNs(201, 10);
}

namespace {

// The report in the format asked for (--benchmark_format: console or json), counting the
// benchmarks that could not measure what they should (a setup that failed, a result that was
// wrong): the run then fails.
template <typename Base>
class CheckingReporter : public Base {
  public:
    using Base::Base;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        for (const auto& run : runs)
            if (run.error_occurred) ++failures;
        Base::ReportRuns(runs);
    }
    int failures = 0;
};

template <typename Reporter>
int RunAll(Reporter&& reporter) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.failures;
}

// The format the command line asks for; "console" when it names none.
std::string FormatAsked(int argc, char** argv) {
    std::string format = "console";
    const std::string flag = "--benchmark_format=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(flag, 0) == 0) format = argv[i] + flag.size();
    return format;
}

}  // namespace

int main(int argc, char** argv) {
    // The view is measured on Qt's offscreen platform unless told otherwise.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("vel-bench %s\n", VEL_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    const std::string format = FormatAsked(argc, argv);
    benchmark::Initialize(&argc, argv);  // answers --help itself
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::fprintf(stderr,
                     "usage: vel-bench [--version] [Google Benchmark's options; see --help]\n");
        return 2;
    }
    CalibrateMemcpy();
    // In the report's context (the console's header on standard error, the JSON's "context").
    benchmark::AddCustomContext("memcpy_921600_ns", std::to_string(g_memcpyNs));
    int failures = 0;
    if (format == "json")
        failures = RunAll(CheckingReporter<benchmark::JSONReporter>());
    else
        failures = RunAll(
            CheckingReporter<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None));
    benchmark::Shutdown();
    if (failures) std::fprintf(stderr, "vel-bench: %d benchmarks failed\n", failures);
    return failures ? 1 : 0;
}
