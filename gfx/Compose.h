// Building one frame of the game view into the document's work picture, and the view's layout in
// window coordinates. Nothing here draws text or touches a window: the view presents the work
// picture and writes the captions and text lines over it as this result tells it.
#pragma once

#include <cstdint>

#include "engine/Platform.h"

class CVelApp;
class CVelDoc;

// What the view draws after composing.
struct ComposedFrame {
    bool present = false;    // m_backDib holds a frame to show; otherwise the view stays black
    bool captions = false;   // the choice captions are live
    bool textLines = false;  // the text lines are drawn (and a deferred clip may start)
    bool backlog = false;    // the backlog is drawn over the frame, darkened, instead of both
};

// Darkens a 640 x 480 screen buffer to three eighths of its brightness, under the backlog.
void DarkenScreen(uint8_t* pixels);

// After code that used the upper halves of the 256-bit vector registers (much of Qt's drawing
// does, and does not always clear them), plain SSE code on some processors runs at a fraction of
// its speed until they are cleared. Call before the pixel loops of a paint; cheap, and a no-op
// where there is no AVX.
void ClearUpperVectorState();

// Composes background, characters, windows and the small character into doc.m_backDib, stopping
// early during a transition, a fade-in or while the windows are hidden. Does nothing until
// m_backDib holds a 640 x 480 picture. With `clip` (picture coordinates), only the pixels inside
// it are composed (each as the whole frame would have it), except during a step of the reveal,
// which is always composed whole.
ComposedFrame ComposeFrame(CVelDoc& doc, const CVelApp& app, int windowsHidden,
                           const VelRect* clip = nullptr);

// A digest of what a frame is composed from, but for the clock: the states and places of the
// characters, windows, choices and small character, and the changes counted of the background
// (m_screenGeneration) and of each picture (CDib::m_generation). The same digest, the same shown
// small-character cell and the work picture unchanged since: composing again makes the same frame.
uint64_t FrameInputs(const CVelDoc& doc, int windowsHidden);
// The cell of the small character a frame composed now shows, or -1 when it shows none.
int ShownChibiCell(const CVelDoc& doc, const CVelApp& app, int windowsHidden);

// Choices are offered to the mouse when no wait is counting and the last command was a choice;
// they are drawn only while the script is stopped at them as well.
bool ChoicesClickable(const CVelDoc& doc);
bool ChoicesLive(const CVelDoc& doc);

// Where the text goes at a client area of w x h (logical values scaled, truncating).
struct ViewLayout {
    int fontHeight = 0;  // cell height of the text font: w / 40, at most h / 30
    VelRect textBox;     // first text line
    int linePitch = 0;
    VelRect captionBox;  // caption of the first choice
    int captionPitch = 0;
};
ViewLayout LayoutFor(int w, int h, int fullScreen);

// The box of choice k for the mouse, and the choice under (x, y): the lowest k below `count` whose
// box holds the point (left and top edges inside, right and bottom outside), else `count`.
VelRect ChoiceBox(int w, int h, int k);
int ChoiceAt(int w, int h, int count, int x, int y);

// The small character's rectangle, repainted on every tick.
VelRect ChibiRect(int w, int h);
