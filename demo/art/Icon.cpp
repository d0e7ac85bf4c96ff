// The program's icon: one of the festival's paper lanterns, hanging from its cord in its own glow.
#include <algorithm>
#include <cmath>

#include "demo/art/DemoArt.h"

namespace art {

std::vector<uint8_t> DrawIcon(int size) {
    if (size <= 0) return {};
    // Drawn larger and averaged down: the paper's ribs are finer than a pixel in the small sizes.
    const int k = size >= 256 ? 2 : size >= 128 ? 4 : 8;
    const int m = size * k;
    const float u = float(m);
    Canvas c(m, m);

    const V2 centre{u * 0.5f, u * 0.54f};
    const float s = u * 0.0225f;
    // Canvas::Glow adds light without coverage, which a transparent ground would lose: the halo
    // is blended with coverage of its own.
    const Rgb halo = Hex(0xFF9450);
    for (int y = 0; y < m; ++y) {
        for (int x = 0; x < m; ++x) {
            const float d = Len(V2{x + 0.5f, y + 0.5f} - centre) / (u * 0.17f);
            const float a = 0.5f * std::exp(-d * d);
            if (a > 0.004f) c.Blend(x, y, halo, a);
        }
    }
    c.Paint(
        Capsule({centre.x, u * 0.04f}, {centre.x, centre.y - 15 * s}, std::max(0.5f * s, 0.7f * k)),
        Hex(0x2A1E28));
    Lantern(c, centre, s, Hex(0xD8402E));

    // The canvas holds colour blended over black, that is premultiplied by its coverage; light
    // added beyond the coverage is cut off.
    std::vector<uint8_t> out(size_t(size) * size * 4);
    const float n = float(k * k);
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int y = oy * k; y < (oy + 1) * k; ++y) {
                for (int x = ox * k; x < (ox + 1) * k; ++x) {
                    const float al = Clamp01(c.Alpha(x, y));
                    const Rgb& p = c.At(x, y);
                    r += std::clamp(p.r, 0.0f, 255 * al);
                    g += std::clamp(p.g, 0.0f, 255 * al);
                    b += std::clamp(p.b, 0.0f, 255 * al);
                    a += al;
                }
            }
            uint8_t* px = &out[(size_t(oy) * size + ox) * 4];
            const uint8_t alpha = uint8_t(std::lround(a / n * 255));
            if (alpha == 0) continue;  // transparent black
            px[0] = uint8_t(std::lround(std::min(255.0f, r / a)));
            px[1] = uint8_t(std::lround(std::min(255.0f, g / a)));
            px[2] = uint8_t(std::lround(std::min(255.0f, b / a)));
            px[3] = alpha;
        }
    }
    return out;
}

}  // namespace art
