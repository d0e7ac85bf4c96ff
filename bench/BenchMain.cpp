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

ScreenCopyBuffers::ScreenCopyBuffers()
    : from(static_cast<uint8_t*>(std::aligned_alloc(4096, kBytes))),
      to(static_cast<uint8_t*>(std::aligned_alloc(4096, kBytes))) {
    std::memset(from, 0x5A, kBytes);
    std::memset(to, 0, kBytes);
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

void CalibrateMemcpy() {
    g_memcpyNs = MeasureCopyNs(201, 10);
}

namespace {

// The console report, counting the benchmarks that could not measure what they should (a setup
// that failed, a result that was wrong): the run then fails.
class CheckingReporter : public benchmark::ConsoleReporter {
  public:
    CheckingReporter() : benchmark::ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) ++failures;
        benchmark::ConsoleReporter::ReportRuns(runs);
    }
    int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The view is measured on Qt's offscreen platform unless told otherwise.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CalibrateMemcpy();
    benchmark::AddCustomContext("memcpy_921600_ns", std::to_string(g_memcpyNs));
    CheckingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failures)
        std::fprintf(stderr, "vel-bench: %d benchmarks failed\n", reporter.failures);
    return reporter.failures ? 1 : 0;
}
