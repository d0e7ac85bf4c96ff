// The script: finding a scene in a full 512 KiB text, and the dispatcher's pace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "engine/Sjis.h"
#include "engine/VelApp.h"
#include "engine/VelDoc.h"
#include "gfx/Compose.h"
#include "tests/support/Fakes.h"

namespace {

// Story text for the top level: no character whose Shift-JIS form holds an "S" or a "{" byte,
// since the scene search would take those for a label or a block there.
std::string StoryText(unsigned seed, size_t chars) {
    static const std::u32string pool =
        U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわ"
        U"を"
        U"んがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽアイウエオカキクケコサシスセソタチツ"
        U"テトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン日月火水木金土山川田人口目耳手足"
        U"雨雪風空海花草森林道町村駅店家窓門学校先生友達本紙夜朝昼夕春夏秋冬時間今年去来行見聞話読"
        U"書食飲思言知待歩走帰、。「」…！？";
    std::string out;
    unsigned x = seed * 2654435761u + 1;
    while (chars > 0) {
        x = x * 1103515245u + 12345u;
        const char32_t c = pool[(x >> 8) % pool.size()];
        char utf8[8];
        size_t n = 0;
        if (c < 0x80) {
            utf8[n++] = char(c);
        } else if (c < 0x800) {
            utf8[n++] = char(0xC0 | (c >> 6));
            utf8[n++] = char(0x80 | (c & 0x3F));
        } else {
            utf8[n++] = char(0xE0 | (c >> 12));
            utf8[n++] = char(0x80 | ((c >> 6) & 0x3F));
            utf8[n++] = char(0x80 | (c & 0x3F));
        }
        std::string sjis;
        if (!Utf8ToSjis(std::string_view(utf8, n), &sjis)) continue;
        if (sjis.find_first_of("S{") != std::string::npos) continue;
        out += sjis;
        --chars;
    }
    return out;
}

// Scenes laid out as the game's are: label, entry block, text lines with click waits, a
// condition, a choice list and a jump to the next scene. The last label lies near the end of
// the 524,288-byte buffer.
std::string LongScript(int* lastScene) {
    std::string s;
    int scene = 1;
    auto quoted = [](const std::string& t) { return "\"" + t + "\""; };
    for (; s.size() < kScriptSize - 6000; ++scene) {
        s += std::string("S") + std::to_string(scene) + "\r\n";
        s += "I{A" + quoted("BGM01.WAV") + "G" +
             quoted("BG0" + std::to_string(scene % 6 + 1) + ".BMP") + "H0 40 80" +
             quoted("CH01.BMP") + "=1000 1}\r\n";
        for (int line = 0; line < 12; ++line) {
            s += 'P';
            s += quoted(StoryText(unsigned(scene * 100 + line), 30 + line % 12));
            s += "W0\r\n";
        }
        s += "<805 1{P" + quoted(StoryText(unsigned(scene), 20)) + "W0}{+805}\r\n";
        s += "C" + quoted(StoryText(unsigned(scene + 7), 10)) + "{J" + std::to_string(scene + 1) +
             "}C" + quoted(StoryText(unsigned(scene + 9), 12)) + "{+806 J" +
             std::to_string(scene + 1) + "}\r\nW0\r\n";
    }
    *lastScene = scene;
    s += "S" + std::to_string(scene) + "\r\nI{}P" + quoted(StoryText(1, 20)) + "W0X\r\n";
    return s;
}

struct ScriptRig {
    ScriptRig() : doc(std::make_unique<CVelDoc>(app)) { doc->m_scriptName = "bench"; }
    void Load(const std::string& text) {
        std::memset(doc->m_scriptBuffer, 0, kScriptSize);
        std::memcpy(doc->m_scriptBuffer, text.data(), std::min(text.size(), kScriptSize));
        doc->ScriptTextChanged();
        doc->m_scriptStart = 0;
    }
    CVelApp app;
    std::unique_ptr<CVelDoc> doc;
};

void BM_FindScene(benchmark::State& state) {
    ScriptRig rig;
    int last = 0;
    const std::string text = LongScript(&last);
    rig.Load(text);
    const std::string label = std::string("S") + std::to_string(last) + "\r\n";
    const VelPos want = text.rfind(label) + label.size() - 2;
    if (rig.doc->FindScene(last) != want) {
        state.SkipWithError("the scene search did not find the last label");
        return;
    }
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        VelPos at = rig.doc->FindScene(last);
        benchmark::DoNotOptimize(at);
    }
    clock.Stop();
    clock.Report(state);
    state.SetLabel("label at byte " + std::to_string(want) + " of " + std::to_string(text.size()));
}
BENCHMARK(BM_FindScene);

