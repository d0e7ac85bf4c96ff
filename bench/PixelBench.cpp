// The copy that sets the scale, the composition of a frame and each pixel operation alone.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QRect>
#include <cstring>
#include <vector>

#include "bench/BenchScene.h"
#include "bench/Ratio.h"
#include "gfx/Compose.h"
#include "gfx/DibDraw.h"

namespace {

void BM_Memcpy921600(benchmark::State& state) {
    ScreenCopyBuffers b;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        std::memcpy(b.to, b.from, kScreenBytes);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kScreenBytes));
}
BENCHMARK(BM_Memcpy921600);

// The yardstick of a frame of W x H: one copy of a buffer the size of the window's pixels.
void BM_MemcpyOut(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    ScreenCopyBuffers b(bytes);
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        std::memcpy(b.to, b.from, bytes);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state, bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyOut)->Args({640, 480})->Args({1920, 1440})->Args({3840, 2160});

// Everything a frame can ask of the pixel operations at once: the background copy, one character
// drawn whole and one fading in, the text window's dimmed box and picture, and the small
// character. (The view never shows the windows while a character fades in; this is the sum.)
void BM_Compose(benchmark::State& state) {
    BenchScene scene;
    CVelDoc& d = *scene.doc;
    uint8_t* pixels = d.m_backDib.m_pBits;
    int tick = 0;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        d.m_backDib.CopyFrom(d.m_screen, int(kScreenBytes));
        d.m_spriteDibs[0].BlitKeyed(pixels, 40, 80, 5);
        d.m_spriteDibs[1].BlitKeyed(pixels, 400, 80, 3);
        DimBox(pixels, 50, 354, 544, 94);
        d.m_textWindowDib.BlitKeyed(pixels, 48, 352, 16);
        d.m_chibiDib.DrawChibiCell(pixels, tick++, 2);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
}
BENCHMARK(BM_Compose);

// ComposeFrame itself on the frames the game shows: two characters and the text window, the
// same while one character fades in (the frame stops after the characters), and four choices.
void BM_ComposeFrame(benchmark::State& state) {
    BenchScene scene;
    const int kind = int(state.range(0));
    if (kind == 1) scene.SetCharacters(5, 3);
    if (kind == 2) scene.SetCaptions(4, 1);
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        ComposedFrame f = ComposeFrame(*scene.doc, scene.app, 0);
        benchmark::DoNotOptimize(f);
        benchmark::ClobberMemory();
        ++scene.app.m_tick;
    }
    clock.Stop();
    clock.Report(state);
    state.SetLabel(kind == 0 ? "text window" : kind == 1 ? "fade-in" : "choices");
}
BENCHMARK(BM_ComposeFrame)->Arg(0)->Arg(1)->Arg(2);

void BM_BlitKeyed(benchmark::State& state) {
    BenchScene scene;
    CVelDoc& d = *scene.doc;
    const int level = int(state.range(0));
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        d.m_spriteDibs[0].BlitKeyed(d.m_backDib.m_pBits, 40, 80, level);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
    state.SetLabel("200 x 400");
}
BENCHMARK(BM_BlitKeyed)->Arg(5)->Arg(3)->Arg(1);

void BM_BlitKeyedWindow(benchmark::State& state) {
    BenchScene scene;
    CVelDoc& d = *scene.doc;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        d.m_textWindowDib.BlitKeyed(d.m_backDib.m_pBits, 48, 352, 16);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
    state.SetLabel("548 x 100 frame");
}
BENCHMARK(BM_BlitKeyedWindow);

void BM_DimBox(benchmark::State& state) {
    BenchScene scene;
    uint8_t* pixels = scene.doc->m_backDib.m_pBits;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        DimBox(pixels, 50, 354, 544, 94);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
}
BENCHMARK(BM_DimBox);

void BM_HighlightBox(benchmark::State& state) {
    BenchScene scene;
    uint8_t* pixels = scene.doc->m_backDib.m_pBits;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        HighlightBox(pixels, 98, 354, 448, 31);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
}
BENCHMARK(BM_HighlightBox);

void BM_CopyInterlaced(benchmark::State& state) {
    BenchScene scene;
    CVelDoc& d = *scene.doc;
    int step = 0;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        d.m_backDib.CopyInterlaced(d.m_screen, int(kScreenBytes), step);
        step = (step + 1) & 3;
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
}
BENCHMARK(BM_CopyInterlaced);

void BM_DrawChibiCell(benchmark::State& state) {
    BenchScene scene;
    CVelDoc& d = *scene.doc;
    int tick = 0;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        d.m_chibiDib.DrawChibiCell(d.m_backDib.m_pBits, tick++, 2);
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
}
BENCHMARK(BM_DrawChibiCell);

// Presenting the composed picture alone: stretching it over a client area of w x 3/4 w.
void BM_Present(benchmark::State& state) {
    BenchScene scene;
    const int w = int(state.range(0)), h = w * 3 / 4;
    QImage out(w, h, QImage::Format_RGB32);
    CPresentMap map;
    map.Set(w, h);
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        PresentRect(scene.doc->m_backDib.m_pBits, map, QRect(0, 0, w, h), out.bits(),
                    size_t(out.bytesPerLine()));
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
}
BENCHMARK(BM_Present)->Arg(640)->Arg(1280)->Arg(1920)->Arg(1024);

// The least any whole paint at w x 3/4 w must do: write every pixel of the client area once.
void BM_WriteClient(benchmark::State& state) {
    const int w = int(state.range(0)), h = w * 3 / 4;
    QImage out(w, h, QImage::Format_RGB32);
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        std::memset(out.bits(), 0x40, size_t(out.sizeInBytes()));
        benchmark::ClobberMemory();
    }
    clock.Stop();
    clock.Report(state);
}
BENCHMARK(BM_WriteClient)->Arg(640)->Arg(1920);

}  // namespace
