/*
 * Computes where a 4:3 picture sits in a client area and maps coordinates through that place. The
 * mapping functions take the rectangle in device pixels, so the size given to FitPicture must be
 * in device pixels too, as DevicePixels yields. No state is kept between calls.
 */
#include "gfx/Letterbox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

const char* FitName(VelFit fit) {
    switch (fit) {
        case VelFit::WholeNumber:
            return "whole-number";
        case VelFit::Stretch:
            return "stretch";
        case VelFit::KeepAspect:
            break;
    }
    return "keep-aspect";
}

bool FitFromName(const std::string& name, VelFit* fit) {
    for (int i = 0; i < kVelFitCount; ++i) {
        if (name == FitName(VelFit(i))) {
            *fit = VelFit(i);
            return true;
        }
    }
    // An unknown name leaves *fit untouched, so the caller's earlier value stands.
    return false;
}

VelRect FitPicture(int w, int h, VelFit fit) {
    if (w <= 0 || h <= 0) return {};
    int pw = w, ph = h;
    const int whole = std::min(w / 640, h / 480);
    if (fit == VelFit::WholeNumber && whole >= 1) {
        pw = 640 * whole;
        ph = 480 * whole;
    } else if (fit != VelFit::Stretch) {
        // Cross-multiplied in 64 bits to avoid overflow and rounding: 1920 x 1080 gives 5760 >
        // 4320, so the height limits and pw becomes 1440, with x = 240.
        if (int64_t(w) * 3 > int64_t(h) * 4) {
            pw = int(int64_t(h) * 4 / 3);
        } else {
            ph = int(int64_t(w) * 3 / 4);
        }
        // A 1 x 1 client would otherwise get height 3 / 4 = 0.
        pw = std::max(pw, 1);
        ph = std::max(ph, 1);
    }
    const int x = (w - pw) / 2, y = (h - ph) / 2;
    return {x, y, x + pw, y + ph};
}

bool ScaleFits(int scale, int areaW, int areaH, int extraW, int extraH) {
    return scale >= kMinWindowScale && scale <= kMaxWindowScale && 640 * scale + extraW <= areaW &&
           480 * scale + extraH <= areaH;
}

int LargestFittingScale(int wanted, int areaW, int areaH, int extraW, int extraH) {
    // Scale 1 is returned untested, also when wanted is below 1.
    for (int n = std::min(wanted, kMaxWindowScale); n > kMinWindowScale; --n)
        if (ScaleFits(n, areaW, areaH, extraW, extraH)) return n;
    return kMinWindowScale;
}

void ClientToPicture(const VelRect& picture, double ratio, int x, int y, int* px, int* py) {
    if (ratio == 1.0) {
        *px = x - picture.left;
        *py = y - picture.top;
        return;
    }
    *px = int(std::floor(x * ratio)) - picture.left;
    *py = int(std::floor(y * ratio)) - picture.top;
}

// Edges round outward: at ratio 1.5, device columns 1 to 4 become logical 0 to 3.
VelRect PictureToClient(const VelRect& picture, double ratio, const VelRect& r) {
    const int left = r.left + picture.left, top = r.top + picture.top;
    const int right = r.right + picture.left, bottom = r.bottom + picture.top;
    if (ratio == 1.0) return {left, top, right, bottom};
    return {int(std::floor(left / ratio)), int(std::floor(top / ratio)),
            int(std::ceil(right / ratio)), int(std::ceil(bottom / ratio))};
}

int DevicePixels(int logical, double ratio) {
    return ratio == 1.0 ? logical : int(std::lround(logical * ratio));
}
