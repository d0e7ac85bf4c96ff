// Every figure of the suite is also given as a ratio to one 921,600-byte copy (a whole screen
// buffer), measured in the same process: the ratio holds from machine to machine where the times
// do not. A frame larger than 640 x 480 is also given as a ratio to one copy of its own output
// (the window's pixels, 4 bytes each): that copy runs from main memory as the paint does, where the
// screen-sized one runs from the caches.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// Nanoseconds of one 921,600-byte memcpy: a low tenth of `batches` short batches of copies
// (other work on the machine only ever slows a copy down, so ratios to it err on the high side).
double MeasureCopyNs(int batches, int copiesPerBatch);
// The same for a copy of `bytes` (a low tenth of `batches` single copies).
double MeasureCopyNs(int batches, size_t bytes);

// The copy measured at start-up, for the report's context.
extern double g_memcpyNs;
void CalibrateMemcpy();

// The two buffers of that copy. Both start on a page: the copy's speed depends on how far apart
// the two buffers lie within a page (a destination just ahead of its source, modulo 4096, costs
// half again as much here), and the yardstick is the copy at its best.
struct ScreenCopyBuffers {
    static constexpr size_t kBytes = 921600;
    explicit ScreenCopyBuffers(size_t bytes = kBytes);
    ~ScreenCopyBuffers();
    ScreenCopyBuffers(const ScreenCopyBuffers&) = delete;
    ScreenCopyBuffers& operator=(const ScreenCopyBuffers&) = delete;
    size_t bytes;
    uint8_t* from;
    uint8_t* to;
};

// Adds up the measured part of each iteration, leaving out what a benchmark does between
// iterations to set the next one up, and reports the mean as the counter x_memcpy, a ratio to
// the copy.
class RatioClock {
  public:
    void Start() { m_start = std::chrono::steady_clock::now(); }
    void Stop() {
        m_total +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - m_start)
                .count();
    }
    double MeanNs(const benchmark::State& state) const {
        return state.iterations() ? m_total / double(state.iterations()) : 0;
    }
    // The copy is measured again right after the benchmark's own loop, so that the two share the
    // state of the machine as closely as they can.
    // With `outBytes`, the counter x_out too: the ratio to one copy of that many bytes.
    void Report(benchmark::State& state, size_t outBytes = 0) const {
        const double copy = MeasureCopyNs(41, 4);
        state.counters["x_memcpy"] = MeanNs(state) / copy;
        state.counters["copy_ns"] = copy;
        if (outBytes) {
            const double out = MeasureCopyNs(21, outBytes);
            state.counters["x_out"] = MeanNs(state) / out;
            state.counters["out_copy_ns"] = out;
        }
    }

  private:
    std::chrono::steady_clock::time_point m_start;
    double m_total = 0;
};
