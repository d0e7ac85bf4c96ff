// The six backgrounds: a summer morning over the town, a street at dusk, a room, the festival
// street with its lanterns, the river with floating lanterns, and a starry night on the hill.
#include <cmath>
#include <utility>
#include <vector>

#include "demo/art/DemoArt.h"

namespace art {
namespace {

// Paints six 640 by 480 scenes in code, with coordinates written as literal pixels, so a change of
// W or H does not rescale them. DrawBackground picks a scene function, which fills a Canvas of its
// own with Shade, paints shapes and glows over it and returns it. Later calls cover earlier ones,
// so the order of the calls is the depth order, from sky to foreground. Layouts come from local
// Rng objects with constant seeds; an added, removed or reordered draw changes what the later
// draws from that Rng place. The scenes share helpers for gradients, ridges, wires, stars and
// houses, but no mutable state.
constexpr int W = 640, H = 480;

using Stops = std::vector<std::pair<float, Rgb>>;

// Looks up a colour between stops, which must be non-empty and sorted by position. Values before
// the first stop or past the last take the end colour, so callers may let t run over 1: Morning
// divides y by 300 on a canvas 480 high.
Rgb Gradient(const Stops& stops, float t) {
    if (t <= stops.front().first) return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            // Here t lies above the previous stop and not above this one, so the divisor is
            // positive even if two stops share a position. With stops at 0.45 and 1, t = 0.5 gives
            // k = 0.05 / 0.55, about 0.09.
            float k = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
            return Mix(stops[i - 1].second, stops[i].second, Smooth(0, 1, k));
        }
    }
    return stops.back().second;
}

// A ridge line: base height minus a fractal bump, for hills and tree lines.
float Ridge(float x, float base, float amp, float scale, uint32_t seed) {
    // y grows downwards, so subtracting the noise raises the line: base 262 and amp 70 with noise
    // 0.5 give y = 227. The constant second coordinate makes the noise a profile along x alone,
    // and scale sets how many pixels wide the bumps are.
    return base - amp * Fbm(x / scale, 0.5f, seed, 4);
}

// A catenary-like hanging line between two points.
float Sag(float x, V2 a, V2 b, float sag) {
    // A parabola stands in for the curve: 4t(1 - t) is 0 at both ends and 1 halfway, so sag is the
    // drop in pixels at the middle. From (-20, 168) to (660, 150) with sag 40, x = 320 gives 159 +
    // 40 = 199. The ends must differ in x, or this divides by zero.
    float t = (x - a.x) / (b.x - a.x);
    return a.y + (b.y - a.y) * t + sag * 4 * t * (1 - t);
}

// Samples Sag at 33 evenly spaced x values, both ends included, and strokes them as one line.
// Because the height is a function of x, a vertical wire cannot be drawn this way.
void Wire(Canvas& c, V2 a, V2 b, float sag, float r, Rgb colour, float opacity = 1) {
    std::vector<V2> pts;
    for (int i = 0; i <= 32; ++i) {
        float x = a.x + (b.x - a.x) * float(i) / 32;
        pts.push_back({x, Sag(x, a, b, sag)});
    }
    c.Paint(Stroke(pts, r), colour, opacity);
}

// Scatters up to count stars over the top yMax rows. With a density function each candidate is
// kept with that probability, so fewer are drawn; without one, all are. The caller's generator is
// advanced, so a second call with it continues the sequence and gives different stars.
void Stars(Canvas& c, Rng& rng, int count, float yMax, float brightness,
           const std::function<float(V2)>& density = nullptr) {
    for (int i = 0; i < count; ++i) {
        // The braces fix the order of the two draws, x before y. As constructor arguments in
        // parentheses their order would be up to the compiler, and so would the picture.
        V2 p{rng.Range(0, W), rng.Range(0, yMax)};
        float u = rng.Uniform();
        if (density && rng.Uniform() > density(p)) continue;
        // Stars keep full strength over the top fifth of the range and fade to 0.2 of it at yMax,
        // so they thin out towards the horizon instead of stopping at a hard edge.
        float fade = Clamp01(1.2f - p.y / yMax);
        // Cubing u makes bright stars rare: u = 0.5 gives only 0.25 + 0.75 * 0.125, about 0.34 of
        // the full brightness. The radius below grows with u too, so the bright stars are also the
        // larger ones.
        float b = brightness * (0.25f + 0.75f * u * u * u) * fade;
        Rgb tint = Mix(Hex(0xFFF4E0), Hex(0xD8E4FF), rng.Uniform());
        c.Glow(p, 0.7f + 1.4f * u * u, tint, b);
        // Only the top few values of u get this second, wide and faint glow, which reads as a halo
        // around the brightest stars.
        if (u > 0.93f) c.Glow(p, 5.0f, tint, b * 0.12f);
    }
}

// A simple Japanese house seen from the front: wall, tiled roof, windows.
struct House {
    // x is the left edge and ground the y of the wall's foot; wallH and roofH are measured upwards
    // from there. Dusk fills this struct by position, so the order of the fields must not change
    // without changing those lists.
    float x, w, ground, wallH, roofH;
    Rgb wall, roof;
    int windows;
    // Chooses the glass colour in DrawHouse: the caller's window light when true, a bluish mix
    // with the roof colour when false.
    bool lit;
};