// The line and column of a warning at the end of a full text: what every script warning pays.
void BM_LineColumnAtTheEnd(benchmark::State& state) {
    ScriptRig rig;
    int last = 0;
    const std::string text = LongScript(&last);
    rig.Load(text);
    const VelPos at = text.size() - 3;
    int line = 0, column = 0;
    rig.doc->LineColumn(at, &line, &column);
    const int lines = int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n')) + 1;
    if (line != lines) {
        state.SkipWithError("the line of the last command is wrong");
        return;
    }
    for (auto _ : state) {
        rig.doc->LineColumn(at, &line, &column);
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(column);
    }
    state.SetLabel("line " + std::to_string(line) + " of " + std::to_string(lines));
}
BENCHMARK(BM_LineColumnAtTheEnd);

// One block of commands run by Execute up to its closing brace: variables, conditions both ways,
// a switch and a text line, 24 times over (a page holds 32 lines).
void BM_Execute(benchmark::State& state) {
    ScriptRig rig;
    std::string block = "{";
    for (int i = 0; i < 24; ++i) {
        block += "+5 =6 3 <6 5{+7}{-7} >6 200{+8}{-8} P\"" + StoryText(unsigned(i), 24) +
                 "\" F9 3{+10}{+11}{+12}\r\n";
    }
    block += "}";
    // Per unit: +, =, < with its block's + and }, > with the second block's - and }, P, and F
    // with its first block's + and }: 12 commands; then the closing brace.
    const int commands = 24 * 12 + 1;
    rig.Load(block);
    CVelDoc& d = *rig.doc;
    RatioClock clock;
    clock.Start();
    for (auto _ : state) {
        d.m_newPagePending = 1;
        VelPos end = d.Execute(1);
        benchmark::DoNotOptimize(end);
    }
    clock.Stop();
    if (d.m_scriptBroken || d.m_lineCount != 24) {
        state.SkipWithError("the block did not run as written");
        return;
    }
    clock.Report(state);
    state.counters["commands_per_s"] = double(commands) / (clock.MeanNs(state) * 1e-9);
}
BENCHMARK(BM_Execute);

// ---- skipping read text ----

class NullWnd : public IVelWnd {
  public:
    void Invalidate() override {}
    void InvalidateRect(const VelRect&) override {}
};

