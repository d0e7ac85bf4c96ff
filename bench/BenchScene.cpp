/*
 * Paints a set of test pictures by formula, packs them end to end into one scratch archive and
 * loads them into a document through CDib::LoadAt. The pixel functions depend on nothing but their
 * arguments, so every run gets the same pictures. The constructor fills the archive, the
 * document's pictures and the two raw background copies, then calls the setters for a first state.
 * The setters write straight into the document's fields and ask for no repaint, so a caller
 * combines them and then paints.
 */
#include "bench/BenchScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Sjis.h"

namespace {

// Packs a pixel as 0xRRGGBB. Channels are clamped first, since a gradient plus noise can leave
// 0..255 and would spill into the neighbouring bits: Rgb(260, -3, 16) gives 0xFF0010.
unsigned Rgb(int r, int g, int b) {
    auto clamp = [](int v) { return unsigned(v < 0 ? 0 : v > 255 ? 255 : v); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// A cheap repeatable noise of a few levels, so that no two neighbours are guaranteed equal.
int Noise(int x, int y, int seed) {
    // Unsigned, so that the products wrap instead of overflowing. The low four bits less 8 give a
    // level from -8 to 7.
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + unsigned(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 15) - 8;
}

// A standing figure on black: a head, hair, a widening body, a dark rim one pixel wide where the
// figure meets the black, and a few pure black details (eyes, a belt) inside it.
unsigned CharacterPixel(int x, int y, int variant) {
    const double hx = (x - 100) / 48.0, hy = (y - 92) / 58.0;
    const double head = hx * hx + hy * hy;
    // The body gains a pixel on each side every three rows: at y = 200 the half width is 26 + 20 =
    // 46, so x runs from 54 to 145. The cap of 97, reached at y = 353, keeps the body and its rim
    // (x from 2 to 197) inside the 200 pixel picture.
    const int halfBody = y < 140 ? 0 : std::min(97, 26 + (y - 140) / 3);
    const bool inHead = head <= 1.0;
    const bool inBody = y >= 140 && x >= 100 - halfBody && x < 100 + halfBody;
    const bool inNeck = y >= 130 && y < 150 && x >= 86 && x < 114;
    const bool inside = inHead || inBody || inNeck;
    const bool nearHead = head <= 1.09;
    const bool nearBody = y >= 139 && x >= 99 - halfBody && x < 101 + halfBody;
    // The rim is dark but not 0, which keeps it distinct from the black around the figure.
    if (!inside) return nearHead || nearBody ? Rgb(10, 8, 12) : 0;
    const int n = Noise(x, y, variant);
    if (inHead) {
        if (y < 70 || (y < 110 && (x < 62 || x > 138)))  // hair
            return variant ? Rgb(90 + n, 50 + n, 30) : Rgb(40 + n, 30 + n, 60 + n);
        if (y >= 86 && y < 92 && ((x >= 78 && x < 86) || (x >= 114 && x < 122))) return 0;
        return Rgb(240 + n, 200 + n, 170 + n);
    }
    if (y >= 250 && y < 253) return 0;  // belt
    // Slanted bands nine pixels wide; they move one pixel left for every two rows down.
    const int stripe = ((x + y / 2) / 9) % 2 ? 24 : 0;
    return variant ? Rgb(180 + n, 60 + stripe + n, 70 + n) : Rgb(50 + n, 80 + stripe + n, 160 + n);
}

// A window frame: a bevelled border on black, so that the dimmed box shows through it.
unsigned FramePixel(int x, int y, int w, int h, int border) {
    // Distance to the nearest side, 0 on the outermost pixels. A border of 4 gives red levels of
    // 150, 170, 190 and 210 going inwards.
    const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
    if (edge >= border) return 0;
    return Rgb(150 + 20 * edge, 160 + 20 * edge, 230);
}

// A strip of cells 36 rows high; 1044 rows make 29 of them. The figure's sideways position repeats
// every five cells, but its green level rises by 2 with each cell, so no two cells look the same.
unsigned ChibiPixel(int x, int y) {
    const int cell = y / 36, cy = y % 36;
    const int cx = 18 + (cell % 5) - 2;
    const int dx = x - cx, dy = cy - 20;
    if (dx * dx + dy * dy <= 110) return Rgb(250, 180 + 2 * cell, 90);
    if (dx * dx + (cy - 8) * (cy - 8) <= 30) return Rgb(250, 220, 200);
    return 0;
}

unsigned BackgroundPixel(int x, int y, int which) {
    const int n = Noise(x, y, 9 + which);
    if (which == 0) return Rgb(60 + y / 4 + n, 90 + y / 6 + n, 200 - y / 5 + n);
    return Rgb(200 - x / 5 + n, 150 + n, 90 + x / 8 + n);
}

}  // namespace

const std::vector<std::string>& BenchScene::Lines() {
    static const std::vector<std::string> lines = {
        "窓の外では朝から細い雨が降り続いていて、古い柱時計の針だけが静かな部屋の中でゆっくりと時を"
        "刻んでいた。",
        "彼女は読みかけの本を膝の上に置いたまま、遠くの坂道を上ってくる誰かの足音にじっと耳を澄ませ"
        "ている。",
        "「もう少しだけここで待っていてもいいかな」と小さな声で言うと、返事の代わりに風鈴がひとつ鳴"
        "った。",
        "机の引き出しの奥には、去年の夏祭りの夜に二人で撮った写真が、色あせずにそのまま残されていた"
        "。",
    };
    return lines;
}

const std::vector<std::string>& BenchScene::Captions() {
    static const std::vector<std::string> captions = {
        "図書館へ行って調べてみる",
        "駅前の喫茶店で待つ",
        "今日はまっすぐ家に帰る",
        "もう一度電話をかけてみる",
    };
    return captions;
}

BenchScene::BenchScene() {
    struct Picture {
        std::string bmp;
        uint32_t offset = 0;
    };
    // The load calls below pick pictures by their index here, and the first two must stay the
    // backgrounds.
    std::vector<Picture> pictures = {
        {MakeBmp(640, 480, [](int x, int y) { return BackgroundPixel(x, y, 0); })},
        {MakeBmp(640, 480, [](int x, int y) { return BackgroundPixel(x, y, 1); })},
        {MakeBmp(200, 400, [](int x, int y) { return CharacterPixel(x, y, 0); })},
        {MakeBmp(200, 400, [](int x, int y) { return CharacterPixel(x, y, 1); })},
        {MakeBmp(548, 100, [](int x, int y) { return FramePixel(x, y, 548, 100, 4); })},
        {MakeBmp(448, 32, [](int x, int y) { return FramePixel(x, y, 448, 32, 2); })},
        {MakeBmp(36, 1044, ChibiPixel)},
    };
    std::string bytes;
    for (Picture& p : pictures) {
        // Taken before the append, so it is where this picture's own header starts.
        p.offset = uint32_t(bytes.size());
        bytes += p.bmp;
    }
    dir.Write("data/gra.mbm", bytes);
    const std::string path = dir.path() + "data/gra.mbm";
    archive = path;
    workOffset = pictures[0].offset;

    app.SetGameRoot(dir.path());
    doc = std::make_unique<CVelDoc>(app);
    CVelDoc& d = *doc;
    // The pictures are our own; one that does not load is a fault of this file.
    auto load = [&](CDib& dib, size_t picture, DibShape shape) {
        VelResult<void> loaded = dib.LoadAt(path, pictures[picture].offset, "BENCH", shape);
        if (!loaded) {
            std::fprintf(stderr, "bench scene: %s\n", loaded.error().reason.c_str());
            std::abort();
        }
    };
    load(d.m_backDib, 0, DibShape::Screen);
    load(d.m_bgDib, 0, DibShape::Screen);
    load(d.m_spriteDibs[0], 2, DibShape::Keyed);
    load(d.m_spriteDibs[1], 3, DibShape::Keyed);
    load(d.m_textWindowDib, 4, DibShape::Keyed);
    load(d.m_choiceWindowDib, 5, DibShape::Keyed);
    load(d.m_chibiDib, 6, DibShape::Chibi);
    // SetBackground needs raw screen bytes, so they are copied out before each temporary CDib
    // goes.
    for (int i = 0; i < 2; ++i) {
        CDib bg;
        load(bg, size_t(i), DibShape::Screen);
        backgrounds[i].assign(bg.m_pBits, bg.m_pBits + kScreenBytes);
    }
    // 80 + 400 = 480: both characters stand on the bottom edge of the screen.
    d.m_spritePos[0] = {40, 80};
    d.m_spritePos[1] = {400, 80};
    SetBackground(0);
    SetCharacters(5, 5);
    SetTextLines(4);
}

void BenchScene::DropWorkPicture() {
    doc->m_backDib.Release();
}

void BenchScene::ReloadWorkPicture() {
    (void)doc->m_backDib.LoadAt(archive, workOffset, "BG",
                                DibShape::Screen);  // loaded once already
}

// Only the low bit of `which` counts, so 2 means background 0. The transition is set to 8 here, so
// a caller who wants an earlier step must set m_bgTransition afterwards.
void BenchScene::SetBackground(int which) {
    std::memcpy(doc->m_screen, backgrounds[which & 1].data(), kScreenBytes);
    ++doc->m_screenGeneration;
    doc->m_bgTransition = 8;
}

void BenchScene::SetCharacters(int fade0, int fade1, int chibi) {
    CVelDoc& d = *doc;
    d.m_flags[VelVar::kShownFirst] = 1;
    d.m_flags[VelVar::kShownFirst + 1] = 1;
    // The other slots are reset too, so no fade level from an earlier state survives.
    for (int& fade : d.m_spriteFade)
        fade = 5;
    d.m_spriteFade[0] = fade0;
    d.m_spriteFade[1] = fade1;
    d.m_flags[VelVar::kChibiSequence] = uint8_t(chibi);
    d.m_textWindowShown = 1;
}

// Clears the choice state that SetCaptions leaves behind. `n` must fit m_textLines; 0 gives an
// empty page, and above four the lines repeat.
void BenchScene::SetTextLines(int n) {
    CVelDoc& d = *doc;
    d.m_choiceMode = 0;
    d.m_awaitingChoice = 0;
    d.m_choiceCount = 0;
    d.m_waitTicks = -1;
    d.m_lineCount = n;
    for (int i = 0; i < n; ++i)
        d.m_textLines[i] = Sjis(Lines()[size_t(i) % Lines().size()]);
}

// Replaces the choice state but leaves the page's lines in place. Captions repeat after the
// fourth: with n = 5 the last is 4 % 4 = 0, the first again.
void BenchScene::SetCaptions(int n, int index) {
    CVelDoc& d = *doc;
    d.m_waitTicks = 0;
    d.m_choiceMode = 1;
    d.m_awaitingChoice = 1;
    d.m_choiceCount = n;
    d.m_choiceIndex = index;
    for (int i = 0; i < n; ++i)
        d.m_choiceTexts[i] = Sjis(Captions()[size_t(i) % Captions().size()]);
}