// Paints the wall first, then the roof, ridge, eaves shadow and windows over it. windowLight is
// used only for a lit house, and hazeColour has no weight when haze is 0, so callers pass {} for
// the one that does not matter.
void DrawHouse(Canvas& c, const House& h, Rgb windowLight, float haze, Rgb hazeColour) {
    // Each colour of the house goes through this one mix, so a distant house fades evenly towards
    // the haze, outlines and shadows included.
    auto hz = [&](Rgb k) { return Mix(k, hazeColour, haze); };
    float top = h.ground - h.wallH;
    c.Paint(RoundBox({h.x + h.w / 2, top + h.wallH / 2}, {h.w / 2, h.wallH / 2}, 1), hz(h.wall));
    // Roof: a trapezoid wider than the wall, a ridge on top.
    float over = h.w * 0.12f;
    // The eaves stick out by 12% of the width on both sides and the top is drawn in by 18%. The
    // lower edge lies 2 pixels below the wall's top, so no gap shows between them.
    c.Paint(Polygon({{h.x - over, top + 2},
                     {h.x + h.w * 0.18f, top - h.roofH},
                     {h.x + h.w * 0.82f, top - h.roofH},
                     {h.x + h.w + over, top + 2}}),
            [&](V2 p, float) {
                // Runs from 0 at the ridge to 1 at the eaves, darkening the roof downwards. roofH
                // is the divisor and must not be zero.
                float t = Clamp01((p.y - (top - h.roofH)) / h.roofH);
                // The sine repeats about every 4 pixels across (2 pi / 1.6) and gives narrow
                // upright stripes between 0.86 and 1 of the roof colour.
                float tiles = 0.93f + 0.07f * std::sin(p.x * 1.6f);
                return hz(Mix(h.roof * 1.15f, h.roof * 0.8f, t) * tiles);
            });
    c.Paint(RoundBox({h.x + h.w / 2, top - h.roofH}, {h.w * 0.34f, 1.6f}, 1), hz(h.roof * 0.6f));
    // Eaves shadow.
    c.Paint(RoundBox({h.x + h.w / 2, top + 4}, {h.w / 2, 2.5f}, 0), hz(h.wall * 0.72f));
    for (int i = 0; i < h.windows; ++i) {
        // Centres split the wall into windows + 1 equal parts: two windows stand at one third and
        // two thirds of the width.
        float cx = h.x + h.w * (i + 1) / (h.windows + 1);
        // The width follows the spacing but stops at 12 pixels. A 60 pixel wall with two windows
        // gets 60 / 3 * 0.55 = 11; a 90 pixel wall would get 16.5 and is held at 12.
        float ww = std::min(12.0f, h.w / (h.windows + 1) * 0.55f);
        Rgb glass = h.lit ? windowLight : Mix(h.roof, Hex(0x9DB8D0), 0.5f);
        c.Paint(RoundBox({cx, top + h.wallH * 0.45f}, {ww / 2, h.wallH * 0.16f}, 1), hz(glass), 1,
                1.2f, hz(h.wall * 0.55f));
    }
}

// top is the smaller y, since y grows downwards. The crossarms sit 14 and 30 pixels below it, and
// the scenes type those heights into their Wire calls by hand, so moving a pole means moving its
// wires as well.
void UtilityPole(Canvas& c, float x, float ground, float top, Rgb colour) {
    c.Paint(RoundBox({x, (ground + top) / 2}, {3.5f, (ground - top) / 2}, 2), colour);
    c.Paint(RoundBox({x, top + 14}, {24, 2.2f}, 1), colour);
    c.Paint(RoundBox({x, top + 30}, {18, 2.0f}, 1), colour);
}

