// The whole paint of the real view: composing, presenting at the client size and the text, as
// the platform asks for it (a shown window, repainted at once).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWindow>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchScene.h"
#include "bench/Ratio.h"
#include "engine/Sjis.h"
#include "gfx/Compose.h"
#include "gfx/VelView.h"

namespace {

struct ViewRig {
    // `player`: the player's full screen of a w x h screen (the picture at the default fit, with
    // its bars), else the game's own client of that size.
    ViewRig(int w, int h, bool player = false) : view(scene.app, *scene.doc) {
        view.StopTimer();
        view.resize(w, h);
        scene.app.m_playerFullScreen = player ? 1 : 0;
        scene.app.m_fullScreen = !player && w > 640 ? 1 : 0;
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
void PaintWhole(benchmark::State& state, int w, int h, bool newPicture, bool player = false) {
    ViewRig rig(w, h, player);
    if (state.range(0) == 1) rig.scene.SetCaptions(4, 1);
    if (!rig.Check(state, w, h)) return;
    if (player) {
        const VelRect r = rig.view.PictureRect();
        if (r.right - r.left != h * 4 / 3 || r.bottom - r.top != h) {
            state.SkipWithError("the picture is not the screen's largest 4:3 rectangle");
            return;
        }
    }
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
    // Frames larger than the game's are measured against the copy of their own output too.
    clock.Report(state, w > 640 ? size_t(w) * size_t(h) * 4 : 0);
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

// The player's full screen of a 3840 x 2160 screen: the 2880 x 2160 picture between its bars.
void BM_Paint3840(benchmark::State& state) {
    PaintWhole(state, 3840, 2160, false, true);
}
BENCHMARK(BM_Paint3840)->Arg(0)->Arg(1);

void BM_PaintNew3840(benchmark::State& state) {
    PaintWhole(state, 3840, 2160, true, true);
}
BENCHMARK(BM_PaintNew3840)->Arg(0)->Arg(1);

// A click at a click wait that turns the page, through to the painted frame: the script runs to
// the next wait, and the four new lines are laid out and drawn. Eight pages of four lines, each
// line a different one from the line in its place on the page before, go round.
void BM_PageTurn640(benchmark::State& state) {
    ViewRig rig(640, 480);
    CVelDoc& d = *rig.scene.doc;
    const std::vector<std::string>& lines = BenchScene::Lines();
    std::string script;
    for (size_t page = 0; page < 8; ++page) {
        for (size_t i = 0; i < 4; ++i) {
            script += "P\"";
            script += Sjis(lines[(page + i) % lines.size()] + (page >= 4 ? "。" : ""));
            script += "\"";
        }
        script += "W0";
    }
    std::memset(d.m_scriptBuffer, 0, kScriptSize);
    std::memcpy(d.m_scriptBuffer, script.data(), script.size());
    d.ScriptTextChanged();
    const VelPos end = script.size();
    d.m_resumeAt = 0;
    d.m_waitTicks = -1;
    if (!rig.Check(state, 640, 480)) return;
    RatioClock clock;
    for (auto _ : state) {
        if (d.m_resumeAt == end) d.m_resumeAt = 0;
        clock.Start();
        rig.view.OnLButtonUp(320, 240);
        rig.view.repaint();
        clock.Stop();
    }
    if (d.m_scriptBroken || d.m_lineCount != 4 || d.m_resumeAt == kNoPos) {
        const std::string why = "the pages did not turn as written (broken " +
                                std::to_string(d.m_scriptBroken) + ", lines " +
                                std::to_string(d.m_lineCount) + ", at " +
                                std::to_string(d.m_resumeAt) + ")";
        state.SkipWithError(why.c_str());
        return;
    }
    clock.Report(state);
}
BENCHMARK(BM_PageTurn640);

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
