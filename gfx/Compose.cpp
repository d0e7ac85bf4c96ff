#include "gfx/Compose.h"

#include <algorithm>
#include <cstdint>

#include "engine/VelDoc.h"

namespace {

// The logical 640 x 480 layout of the windows.
constexpr int kTextDimX = 50, kTextDimY = 354, kTextDimW = 544, kTextDimH = 94;
constexpr int kTextWindowX = 48, kTextWindowY = 352;
constexpr int kChoiceDimX = 98, kChoiceDimY = 354, kChoiceDimW = 448, kChoiceDimH = 31;
constexpr int kChoiceWindowX = 96, kChoiceWindowY = 352;
constexpr int kChoiceRow = 38;
constexpr int kOpaque = 16;  // dissolve level that draws every non-black pixel

int ScaleX(int x, int w) {
    return int(int64_t(x) * w / kScreenWidth);
}
int ScaleY(int y, int h) {
    return int(int64_t(y) * h / kScreenHeight);
}

bool FadesDone(const CVelDoc& doc) {
    for (int fade : doc.m_spriteFade)
        if (fade != 5) return false;
    return true;
}

bool IsScreenPicture(const CDib& dib) {
    return dib.m_bLoaded && dib.Width() == kScreenWidth && dib.Height() == kScreenHeight &&
           dib.BitCount() == 24 && dib.PixelBytes() >= kScreenBytes;
}

}  // namespace

void ClearUpperVectorState() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) __asm__ volatile("vzeroupper");
#endif
}

bool ChoicesClickable(const CVelDoc& doc) {
    return doc.m_waitTicks == 0 && doc.m_choiceMode != 0;
}

bool ChoicesLive(const CVelDoc& doc) {
    return ChoicesClickable(doc) && doc.m_awaitingChoice != 0;
}

void DarkenScreen(uint8_t* pixels) {
    for (size_t i = 0; i < kScreenBytes; ++i)
        pixels[i] = uint8_t((pixels[i] >> 2) + (pixels[i] >> 3));
}

namespace {
ComposedFrame ComposeStory(CVelDoc& doc, const CVelApp& app, int windowsHidden);
}  // namespace

ComposedFrame ComposeFrame(CVelDoc& doc, const CVelApp& app, int windowsHidden) {
    ComposedFrame frame = ComposeStory(doc, app, windowsHidden);
    if (!frame.present || !doc.m_backlogOpen) return frame;
    // The story's frame goes on underneath (its reveal, the small character), darkened; none of
    // its text is written while the backlog is over it.
    DarkenScreen(doc.m_backDib.m_pBits);
    frame.captions = false;
    frame.textLines = false;
    frame.backlog = true;
    return frame;
}

namespace {
ComposedFrame ComposeStory(CVelDoc& doc, const CVelApp& app, int windowsHidden) {
    ComposedFrame frame;
    CDib& back = doc.m_backDib;
    if (!IsScreenPicture(back)) return frame;
    frame.present = true;
    uint8_t* pixels = back.m_pBits;
    ClearUpperVectorState();

    if (doc.m_bgTransition <= 7) {
        back.CopyInterlaced(doc.m_screen, int(kScreenBytes), doc.m_bgTransition);
        return frame;
    }
    back.CopyFrom(doc.m_screen, int(kScreenBytes));
    for (int n = 0; n < 8; ++n) {
        if (doc.m_flags[VelVar::kShownFirst + n] == 0) continue;
        doc.m_spriteDibs[n].BlitKeyed(pixels, doc.m_spritePos[n].x, doc.m_spritePos[n].y,
                                      doc.m_spriteFade[n]);
    }
    if (!FadesDone(doc) || windowsHidden != 0) return frame;

    const bool textShown = doc.m_textWindowShown != 0 && doc.m_awaitingChoice == 0;
    if (textShown) {
        DimBox(pixels, kTextDimX, kTextDimY, kTextDimW, kTextDimH);
        doc.m_textWindowDib.BlitKeyed(pixels, kTextWindowX, kTextWindowY, kOpaque);
    }
    if (ChoicesLive(doc)) {
        frame.captions = true;
        for (int i = 0; i < doc.m_choiceCount && i < kMaxChoices; ++i) {
            const int y = kChoiceDimY + kChoiceRow * i;
            if (i == doc.m_choiceIndex) {
                HighlightBox(pixels, kChoiceDimX, y, kChoiceDimW, kChoiceDimH);
            } else {
                DimBox(pixels, kChoiceDimX, y, kChoiceDimW, kChoiceDimH);
            }
            doc.m_choiceWindowDib.BlitKeyed(pixels, kChoiceWindowX, kChoiceWindowY + kChoiceRow * i,
                                            kOpaque);
        }
    }
    const uint8_t sequence = doc.m_flags[VelVar::kChibiSequence];
    if (sequence <= 6) doc.m_chibiDib.DrawChibiCell(pixels, app.m_tick, sequence);
    frame.textLines = textShown;
    return frame;
}
}  // namespace

ViewLayout LayoutFor(int w, int h, int fullScreen) {
    ViewLayout l;
    const int base = fullScreen ? h / 30 : 16;
    // The cell follows the width, the pitch the height: at a client wider than 4:3 a font of
    // w / 40 would run the lines into each other, so the cell is kept within h / 30 too.
    l.fontHeight = std::min(w / 40, h / 30);
    l.textBox = {ScaleX(54, w), ScaleY(358, h), ScaleX(580, w), ScaleY(436, h)};
    l.linePitch = base * 18 / 16;
    l.captionBox = {ScaleX(104, w), ScaleY(360, h), ScaleX(544, w), ScaleY(384, h)};
    l.captionPitch = ScaleY(kChoiceRow, h);
    return l;
}

VelRect ChoiceBox(int w, int h, int k) {
    const int s = ScaleY(kChoiceRow, h) * k;
    return {ScaleX(96, w), ScaleY(352, h) + s, ScaleX(544, w), ScaleY(384, h) + s};
}

int ChoiceAt(int w, int h, int count, int x, int y) {
    for (int k = 0; k < count; ++k) {
        const VelRect r = ChoiceBox(w, h, k);
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return k;
    }
    return count;
}

VelRect ChibiRect(int w, int h) {
    return {ScaleX(6, w), ScaleY(352, h), ScaleX(42, w), ScaleY(388, h)};
}
