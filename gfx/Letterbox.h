// Where the 640 x 480 picture goes in a client area of another shape, and the way points and
// rectangles travel between the client (logical pixels, as the window system gives them) and the
// picture's place (device pixels from its top-left corner). No window here: the view and the
// frame ask, the tests check.
#pragma once

#include <string>

#include "engine/Platform.h"

// How the picture fills a full-screen client.
enum class VelFit {
    KeepAspect = 0,   // the largest 4:3 rectangle, centred, black bars beside or above it
    WholeNumber = 1,  // the largest whole multiple of 640 x 480 (crisp pixels), centred
    Stretch = 2,      // the whole client, whatever its shape
};
constexpr int kVelFitCount = 3;

// The names of the settings file: "keep-aspect", "whole-number", "stretch".
const char* FitName(VelFit fit);
bool FitFromName(const std::string& name, VelFit* fit);

// The picture's rectangle in a client of w x h. A client smaller than 640 x 480 has no whole
// multiple; there WholeNumber keeps the aspect like KeepAspect. An empty client gives an empty
// rectangle.
VelRect FitPicture(int w, int h, VelFit fit);

// The window scales offered: a client of 640 x 480 times 1 to 4.
constexpr int kMinWindowScale = 1;
constexpr int kMaxWindowScale = 4;
// Whether a client of 640 x 480 x `scale` fits an area of areaW x areaH with `extraW` x `extraH`
// of the window's own around it (menu bar, the window manager's frame).
bool ScaleFits(int scale, int areaW, int areaH, int extraW, int extraH);
// The largest scale up to `wanted` that fits (1 when none does).
int LargestFittingScale(int wanted, int areaW, int areaH, int extraW, int extraH);

// A client point (x, y) in logical pixels, on a screen of `ratio` device pixels to one logical,
// as a point of the picture whose rectangle in device pixels is `picture`: device pixels from its
// top-left corner. Points in the bars land outside 0..width-1 x 0..height-1.
void ClientToPicture(const VelRect& picture, double ratio, int x, int y, int* px, int* py);
// A rectangle of the picture (device pixels from its corner) as the client's logical pixels,
// covering every device pixel it touches.
VelRect PictureToClient(const VelRect& picture, double ratio, const VelRect& r);
// The client's size in device pixels.
int DevicePixels(int logical, double ratio);
