/*
 * Builds one 640 x 480 frame in the document's work picture and works out where text and mouse
 * boxes lie in a window of another size. ComposeFrame has ComposeStory lay the layers from back to
 * front, then darkens the result if the backlog is open; the returned flags tell the caller which
 * text to write over it. FrameInputs and ShownChibiCell read the same state without drawing, so a
 * new condition or input in ComposeStory has to be reflected in them. LayoutFor and ChoiceBox
 * scale by the same rule, which keeps captions and mouse boxes in step.
 */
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

// Multiplies before dividing, in 64 bits so the product cannot overflow; 54 at a width of 800
// gives 67 (67.5 truncated).
int ScaleX(int x, int w) {
    return int(int64_t(x) * w / kScreenWidth);
}
int ScaleY(int y, int h) {
    return int(int64_t(y) * h / kScreenHeight);
}

// A fade has finished at 5. Characters that are not shown count too, so one of them left below 5
// still holds back the windows.
bool FadesDone(const CVelDoc& doc) {
    for (int fade : doc.m_spriteFade)
        if (fade != 5) return false;
    return true;
}

// The pixel loops write kScreenBytes without looking at the picture's size, so this test has to
// come before them.
bool IsScreenPicture(const CDib& dib) {
    return dib.m_bLoaded && dib.Width() == kScreenWidth && dib.Height() == kScreenHeight &&
           dib.BitCount() == 24 && dib.PixelBytes() >= kScreenBytes;
}

}  // namespace

void ClearUpperVectorState() {
#if defined(__x86_64__) || defined(__i386__)
    // The instruction does not exist on a processor without AVX and would stop the program there,
    // hence the test at run time.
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
    // The two shifts truncate separately: 255 becomes 63 + 31 = 94.
    for (size_t i = 0; i < kScreenBytes; ++i)
        pixels[i] = uint8_t((pixels[i] >> 2) + (pixels[i] >> 3));
}

namespace {
ComposedFrame ComposeStory(CVelDoc& doc, const CVelApp& app, int windowsHidden,
                           const VelRect* clip);

void DarkenPart(uint8_t* pixels, const VelRect& clip) {
    for (int line = std::max(clip.top, 0); line < std::min(clip.bottom, kScreenHeight); ++line) {
        uint8_t* row = pixels + size_t(kScreenHeight - 1 - line) * kScreenStride;
        for (int b = std::max(clip.left, 0) * 3; b < std::min(clip.right, kScreenWidth) * 3; ++b)
            row[b] = uint8_t((row[b] >> 2) + (row[b] >> 3));
    }
}

// FNV-1a over 64-bit values.
struct Digest {
    uint64_t h = 0xCBF29CE484222325ull;
    // Takes in all eight bytes, lowest first, zeros included, so the order in which values are
    // added is part of the digest.
    void Add(uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            h = (h ^ (v & 0xFF)) * 0x100000001B3ull;
    }
    // Stands for the pixels by address, loaded state and change count, which costs far less than
    // reading them.
    void Add(const CDib& dib) {
        Add(reinterpret_cast<uintptr_t>(dib.m_pBits));
        Add(uint64_t(dib.m_bLoaded));
        Add(dib.m_generation);
    }
};
}  // namespace

uint64_t FrameInputs(const CVelDoc& doc, int windowsHidden) {
    Digest d;
    d.Add(uint64_t(doc.m_bgTransition));
    for (int n = 0; n < 8; ++n) {
        d.Add(uint64_t(doc.m_spriteFade[n]));
        d.Add(doc.m_flags[VelVar::kShownFirst + n]);
        // The inner casts to 32 bits keep a negative y from spreading its sign over x: y = -1
        // fills just the low half.
        d.Add(uint64_t(uint32_t(doc.m_spritePos[n].x)) << 32 | uint32_t(doc.m_spritePos[n].y));
        d.Add(doc.m_spriteDibs[n]);
    }
    d.Add(doc.m_flags[VelVar::kChibiSequence]);
    d.Add(doc.m_screenGeneration);
    // The work picture is where the frame goes: only which one it is.
    d.Add(reinterpret_cast<uintptr_t>(doc.m_backDib.m_pBits));
    d.Add(doc.m_chibiDib);
    d.Add(doc.m_textWindowDib);
    d.Add(doc.m_choiceWindowDib);
    d.Add(uint64_t(doc.m_textWindowShown));
    d.Add(uint64_t(doc.m_awaitingChoice));
    // Composing asks only whether the wait is zero; adding the count itself would change the
    // digest at every tick of a wait.
    d.Add(uint64_t(doc.m_waitTicks == 0));
    d.Add(uint64_t(doc.m_choiceMode));
    d.Add(uint64_t(doc.m_choiceCount));
    d.Add(uint64_t(doc.m_choiceIndex));
    d.Add(uint64_t(doc.m_backlogOpen));
    d.Add(uint64_t(windowsHidden));
    return d.h;
}