// ---------------------------------------------------------------------------------------------
Canvas Morning() {
    Canvas c(W, H);
    const Stops sky = {{0, Hex(0x3F86D6)}, {0.45f, Hex(0x7DB7EA)}, {1, Hex(0xDCEBF6)}};
    c.Shade([&](int x, int y) {
        Rgb k = Gradient(sky, y / 300.0f);
        // A high, thin veil of cloud.
        float veil = Fbm(x / 320.0f, y / 34.0f, 11, 5);
        // The noise is sampled about nine times more coarsely across than down, which draws the
        // veil out into flat streaks. The last factor takes it to nothing by y = 260.
        k = Mix(k, Hex(0xF4F8FC), Smooth(0.58f, 0.85f, veil) * 0.3f * Clamp01(1 - y / 260.0f));
        return k;
    });
    c.Glow({540, 60}, 90, Hex(0xFFF6DA), 0.55f);
    c.Glow({540, 60}, 22, Hex(0xFFFFF4), 0.9f);

    // Cumulus clouds: clusters of puffs, their edges broken by noise, lit from above.
    struct Puff {
        // Centre and radius in canvas pixels. A cloud is the union of nine of these, evaluated per
        // pixel below and never painted as separate circles.
        V2 c;
        float r;
    };
    Rng rng(7);
    std::vector<std::vector<Puff>> clouds;
    const V2 centres[] = {{120, 150}, {330, 110}, {560, 190}, {250, 225}};
    const float sizes[] = {60, 48, 52, 36};
    for (int k = 0; k < 4; ++k) {
        std::vector<Puff> puffs;
        for (int i = 0; i < 9; ++i) {
            // b runs from -0.6 to 0.2, so more puffs rise above the centre than sink below it,
            // while a spreads them far wider than they are tall.
            float a = rng.Range(-1, 1), b = rng.Range(-0.6f, 0.2f);
            puffs.push_back(
                {{centres[k].x + a * sizes[k] * 1.6f, centres[k].y + b * sizes[k] * 0.6f},
                 sizes[k] * rng.Range(0.45f, 0.8f)});
        }
        clouds.push_back(puffs);
    }
    for (size_t k = 0; k < clouds.size(); ++k) {
        // The height of the flat underside: the first cloud has 150 + 60 * 0.35 = 171. The lowest
        // of the four is 225 + 36 * 0.35 = 237.6, which is why the row loop needs no clamp against
        // H.
        float base = centres[k].y + sizes[k] * 0.35f;
        float x0 = W, x1 = 0, y0 = H;
        for (const Puff& p : clouds[k]) {
            // The box reaches 1.3 radii out to leave room for edges pushed outwards by the noise.
            // Pixels outside it are not tested at all.
            x0 = std::min(x0, p.c.x - p.r * 1.3f);
            x1 = std::max(x1, p.c.x + p.r * 1.3f);
            y0 = std::min(y0, p.c.y - p.r * 1.3f);
        }
        // Stops a few rows past base because the fade below has already reached zero at base + 4.
        // The lower clamps here and in the x loop keep indices from going negative for clouds near
        // an edge.
        for (int y = std::max(0, int(y0)); y < int(base) + 5; ++y) {
            for (int x = std::max(0, int(x0)); x < std::min(W, int(x1) + 1); ++x) {
                float field = 0;
                float top = 1e9f;
                for (const Puff& p : clouds[k]) {
                    float d = Len(V2{x + 0.5f, y + 0.5f} - p.c) / p.r;
                    // 1 at a puff's centre and 0 on its rim, keeping the largest over all puffs.
                    // Since field starts at 0, places outside the puffs stay at 0 instead of going
                    // negative, so high noise can still raise wisps there.
                    field = std::max(field, 1 - d);
                    top = std::min(top, p.c.y - p.r);
                }
                // Centred noise eats into the rim or adds to it. The seed depends on k, so the
                // four clouds do not repeat the same ragged outline.
                field += (Fbm(x / 22.0f, y / 22.0f, 40 + uint32_t(k), 4) - 0.5f) * 0.45f;
                float a = Smooth(0.02f, 0.2f, field) * Smooth(base + 4, base - 10, y);
                if (a <= 0) continue;
                // 0 at the top of the highest puff and 1 at the flat base. The divisor stays
                // positive: the puff ranges put top at least 0.33 of the cloud's size above its
                // centre and base is 0.35 below it.
                float t = Clamp01((y - top) / (base - top));
                Rgb lit = Mix(Hex(0xFFFFFF), Hex(0xC9D6E8), Smooth(0.35f, 1.0f, t));
                c.Blend(x, y, lit, a * 0.96f);
            }
        }
    }

    // Far and near hills.
    c.Paint(Below([](float x) { return Ridge(x, 262, 70, 150, 3); }, {0, 150, W, 330}),
            [](V2 p, float) {
                return Mix(Hex(0x9DB9CB), Hex(0xB7CBD6), Fbm(p.x / 40, p.y / 40, 5, 3));
            });
    c.Paint(Below([](float x) { return Ridge(x, 300, 55, 90, 9); }, {0, 200, W, 340}),
            [](V2 p, float) {
                float n = Fbm(p.x / 14, p.y / 14, 13, 4);
                // Brightens the near hill downwards, from 0.92 at y = 250 to 1.02 at y = 330.
                return Mix(Hex(0x4F8A6A), Hex(0x77A77F), n) * (0.92f + 0.1f * (p.y - 250) / 80);
            });

    // The town: a back row and a front row of houses.
    Rng hr(21);
    // The back row is painted first so that the front row overlaps it; its houses are smaller and
    // get more haze.
    for (int row = 0; row < 2; ++row) {
        float ground = row == 0 ? 318 : 342;
        // Starting left of the canvas and running until x passes W leaves both ends of the row cut
        // by the picture's edges.
        float x = -20;
        while (x < W) {
            House h;
            h.w = hr.Range(44, 78) * (row == 0 ? 0.75f : 1.0f);
            h.x = x;
            h.ground = ground;
            h.wallH = hr.Range(18, 30) * (row == 0 ? 0.8f : 1.0f);
            h.roofH = hr.Range(10, 16) * (row == 0 ? 0.8f : 1.0f);
            h.wall = Mix(Hex(0xF0EADC), Hex(0xDCCFB8), hr.Uniform());
            h.roof = hr.Uniform() < 0.5f ? Hex(0x4C5D7A) : Hex(0x6B5B57);
            // Truncation gives one window below 0.4, two from there to below 0.8 and three above.
            h.windows = 1 + int(hr.Uniform() * 2.5f);
            h.lit = false;
            DrawHouse(c, h, {}, row == 0 ? 0.35f : 0.08f, Hex(0xB7CBD6));
            x += h.w + hr.Range(4, 26);
        }
    }
    // Rice fields running to the viewer.
    c.Paint(RoundBox({W / 2.0f, 412}, {W / 2.0f + 2, 72}, 0), [](V2 p, float) {
        // 0 at the far edge of the field, y = 340, and 1 at the bottom of the canvas.
        float t = (p.y - 340) / 140;
        // Rows of rice running towards a point on the horizon, and a breeze over them.
        float rows = 0.5f + 0.5f * std::sin(std::atan2(p.x - 315, p.y - 300) * 70);
        float breeze = Fbm(p.x / 90, p.y / 25, 78, 4);
        float n = Fbm(p.x / 4, p.y / 3, 77, 3);
        Rgb k = Mix(Hex(0x9CCB6A), Hex(0x4E9A45), t);
        k = Mix(k, Hex(0xC4DE84), Smooth(0.55f, 0.75f, breeze) * 0.5f);
        // The row stripes are multiplied by t because they converge on the point (315, 300); at
        // full strength they would crowd into flicker at the far edge.
        return k * (0.86f + 0.1f * rows * t + 0.08f * n);
    });
    // A lane between the fields.
    c.Paint(Polygon({{300, 342}, {330, 342}, {430, 480}, {250, 480}}), [](V2 p, float) {
        return Mix(Hex(0xD8CDB0), Hex(0xC5B593), Fbm(p.x / 6, p.y / 6, 31, 3));
    });
    UtilityPole(c, 560, 470, 180, Hex(0x5A5550));
    UtilityPole(c, 120, 380, 250, Hex(0x7A7A78));
    // This wire and the next end on the near pole's crossarms: its top is 180, so they lie at 194
    // and 210. The other ends run off the canvas to hide where they stop.
    Wire(c, {-10, 225}, {560, 194}, 22, 0.8f, Hex(0x45423F));
    Wire(c, {-10, 242}, {560, 210}, 26, 0.7f, Hex(0x45423F));
    Wire(c, {560, 194}, {650, 170}, 6, 0.8f, Hex(0x45423F));
    return c;
}

