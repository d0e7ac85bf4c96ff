// The whole paint of the real view: composing, presenting at the client size and the text, as
// the platform asks for it (a shown window, repainted at once).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWindow>
#include <memory>

#include "bench/BenchScene.h"
#include "bench/Ratio.h"
#include "gfx/Compose.h"
#include "gfx/VelView.h"

namespace {

struct ViewRig {
    ViewRig(int w, int h) : view(scene.app, *scene.doc) {
        view.StopTimer();
        view.resize(w, h);
        scene.app.m_fullScreen = w > 640 ? 1 : 0;
        view.show();
        // On a real display the window is mapped some time after show().
        QElapsedTimer waited;
        waited.start();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        } while (!(view.windowHandle() && view.windowHandle()->isExposed()) &&
                 waited.elapsed() < 5000);
    }
    bool Check(benchmark::State& state, int w, int h) {
        view.repaint();
        if (view.LastFrame().size() != QSize(w, h)) {
            state.SkipWithError("the view did not paint at the asked size");
            return false;
        }
        return true;
    }
    BenchScene scene;
    CVelView view;
};

// kind 0: four wrapped text lines; 1: four captions (the two never show together: live choices
// hide the text window). The whole client area is painted again, as after any repaint request
// of the document, with the caches of earlier paints in place.
void PaintWhole(benchmark::State& state, int w, int h, bool newPicture) {
    ViewRig rig(w, h);
    if (state.range(0) == 1) rig.scene.SetCaptions(4, 1);
    if (!rig.Check(state, w, h)) return;
    int which = 0;
    RatioClock clock;
    for (auto _ : state) {
        if (newPicture) {
            // A new background: everything, text included, is drawn again.
            state.PauseTiming();
            rig.scene.SetBackground(which ^= 1);
            state.ResumeTiming();
        }
        clock.Start();
        rig.view.repaint();
        clock.Stop();
    }
    clock.Report(state);
    state.SetLabel(state.range(0) == 1 ? "four captions" : "four wrapped text lines");
}

void BM_Paint640(benchmark::State& state) {
    PaintWhole(state, 640, 480, false);
}
BENCHMARK(BM_Paint640)->Arg(0)->Arg(1);

void BM_Paint1920(benchmark::State& state) {
    PaintWhole(state, 1920, 1440, false);
}
BENCHMARK(BM_Paint1920)->Arg(0)->Arg(1);

void BM_PaintNew640(benchmark::State& state) {
    PaintWhole(state, 640, 480, true);
}
BENCHMARK(BM_PaintNew640)->Arg(0)->Arg(1);

void BM_PaintNew1920(benchmark::State& state) {
    PaintWhole(state, 1920, 1440, true);
}
BENCHMARK(BM_PaintNew1920)->Arg(0)->Arg(1);

// What the timer asks on every tick while the player reads: the small character's rectangle.
void PaintTick(benchmark::State& state, int w, int h) {
    ViewRig rig(w, h);
    if (!rig.Check(state, w, h)) return;
    const VelRect r = ChibiRect(w, h);
    const QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        rig.view.OnTimer();
        rig.view.repaint(rect);
    }
    clock.Stop();
    clock.Report(state);
}

void BM_PaintTick640(benchmark::State& state) {
    PaintTick(state, 640, 480);
}
BENCHMARK(BM_PaintTick640);

void BM_PaintTick1920(benchmark::State& state) {
    PaintTick(state, 1920, 1440);
}
BENCHMARK(BM_PaintTick1920);

}  // namespace