// The demo game headless, in a copy of its folder, with the player's folders in a scratch place.
struct DemoGame {
    DemoGame() {
        std::filesystem::copy(VEL_DEMO_DIR, dir.path(), std::filesystem::copy_options::recursive);
        app.m_pPictureWnd = &wnd;
        app.m_pTextWnd = &wnd;
        app.m_pChoiceWnd = &wnd;
        app.m_pMessageBox = &box;
        app.m_pDialogHost = &dialogs;
        app.m_pExit = &exit;
        app.m_pPictureTable = &BuiltInPictureTable();
        app.SetGameRoot(dir.path());
    }
    // A new game from the title; false when it does not start.
    bool Start() {
        doc = std::make_unique<CVelDoc>(app);
        return doc->OnNewDocument();
    }
    bool Ended() const {
        return !doc || doc->m_scriptBroken || app.m_ending ||
               (doc->m_resumeAt == kNoPos && doc->m_choiceCount == 0);
    }
    bool Settled() const {
        if (doc->m_bgTransition < 8) return false;
        for (int fade : doc->m_spriteFade)
            if (fade != 5) return false;
        return true;
    }
    // One step of a player who reads everything and always takes the last choice (at the end of
    // the demo, the one that ends it): a click at a click wait, the last choice when the choices
    // are offered, else a tick.
    void Step() {
        CVelDoc& d = *doc;
        if (Settled() && d.m_resumeAt != kNoPos && d.m_waitTicks == -1) {
            d.Click(CVelDoc::kNoChoice);
        } else if (Settled() && d.m_resumeAt == kNoPos && ChoicesClickable(d)) {
            d.Click(d.m_choiceCount - 1);
        } else {
            d.Tick(640, 480);
        }
    }

    ScratchHome home;
    TempDir dir;
    NullWnd wnd;
    FakeMessageBox box;
    FakeDialogHost dialogs;
    FakeExit exit;
    CVelApp app;
    std::unique_ptr<CVelDoc> doc;
};

// The demo read once to its end along its last choices, then skipped through from the title
// with every page read: each tick ends the waits of read pages (the reveals and fade-ins done at
// once) and the frame is composed once a tick, as the view shows it; the skip is turned on again
// after each choice. Counter pages_per_s: the pages skipped a second.
void BM_SkipRead(benchmark::State& state) {
    DemoGame game;
    if (!game.Start()) {
        state.SkipWithError("the demo did not start");
        return;
    }
    std::vector<VelPos> pages;
    for (int steps = 0; !game.Ended() && steps < 1000000; ++steps) {
        CVelDoc& d = *game.doc;
        if (d.m_resumeAt != kNoPos &&
            (pages.empty() || pages.back() != d.m_resumeAt || d.m_waitTicks == -1)) {
            if (std::find(pages.begin(), pages.end(), d.m_resumeAt) == pages.end())
                pages.push_back(d.m_resumeAt);
        }
        game.Step();
    }
    if (!game.Ended() || pages.size() < 20) {
        const std::string why = "the demo could not be read to its end (" +
                                std::to_string(pages.size()) + " pages, broken " +
                                std::to_string(game.doc->m_scriptBroken) + ", at " +
                                std::to_string(game.doc->m_resumeAt) + ", wait " +
                                std::to_string(game.doc->m_waitTicks) + ", transition " +
                                std::to_string(game.doc->m_bgTransition) + ", fade " +
                                std::to_string(game.doc->m_spriteFade[1]) + ", dialog " +
                                std::to_string(game.dialogs.InDialog()) + ")";
        state.SkipWithError(why.c_str());
        return;
    }
    RatioClock clock;
    for (auto _ : state) {
        if (!game.Start()) {
            state.SkipWithError("the demo did not start again");
            return;
        }
        CVelDoc& d = *game.doc;
        for (VelPos page : pages)
            (void)d.m_seenPages.Add(page);
        clock.Start();
        int ticks = 0;
        while (!game.Ended() && ticks < 100000) {
            if (!d.m_skipRead && d.m_resumeAt != kNoPos && d.m_seenPages.Seen(d.m_resumeAt))
                d.SetSkipRead(true);
            if (d.m_skipRead) {
                d.Tick(640, 480);
                ++ticks;
                ComposeFrame(d, game.app, 0);
            } else {
                game.Step();  // the choices, and pages the skip stops at
            }
        }
        clock.Stop();
        if (!game.Ended() || ticks == 0) {
            state.SkipWithError("the skip did not reach the end");
            return;
        }
    }
    clock.Report(state);
    state.counters["pages_per_s"] = double(pages.size()) / (clock.MeanNs(state) * 1e-9);
    state.SetLabel(std::to_string(pages.size()) + " pages");
}
BENCHMARK(BM_SkipRead);

}  // namespace