int ShownChibiCell(const CVelDoc& doc, const CVelApp& app, int windowsHidden) {
    // These tests repeat the ones that let ComposeStory reach the small character, and must change
    // together with them. An open backlog makes no difference, as the story goes on beneath it.
    const uint8_t sequence = doc.m_flags[VelVar::kChibiSequence];
    if (sequence > 6 || doc.m_bgTransition <= 7 || !FadesDone(doc) || windowsHidden != 0) return -1;
    return ChibiCellIndex(app.m_tick, sequence);
}

ComposedFrame ComposeFrame(CVelDoc& doc, const CVelApp& app, int windowsHidden,
                           const VelRect* clip) {
    ComposedFrame frame = ComposeStory(doc, app, windowsHidden, clip);
    if (!frame.present || !doc.m_backlogOpen) return frame;
    // The story's frame goes on underneath (its reveal, the small character), darkened; none of
    // its text is written while the backlog is over it.
    if (clip) {
        // This counts on ComposeStory having just redrawn these pixels: a second pass over the
        // same ones would take 80 to 30 and then to 10.
        DarkenPart(doc.m_backDib.m_pBits, *clip);
    } else {
        DarkenScreen(doc.m_backDib.m_pBits);
    }
    frame.captions = false;
    frame.textLines = false;
    frame.backlog = true;
    return frame;
}

namespace {
ComposedFrame ComposeStory(CVelDoc& doc, const CVelApp& app, int windowsHidden,
                           const VelRect* clip) {
    ComposedFrame frame;
    CDib& back = doc.m_backDib;
    if (!IsScreenPicture(back)) return frame;
    frame.present = true;
    uint8_t* pixels = back.m_pBits;
    ClearUpperVectorState();
    const VelRect all{0, 0, kScreenWidth, kScreenHeight};
    const VelRect& part = clip ? *clip : all;
    auto blit = [&](const CDib& dib, int x, int y, int level) {
        if (clip) {
            dib.BlitKeyed(pixels, x, y, level, part);
        } else {
            dib.BlitKeyed(pixels, x, y, level);
        }
    };

    // Steps up to 7 belong to the reveal. The frame is to be shown, but the text flags stay false
    // and no character or window is drawn yet.
    if (doc.m_bgTransition <= 7) {
        // A step of the reveal draws over the frame before it: it is never composed in parts.
        back.CopyInterlaced(doc.m_screen, int(kScreenBytes), doc.m_bgTransition);
        return frame;
    }
    if (clip) {
        back.CopyRectFrom(doc.m_screen, part);
    } else {
        back.CopyFrom(doc.m_screen, int(kScreenBytes));
    }
    // Drawn in index order, so a later character covers an earlier one where they overlap.
    for (int n = 0; n < 8; ++n) {
        if (doc.m_flags[VelVar::kShownFirst + n] == 0) continue;
        blit(doc.m_spriteDibs[n], doc.m_spritePos[n].x, doc.m_spritePos[n].y, doc.m_spriteFade[n]);
    }
    if (!FadesDone(doc) || windowsHidden != 0) return frame;

    // Text window and choices exclude each other: this needs m_awaitingChoice to be zero,
    // ChoicesLive needs it nonzero.
    const bool textShown = doc.m_textWindowShown != 0 && doc.m_awaitingChoice == 0;
    if (textShown) {
        DimBoxIn(pixels, kTextDimX, kTextDimY, kTextDimW, kTextDimH, clip);
        blit(doc.m_textWindowDib, kTextWindowX, kTextWindowY, kOpaque);
    }
    if (ChoicesLive(doc)) {
        frame.captions = true;
        for (int i = 0; i < doc.m_choiceCount && i < kMaxChoices; ++i) {
            const int y = kChoiceDimY + kChoiceRow * i;
            // An index that matches no row, such as -1, leaves every choice dimmed and none
            // highlighted.
            if (i == doc.m_choiceIndex) {
                HighlightBoxIn(pixels, kChoiceDimX, y, kChoiceDimW, kChoiceDimH, clip);
            } else {
                DimBoxIn(pixels, kChoiceDimX, y, kChoiceDimW, kChoiceDimH, clip);
            }
            blit(doc.m_choiceWindowDib, kChoiceWindowX, kChoiceWindowY + kChoiceRow * i, kOpaque);
        }
    }
    const uint8_t sequence = doc.m_flags[VelVar::kChibiSequence];
    if (sequence <= 6) {
        if (clip) {
            doc.m_chibiDib.DrawChibiCell(pixels, app.m_tick, sequence, part);
        } else {
            doc.m_chibiDib.DrawChibiCell(pixels, app.m_tick, sequence);
        }
    }
    // Set only at the end, so a frame cut short by a reveal, a fade or hidden windows never
    // reports text lines.
    frame.textLines = textShown;
    return frame;
}
}  // namespace

ViewLayout LayoutFor(int w, int h, int fullScreen) {
    ViewLayout l;
    // In a window the pitch is fixed at 16 * 18 / 16 = 18; full screen at a height of 720 it is 24
    // * 18 / 16 = 27.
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
    // Scales one row and then multiplies, as captionPitch does. At a height of 500 a row is 39, so
    // choice 2 lies 78 down; scaling 76 at once would give 79 and drift from its caption.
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