// ---------------------------------------------------------------------------------------------
Canvas Dusk() {
    Canvas c(W, H);
    const Stops sky = {{0, Hex(0x2B2F66)},
                       {0.3f, Hex(0x6A4F8E)},
                       {0.58f, Hex(0xD77C8B)},
                       {0.8f, Hex(0xF4A17A)},
                       {1, Hex(0xFAD09A)}};
    c.Shade([&](int x, int y) {
        Rgb k = Gradient(sky, y / 330.0f);
        float streak = Fbm(x / 200.0f, y / 9.0f, 5, 5);
        // The first factor picks out the streaks; the other two fade them in from y = 40 to 140
        // and, with the edges given in reverse, out again from 200 to 320.
        float a = Smooth(0.52f, 0.75f, streak) * Smooth(40, 140, y) * Smooth(320, 200, y);
        Rgb cloud = Mix(Hex(0xF6B7A0), Hex(0x8E5E86), Clamp01((y - 120) / 180.0f));
        return Mix(k, cloud, a * 0.7f);
    });
    // The glow's centre lies above the far houses' ground line at 330 and is painted before them,
    // so their roofs and walls stand in front of it.
    c.Glow({170, 318}, 140, Hex(0xFFB070), 0.5f);
    c.Glow({170, 318}, 30, Hex(0xFFE6B0), 0.9f);
    Rng sr(3);
    Stars(c, sr, 40, 120, 0.8f);

    // Rows of houses: a far, hazy row and a near row with lit windows.
    Rng hr(8);
    float x = -30;
    while (x < W) {
        // Positional initialisation in the order of House's fields. Braces evaluate from left to
        // right, so width, wall height, roof height and the lit flag are drawn in that order.
        House h{x,
                hr.Range(50, 90),
                330,
                hr.Range(30, 46),
                hr.Range(14, 22),
                Hex(0x7C5F86),
                Hex(0x54456E),
                2,
                hr.Uniform() < 0.5f};
        DrawHouse(c, h, Hex(0xF8C67E), 0.3f, Hex(0xB7789A));
        x += h.w + hr.Range(2, 14);
    }
    x = -10;
    while (x < W) {
        // Drawn into a variable first because the window count, the glow and the step to the next
        // house all need the same width. Walls wider than 115 pixels get a third window.
        float w = hr.Range(90, 140);
        House h{x,
                w,
                408,
                hr.Range(70, 110),
                hr.Range(22, 32),
                Hex(0x4B3C5C),
                Hex(0x2E2642),
                2 + int(w > 115),
                true};
        DrawHouse(c, h, Hex(0xFFD08A), 0, {});
        // A warm spill of light from each house onto the road.
        c.Glow({x + w / 2, 412}, 40, Hex(0xFFA860), 0.12f);
        x += w + hr.Range(16, 40);
    }
    // The street.
    c.Paint(RoundBox({W / 2.0f, 445}, {W / 2.0f + 2, 37}, 0), [](V2 p, float) {
        float t = (p.y - 408) / 72;
        Rgb k = Mix(Hex(0x6B5670), Hex(0x3F3448), t);
        return k * (0.94f + 0.1f * Fbm(p.x / 3, p.y / 3, 91, 3));
    });
    c.Paint(RoundBox({W / 2.0f, 410}, {W / 2.0f + 2, 2.5f}, 0), Hex(0x8C7890));
    for (int i = 0; i < 6; ++i)
        c.Paint(RoundBox({40.0f + i * 120, 452}, {28, 2}, 1), Hex(0xB9A9B5), 0.7f);

    UtilityPole(c, 470, 420, 150, Hex(0x2A2236));
    UtilityPole(c, 90, 420, 175, Hex(0x2A2236));
    // The wire ends match the crossarms of the two poles above: 175 + 14 = 189 and 175 + 30 = 205
    // on the left one, 150 + 14 = 164 and 150 + 30 = 180 on the right.
    Wire(c, {-10, 196}, {90, 189}, 6, 0.8f, Hex(0x2A2236));
    Wire(c, {90, 189}, {470, 164}, 28, 0.8f, Hex(0x2A2236));
    Wire(c, {90, 205}, {470, 180}, 30, 0.7f, Hex(0x2A2236));
    Wire(c, {470, 164}, {650, 150}, 12, 0.8f, Hex(0x2A2236));
    // A street lamp just coming on.
    c.Paint(RoundBox({470, 232}, {9, 3}, 2), Hex(0x2A2236));
    c.Glow({470, 238}, 8, Hex(0xFFF0C8), 1.0f);
    c.Glow({470, 238}, 40, Hex(0xFFD8A0), 0.25f);
    // Crows going home.
    for (int i = 0; i < 4; ++i) {
        // Odd birds are shifted 9 right and 14 up, which breaks the straight line: the second is
        // at (285, 75) instead of (276, 89).
        V2 b{250.0f + i * 26 + (i % 2) * 9, 80.0f + i * 9 - (i % 2) * 14};
        // The two curves are mirror images that meet at b, one for each wing.
        c.Paint(Curve(b - V2{7, 1}, b - V2{3, 4}, b, 1.0f), Hex(0x2E2240));
        c.Paint(Curve(b, b + V2{3, -4}, b + V2{7, -1}, 1.0f), Hex(0x2E2240));
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
Canvas Room() {
    Canvas c(W, H);
    // Long vertical noise gives the wall its grain. The gradient is meant for the rows down to
    // 330; the floor covers those below.
    c.Shade([](int x, int y) {
        float n = Fbm(x / 3.0f, y / 60.0f, 15, 3);
        Rgb k = Mix(Hex(0xEFE0C4), Hex(0xE2CFAE), y / 330.0f);
        return k * (0.96f + 0.05f * n);
    });
    // Window with a morning sky behind it.
    const float wx0 = 70, wx1 = 330, wy0 = 56, wy1 = 262;
    // Painted 10 pixels larger than the pane on each side, so that the sky painted over it leaves
    // a wooden rim.
    c.Paint(RoundBox({(wx0 + wx1) / 2, (wy0 + wy1) / 2},
                     {(wx1 - wx0) / 2 + 10, (wy1 - wy0) / 2 + 10}, 2),
            Hex(0x9A6B45));
    c.Paint(RoundBox({(wx0 + wx1) / 2, (wy0 + wy1) / 2}, {(wx1 - wx0) / 2, (wy1 - wy0) / 2}, 0),
            [&](V2 p, float) {
                Rgb k = Mix(Hex(0x6FAEE8), Hex(0xD5E9F6), (p.y - wy0) / (wy1 - wy0));
                float cl = Fbm(p.x / 40, p.y / 18, 61, 5);
                k = Mix(k, Hex(0xFFFFFF), Smooth(0.5f, 0.7f, cl) * 0.85f);
                // Treetops at the bottom of the view.
                float tree = wy1 - 40 - 30 * Fbm(p.x / 30, 0, 63, 3);
                // Pixels below the tree line replace the sky. The line depends on x alone, like a
                // ridge, and lies 40 pixels or more above the sill.
                if (p.y > tree) k = Mix(Hex(0x5E9E5A), Hex(0x3E7A44), Fbm(p.x / 8, p.y / 8, 64, 3));
                return k;
            });
    Rgb frame = Hex(0x8A5C3A);
    c.Paint(RoundBox({(wx0 + wx1) / 2, (wy0 + wy1) / 2}, {4, (wy1 - wy0) / 2}, 0), frame);
    c.Paint(RoundBox({(wx0 + wx1) / 2, (wy0 + wy1) / 2 - 20}, {(wx1 - wx0) / 2, 3}, 0), frame);
    c.Paint(RoundBox({(wx0 + wx1) / 2, wy1 + 14}, {(wx1 - wx0) / 2 + 22, 5}, 2), Hex(0xB07D52));
    // Light curtains, gently gathered.
    for (int side = 0; side < 2; ++side) {
        float cx = side == 0 ? wx0 - 8 : wx1 + 8;
        c.Paint(
            Polygon(
                {{cx - 24, wy0 - 18}, {cx + 24, wy0 - 18}, {cx + 16, wy1 + 8}, {cx - 16, wy1 + 8}}),
            [](V2 p, float) {
                float folds = 0.85f + 0.15f * std::sin(p.x * 0.45f);
                return Hex(0xCFE3C8) * folds;
            },
            0.95f);
    }
    // Comes after the curtains so that the rod lies over their top edges, which are at the same
    // height.
    c.Paint(RoundBox({(wx0 + wx1) / 2, wy0 - 18}, {(wx1 - wx0) / 2 + 40, 3}, 1), Hex(0x9C7A5A));
    // A wind chime in the window: a glass bell, its clapper and a paper strip.
    const V2 bell{250, 118};
    c.Paint(Capsule({bell.x, wy0}, {bell.x, bell.y - 12}, 0.6f), Hex(0x8A7F70));
    c.Paint(
        Intersect(Circle(bell, 13), Below([&](float) { return bell.y - 14; }, {220, 90, 280, 130})),
        [&](V2 p, float) { return Mix(Hex(0xEAF6FF), Hex(0x9FCFEF), (p.y - bell.y + 13) / 14); },
        0.9f, 1.0f, Hex(0x6C9BB8));
    c.Paint(
        Curve({bell.x - 8, bell.y - 6}, {bell.x - 2, bell.y - 10}, {bell.x + 6, bell.y - 4}, 1.2f),
        Hex(0xE0584E));
    // Ends at bell.y + 22, exactly the top of the paper strip below (36 - 14), so the two must
    // move together.
    c.Paint(Capsule({bell.x, bell.y - 2}, {bell.x, bell.y + 22}, 0.5f), Hex(0x8A7F70));
    c.Paint(RoundBox({bell.x + 1, bell.y + 36}, {5, 14}, 1, 0.08f), Hex(0xF2EDE0), 1, 0.8f,
            Hex(0xC9B99B));
    c.Paint(RoundBox({bell.x + 1, bell.y + 30}, {3, 1}, 0, 0.08f), Hex(0x5C7FC0));

    // A shelf with books on the right wall.
    c.Paint(RoundBox({520, 178}, {86, 4}, 1), Hex(0x8F613F));
    Rng br(5);
    float bx = 444;
    while (bx < 596) {
        // Books stand on y = 174, the top of the shelf (178 - 4): each box is centred half its
        // height above that, whatever height is drawn.
        float bw = br.Range(7, 13), bh = br.Range(30, 46);
        Rgb col = Mix(Hex(0xC0504D), Hex(0x4F81BD), br.Uniform());
        col = Mix(col, Hex(0xE3C26C), br.Uniform() * 0.5f);
        c.Paint(RoundBox({bx + bw / 2, 174 - bh / 2}, {bw / 2, bh / 2}, 1), col, 1, 1, col * 0.6f);
        c.Paint(RoundBox({bx + bw / 2, 174 - bh * 0.7f}, {bw / 2 - 1.5f, 1}, 0), Hex(0xF4E6C4),
                0.8f);
        bx += bw + 1.5f;
    }
    c.Paint(Circle({470, 132}, 10), Hex(0x7FB06A), 1, 1, Hex(0x4C7A40));
    c.Paint(RoundBox({470, 146}, {8, 8}, 2), Hex(0xD08A5A), 1, 1, Hex(0x8E5A38));
    // A calendar on the wall, the fifteenth of August circled.
    c.Paint(RoundBox({390, 120}, {28, 36}, 2), Hex(0xFBF8F0), 1, 1, Hex(0xC7B89C));
    c.Paint(RoundBox({390, 92}, {28, 8}, 2), Hex(0x5C8FC4));
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 5; ++k)
            c.Paint(RoundBox({372.0f + k * 9, 108.0f + r * 11}, {2.5f, 2}, 0.5f), Hex(0x9A9088));
    // The ring is centred on the grid cell with r = 2 and k = 2: 372 + 18 = 390 and 108 + 22 =
    // 130. A change to the grid's origin or spacing has to be repeated here.
    c.Paint(Subtract(Circle({390, 130}, 6), Circle({390, 130}, 4.6f)), Hex(0xD9443A));

    // Tatami floor.
    const float floorY = 330;
    c.Paint(RoundBox({W / 2.0f, (floorY + H) / 2}, {W / 2.0f + 2, (H - floorY) / 2}, 0),
            [&](V2 p, float) {
                float t = (p.y - floorY) / (H - floorY);
                float weave = 0.93f + 0.07f * std::sin(p.y * (2.2f - t));
                float n = Fbm(p.x / 30, p.y / 3, 71, 3);
                Rgb k = Mix(Hex(0xD8D39A), Hex(0xC2B97C), t) * (weave + 0.05f * n);
                return k;
            });
    // The cloth edges between mats, in perspective.
    for (int i = -2; i <= 3; ++i) {
        // Seams fan out from x = 320: the one for i = 1 runs from 470 at the far edge to 580 at
        // the bottom, and widens from 3 to 8 pixels on the way.
        float xTop = 320 + i * 150.0f, xBottom = 320 + i * 260.0f;
        c.Paint(
            Polygon(
                {{xTop - 1.5f, floorY}, {xTop + 1.5f, floorY}, {xBottom + 4, H}, {xBottom - 4, H}}),
            Hex(0x5D6B45));
    }
    c.Paint(RoundBox({W / 2.0f, 402}, {W / 2.0f + 2, 3}, 0), Hex(0x5D6B45));
    // Painted after the seams, this strip covers their far ends where floor and wall meet.
    c.Paint(RoundBox({W / 2.0f, floorY + 2}, {W / 2.0f + 2, 4}, 0), Hex(0x8A6040));
    // Morning light from the window on the floor.
    c.Paint(Polygon({{90, floorY + 6}, {320, floorY + 6}, {390, 470}, {70, 470}}), Hex(0xFFF5D6),
            0.16f);

    // A low round table with a glass of barley tea.
    const V2 t{450, 372};
    // The table is stacked from below: shadow, legs, a dark ellipse, then the same ellipse 8
    // pixels higher as the top. The dark one shows only as the table's rim, and the legs' upper
    // ends disappear under it.
    c.Paint(Ellipse({t.x, t.y + 52}, 120, 18), Hex(0x9A8A5A), 0.35f);
    for (int k = -1; k <= 1; k += 2)
        c.Paint(RoundBox({t.x + k * 80, t.y + 30}, {7, 24}, 2), Hex(0x6B4128));
    c.Paint(Ellipse({t.x, t.y + 8}, 132, 30), Hex(0x6E4329));
    c.Paint(Ellipse(t, 132, 30), [&](V2 p, float) {
        float grain =
            0.92f + 0.08f * std::sin((p.x - t.x) * 0.08f + Fbm(p.x / 40, p.y / 6, 81, 3) * 8);
        Rgb k = Mix(Hex(0xB57A4C), Hex(0x96603A), (p.y - t.y + 30) / 60);
        return k * grain;
    });
    c.Glow({t.x - 50, t.y - 10}, 40, Hex(0xFFF0D0), 0.12f);
    const V2 g{490, 336};
    c.Paint(RoundBox(g, {12, 20}, 3), Hex(0xCC8A3C), 0.85f, 1.2f, Hex(0xEAD9C0));
    c.Paint(RoundBox({g.x, g.y - 14}, {11, 3}, 1), Hex(0xF5EFE6), 0.7f);
    c.Paint(RoundBox({g.x - 6, g.y}, {2, 14}, 1), Hex(0xFFFFFF), 0.45f);
    c.Paint(Ellipse({420, 366}, 26, 7), Hex(0xF6F3EE), 1, 1, Hex(0xC9C0B0));
    c.Paint(Circle({414, 362}, 5), Hex(0xE8786A));
    c.Paint(Circle({425, 363}, 5), Hex(0x8CC26B));
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void Lantern(Canvas& c, V2 p, float s, Rgb body) {
    // Sizes here are multiples of s, which must be positive because it also divides below. The
    // wide glow goes behind the body and the small one at the end goes over it, so the paper looks
    // lit from inside.
    c.Glow(p, 26 * s, Hex(0xFF9450), 0.42f);
    c.Paint(Ellipse(p, 11 * s, 14 * s), [&](V2 q, float) {
        // Distance scaled by the two radii: 0 at the centre and 1 on the whole outline, so the
        // colour shifts to body evenly although the shape is taller than wide.
        float r = Len({(q.x - p.x) / (11 * s), (q.y - p.y) / (14 * s)});
        Rgb k = Mix(Hex(0xFFE3A6), body, Smooth(0.1f, 1.0f, r));
        // Dividing by s gives lanterns of any size the same number of ribs, about six: a body 28
        // units high times 1.35 is 37.8, or six turns of the cosine.
        float rib = 0.86f + 0.14f * std::cos((q.y - p.y) / s * 1.35f);
        return k * rib;
    });
    c.Paint(RoundBox({p.x, p.y - 14 * s}, {6 * s, 2.2f * s}, 1), Hex(0x2A2020));
    c.Paint(RoundBox({p.x, p.y + 14 * s}, {6 * s, 2.2f * s}, 1), Hex(0x2A2020));
    c.Glow(p, 6 * s, Hex(0xFFF0C0), 0.35f);
}

namespace {

Canvas Festival() {
    Canvas c(W, H);
    const Stops sky = {{0, Hex(0x0B1030)}, {0.6f, Hex(0x241E4A)}, {1, Hex(0x5A3350)}};
    c.Shade([&](int, int y) { return Gradient(sky, y / 300.0f); });
    Rng sr(17);
    Stars(c, sr, 160, 200, 0.6f);
    // Shrine trees and a torii far away.
    c.Paint(Below([](float x) { return Ridge(x, 250, 90, 70, 23); }, {0, 140, W, 330}),
            [](V2 p, float) {
                return Mix(Hex(0x14182A), Hex(0x1E2436), Fbm(p.x / 10, p.y / 10, 24, 3));
            });
    const Rgb torii = Hex(0xA8342C);
    c.Paint(RoundBox({320, 200}, {62, 5}, 2), torii);
    c.Paint(Polygon({{250, 188}, {390, 188}, {386, 196}, {254, 196}}), Hex(0x2A1A1A));
    c.Paint(RoundBox({320, 214}, {50, 3.5f}, 1), torii);
    c.Paint(RoundBox({286, 252}, {4.5f, 52}, 1), torii);
    c.Paint(RoundBox({354, 252}, {4.5f, 52}, 1), torii);
    c.Glow({320, 290}, 90, Hex(0xFF8850), 0.18f);

    // Stalls along the street.
    Rng yr(4);
    // Picked with i % 4, so the fifth stall repeats the first colour. The 4 has to follow the
    // length of this array.
    const Rgb stripes[] = {Hex(0xD6453A), Hex(0x3E6FB8), Hex(0xE08A2E), Hex(0x3F9A6A)};
    for (int i = 0; i < 5; ++i) {
        // Stalls are 124 wide at steps of 140, which leaves gaps of 16. The first starts at -30
        // and the last ends at 654, so the row runs past both edges.
        float x0 = -30 + i * 140.0f, x1 = x0 + 124;
        float top = 300, bottom = 410;
        c.Glow({(x0 + x1) / 2, 370}, 70, Hex(0xFFB060), 0.22f);
        c.Paint(RoundBox({(x0 + x1) / 2, (top + bottom) / 2 + 10},
                         {(x1 - x0) / 2 - 4, (bottom - top) / 2 - 10}, 1),
                [&](V2 p, float) {
                    return Mix(Hex(0xFFD9A0), Hex(0xD88A4A), (p.y - top) / (bottom - top));
                });
        // Goods on the counter.
        for (int k = 0; k < 5; ++k) {
            V2 g{x0 + 18 + k * 22.0f, 370 + yr.Range(-4, 4)};
            c.Paint(Circle(g, yr.Range(5, 8)), Mix(Hex(0xF05A4A), Hex(0xF7E07A), yr.Uniform()), 1,
                    1, Hex(0x7A3A2A));
        }
        c.Paint(RoundBox({(x0 + x1) / 2, 388}, {(x1 - x0) / 2, 8}, 1), Hex(0x6A3E2A));
        c.Paint(RoundBox({x0 + 4, 360}, {3, 50}, 1), Hex(0x4A2E22));
        c.Paint(RoundBox({x1 - 4, 360}, {3, 50}, 1), Hex(0x4A2E22));
        // Striped awning with a scalloped edge.
        Rgb col = stripes[i % 4];
        c.Paint(Intersect(Polygon({{x0 - 6, 318}, {x0 + 8, 292}, {x1 - 8, 292}, {x1 + 6, 318}}),
                          Below([=](float x) { return 0.0f * x + 290; },
                                {int(x0) - 8, 288, int(x1) + 8, 330})),
                [&](V2 p, float) {
                    // floor matters left of x0, where the awning overhangs: -0.5 becomes -1, whose
                    // remainder is not 0, so that stripe is coloured. Plain truncation would give
                    // 0 and merge it with the first white stripe.
                    bool white = int(std::floor((p.x - x0) / 12)) % 2 == 0;
                    return (white ? Hex(0xF4EDE4) : col) * 0.92f;
                });
        // Half discs 12 pixels wide hang from y = 318, the awning's lower edge. The + 4 in the
        // colour test cancels the - 4 of the start, so the index counts 0, 1, 2 and the colours
        // alternate.
        for (float sx = x0 - 4; sx < x1 + 4; sx += 12)
            c.Paint(Intersect(Circle({sx + 6, 318}, 6), Below([](float) { return 318.0f; },
                                                              {int(sx), 316, int(sx) + 13, 326})),
                    (int(std::floor((sx + 4 - x0) / 12)) % 2 == 0) ? Hex(0xE4DCD2) : col * 0.85f);
    }
    // The ground, warmed by the light of the stalls.
    c.Paint(RoundBox({W / 2.0f, 446}, {W / 2.0f + 2, 36}, 0), [](V2 p, float) {
        Rgb k = Mix(Hex(0x6A4A48), Hex(0x2C2230), (p.y - 410) / 70);
        return k * (0.92f + 0.12f * Fbm(p.x / 5, p.y / 3, 33, 3));
    });

    // Strings of paper lanterns across the street.
    struct Line {
        V2 a, b;
        // sag is the wire's drop for Sag; scale is the size handed to Lantern and also sets how
        // far the lanterns hang below the wire.
        float sag, scale;
        int count;
        Rgb body;
    };
    const Line lines[] = {{{-20, 168}, {660, 150}, 40, 0.8f, 11, Hex(0xE0553A)},
                          {{-20, 70}, {660, 96}, 58, 1.25f, 8, Hex(0xD8402E)},
                          {{-20, 262}, {660, 258}, 22, 0.55f, 15, Hex(0xE86A3A)}};
    for (const Line& l : lines) {
        Wire(c, l.a, l.b, l.sag, 0.8f, Hex(0x2A1E28));
        for (int i = 0; i < l.count; ++i) {
            // Centres lanterns in count equal slots, so none sits on an end of the wire. With 11
            // over 680 pixels the spacing is about 62 and the first is at x = 11.
            float x = l.a.x + (l.b.x - l.a.x) * (i + 0.5f) / l.count;
            // The lantern's upper cap reaches about 16 units above its centre (14 + 2.2), so this
            // offset makes it just touch the wire at any scale.
            float y = Sag(x, l.a, l.b, l.sag) + 16 * l.scale;
            Lantern(c, {x, y}, l.scale, l.body);
        }
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
Canvas River() {
    Canvas c(W, H);
    const float horizon = 262;
    const Stops sky = {{0, Hex(0x08112C)}, {0.7f, Hex(0x1C2A58)}, {1, Hex(0x3B3E72)}};
    c.Shade([&](int, int y) { return Gradient(sky, y / horizon); });
    Rng sr(29);
    Stars(c, sr, 220, horizon, 0.7f);
    const V2 moon{470, 82};
    c.Glow(moon, 80, Hex(0x8FA6D8), 0.3f);
    c.Paint(Circle(moon, 20), [&](V2 p, float) {
        return Mix(Hex(0xFFF8E2), Hex(0xE9DDBE), Fbm(p.x / 6, p.y / 6, 37, 3));
    });
    // Far bank: hills, then the town with its lights along the water.
    c.Paint(Below([](float x) { return Ridge(x, 250, 60, 120, 41); }, {0, 160, W, 270}),
            Hex(0x1A2240));
    // Both hill shapes are bounded at y = 270, below the horizon at 262. The water is painted
    // later and covers the overlap, which leaves no gap along the shore.
    c.Paint(Below([](float x) { return Ridge(x, 258, 14, 30, 43); }, {0, 220, W, 270}),
            Hex(0x121831));
    Rng lr(44);
    for (int i = 0; i < 60; ++i) {
        V2 p{lr.Range(0, W), lr.Range(246, 259)};
        c.Glow(p, 1.3f, Hex(0xFFD38A), 0.9f);
    }
    // The river: dark water with moving light.
    const float bank = 430;
    c.Paint(RoundBox({W / 2.0f, (horizon + bank) / 2}, {W / 2.0f + 2, (bank - horizon) / 2}, 0),
            [&](V2 p, float) {
                // 0 at the horizon and 1 at the near bank. The ripples, the moon's path and the
                // water's colour all depend on it for depth.
                float t = (p.y - horizon) / (bank - horizon);
                Rgb k = Mix(Hex(0x1E2C5C), Hex(0x0E1838), t);
                // The divisors grow with t, from 30 to 90 across and from 1.5 to 6.5 down, so
                // ripples are fine in the distance and broad near the viewer.
                float ripple = Fbm(p.x / (30 + 60 * t), p.y / (1.5f + 5 * t), 52, 4);
                k = k * (0.8f + 0.5f * ripple);
                // The moon's path on the water.
                float dx = std::fabs(p.x - moon.x) / (10 + 50 * t);
                float path = std::exp(-dx * dx) * Smooth(0.45f, 0.7f, ripple);
                return k + Hex(0xC8D4F0) * (path * 0.6f);
            });
    // Floating lanterns, small with distance, each with its reflection.
    struct Float {
        float x, y;
    };
    const Float lanterns[] = {{110, 282}, {205, 290}, {300, 279}, {388, 296},
                              {520, 286}, {80, 320},  {250, 338}, {430, 330},
                              {580, 318}, {160, 380}, {360, 396}, {520, 372}};
    for (const Float& f : lanterns) {
        // Size follows from y alone: a lantern at y = 279 gets about 0.46 and one at 396 about
        // 1.23. Moving one up or down therefore resizes it and its reflection.
        float s = 0.35f + 1.1f * (f.y - horizon) / (bank - horizon);
        // Reflection: a wavering streak under the lantern.
        for (int k = 0; k < int(34 * s); ++k) {
            float y = f.y + 6 * s + k * 1.5f;
            // The phase includes f.x, so neighbouring reflections do not waver in step.
            float wob = std::sin(y * 0.9f + f.x) * 2.5f * s;
            // The weight falls from 0.22 towards 0 along the streak. Both the number of spots and
            // this fade use 34 * s, so the streak gets longer with the lantern and still ends
            // softly.
            c.Glow({f.x + wob, y}, 3.5f * s, Hex(0xFFB060), 0.22f * (1 - k / (34 * s)));
        }
        c.Glow({f.x, f.y}, 24 * s, Hex(0xFFA860), 0.35f);
        c.Paint(RoundBox({f.x, f.y + 6 * s}, {11 * s, 2.5f * s}, 1), Hex(0x3A2A22));
        c.Paint(RoundBox({f.x, f.y - 4 * s}, {8 * s, 9 * s}, 1.5f), [&](V2 p, float) {
            return Mix(Hex(0xFFF2CC), Hex(0xF2A45A), Clamp01(std::fabs(p.x - f.x) / (8 * s)));
        });
        c.Paint(RoundBox({f.x, f.y - 13 * s}, {9 * s, 1.5f * s}, 0.5f), Hex(0x3A2A22));
        c.Paint(RoundBox({f.x, f.y - 4 * s}, {0.6f * s, 9 * s}, 0), Hex(0xC0703A), 0.7f);
    }
    // Near bank: grass against the water.
    c.Paint(
        Below([](float x) { return 430 - 16 * Fbm(x / 40, 0, 61, 3); }, {0, 400, W, H}),
        [](V2 p, float) { return Mix(Hex(0x1C2A26), Hex(0x0F1816), Clamp01((p.y - 420) / 60)); });
    Rng gr(62);
    for (int i = 0; i < 220; ++i) {
        // Roots may lie 5 pixels outside the canvas, so blades also lean in from beyond its edges
        // and the grass does not thin out there.
        float x = gr.Range(-5, W + 5), base = 440 + gr.Range(0, 40);
        float h = gr.Range(14, 42), lean = gr.Range(-10, 10);
        c.Paint(Curve({x, base}, {x + lean * 0.3f, base - h * 0.6f}, {x + lean, base - h}, 1.0f),
                Mix(Hex(0x1E302A), Hex(0x2C4436), gr.Uniform()));
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
Canvas StarryHill() {
    Canvas c(W, H);
    const Stops sky = {
        {0, Hex(0x060A24)}, {0.55f, Hex(0x151E4E)}, {0.85f, Hex(0x2F2F6A)}, {1, Hex(0x56477E)}};
    // The Milky Way runs from the lower left to the upper right.
    const V2 a{40, 470}, b{620, -30};
    // Projects p onto the line through a and b and returns a bell-shaped weight: 1 on the line and
    // about 0.37 at 85 pixels from it. t is not clamped, so the band goes on past both points. Sky
    // and stars share it, which keeps the dense stars inside the glow.
    auto band = [&](V2 p) {
        V2 ab = b - a;
        float t = Dot(p - a, ab) / Dot(ab, ab);
        V2 q = a + ab * t;
        float d = Len(p - q) / 85;
        return std::exp(-d * d);
    };
    c.Shade([&](int x, int y) {
        V2 p{x + 0.5f, y + 0.5f};
        Rgb k = Gradient(sky, y / 400.0f);
        float m = band(p);
        float haze = Fbm(x / 50.0f, y / 50.0f, 71, 5);
        float dust = Smooth(0.5f, 0.75f, Fbm(x / 25.0f + 3, y / 25.0f, 73, 5));
        // Dust is weighted by m again, so it cuts dark lanes mainly in the middle of the band:
        // there full dust leaves 0.3 of the glow, while at the faint edges it hardly shows.
        float glow = m * (0.35f + 0.9f * haze) * (1 - 0.7f * dust * m);
        return k + Mix(Hex(0x4A4E90), Hex(0xC8B8E8), haze) * (glow * 0.45f);
    });
    Rng sr(83);
    // Far from the band about 30% of the 900 candidates survive, on its axis all do. The next call
    // adds a few brighter stars with no regard to the band.
    Stars(c, sr, 900, 420, 0.9f, [&](V2 p) { return 0.3f + 0.7f * band(p); });
    Stars(c, sr, 50, 360, 1.3f);
    // A shooting star.
    const V2 s0{150, 70}, s1{250, 118};
    for (int i = 0; i < 60; ++i) {
        float t = float(i) / 60;
        // The square keeps the tail at s0 faint and lets the strength climb to about 0.66 near s1,
        // where the head is added.
        c.Glow(s0 + (s1 - s0) * t, 1.2f, Hex(0xFFFFFF), 0.08f + 0.6f * t * t);
    }
    c.Glow(s1, 3, Hex(0xFFFFFF), 0.8f);
    // The far town with its lights, then the hill where we stand.
    c.Paint(Below([](float x) { return Ridge(x, 392, 30, 80, 88); }, {0, 320, W, H}),
            Hex(0x141A34));
    Rng lr(91);
    // The lights go in before the hill, which hides those that fall below its line.
    for (int i = 0; i < 80; ++i) {
        V2 p{lr.Range(0, 420), lr.Range(395, 430)};
        c.Glow(p, 1.2f, Mix(Hex(0xFFD08A), Hex(0xFFF2D0), lr.Uniform()), 0.8f);
    }
    // The hill climbs by up to 140 pixels from x = 150 to the right edge. The grass loop at the
    // end repeats this formula, so the two must be changed together.
    c.Paint(
        Below([](float x) { return 470 - 140 * Smooth(150, 640, x) + 6 * Fbm(x / 20, 0, 95, 3); },
              {0, 300, W, H}),
        [](V2 p, float) {
            return Mix(Hex(0x0F1526), Hex(0x182238), Fbm(p.x / 12, p.y / 12, 96, 3));
        });
    // A lone tree on the hill.
    const V2 tree{540, 335};
    c.Paint(Polygon({{tree.x - 5, tree.y + 10},
                     {tree.x + 5, tree.y + 10},
                     {tree.x + 3, tree.y - 70},
                     {tree.x - 3, tree.y - 70}}),
            Hex(0x0C1020));
    c.Paint(Capsule({tree.x, tree.y - 40}, {tree.x - 30, tree.y - 66}, 2), Hex(0x0C1020));
    c.Paint(Capsule({tree.x, tree.y - 50}, {tree.x + 26, tree.y - 78}, 2), Hex(0x0C1020));
    // The crown is painted after trunk and branches, and its discs overlap their upper ends, so
    // the tree reads as one silhouette.
    Rng tr(97);
    for (int i = 0; i < 26; ++i) {
        V2 p{tree.x + tr.Range(-55, 55), tree.y - 95 + tr.Range(-35, 30)};
        c.Paint(Circle(p, tr.Range(12, 24)), Hex(0x0E1424));
    }
    Rng gr(98);
    for (int i = 0; i < 160; ++i) {
        float x = gr.Range(150, W + 5);
        // The hill line without its noise, moved 8 pixels down. The noise lowers the ground by up
        // to about 6, so roots stay buried and no blade floats above the hill.
        float base = 470 - 140 * Smooth(150, 640, x) + 8;
        float h = gr.Range(6, 18), lean = gr.Range(-5, 5);
        c.Paint(Curve({x, base}, {x + lean * 0.3f, base - h * 0.6f}, {x + lean, base - h}, 0.8f),
                Hex(0x121A2C));
    }
    return c;
}

}  // namespace

// Numbers 1 to 5 choose the first five scenes; any other value, 0 and negatives included, gives
// the starry hill and no error. Nothing is cached here: each call paints the whole scene again and
// returns a new Canvas.
Canvas DrawBackground(int n) {
    switch (n) {
        case 1:
            return Morning();
        case 2:
            return Dusk();
        case 3:
            return Room();
        case 4:
            return Festival();
        case 5:
            return River();
        default:
            return StarryHill();
    }
}

}  // namespace art
