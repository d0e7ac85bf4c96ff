/*
 * Builds pictures from distance functions. The shape makers pair a closure, giving the distance
 * from a point to an outline, with a pixel box, and the combiners wrap the closures of other
 * shapes. Paint walks the box clipped to the canvas, samples the distance at each pixel centre and
 * hands colour and coverage to Blend, which updates a colour plane and an alpha plane together.
 * EncodeBmp reads both planes, so drawing has to come before it. Hash feeds both the noise and the
 * dithering, which makes them repeatable for a given seed.
 */
#include "demo/art/Canvas.h"

#include <cstdio>
#include <limits>

namespace art {

uint64_t Rng::Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

// Keeps 24 bits, which a float holds exactly, and divides by 2^24 - 1, so both 0 and 1 can occur.
float Lattice(int x, int y, uint32_t seed) {
    return float(Hash(x, y, seed) & 0xFFFFFF) / 16777215.0f;
}

Box Expand(Box b, int d) {
    return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d};
}

// The list must hold at least one point, since otherwise the bounds stay at the float extremes,
// which do not fit an int.
Box AroundPoints(const std::vector<V2>& pts, float r) {
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (V2 p : pts) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // Two spare pixels leave room for the soft edge. A circle of radius 38 at x = 100 gives 60 to
    // 140.
    return {int(std::floor(x0 - r)) - 2, int(std::floor(y0 - r)) - 2, int(std::ceil(x1 + r)) + 2,
            int(std::ceil(y1 + r)) + 2};
}

float SegmentDistance(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float den = Dot(ba, ba);
    float h = den > 0 ? Clamp01(Dot(pa, ba) / den) : 0;
    return Len(pa - ba * h);
}

}  // namespace

float Noise(float x, float y, uint32_t seed) {
    // Rounds down instead of truncating, so x = -0.3 falls in cell -1 with tx = 0.7 and the noise
    // stays continuous across zero.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float Fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise(x, y, seed + uint32_t(i) * 1013u);
        total += amp;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        amp *= 0.5f;
    }
    // Dividing by the summed weights (0.875 for three octaves) keeps the range of Noise; octaves
    // must be at least 1 or this is 0 / 0.
    return sum / total;
}

Shape Circle(V2 c, float r) {
    return {[=](V2 p) { return Len(p - c) - r; }, AroundPoints({c}, r)};
}

Shape Ellipse(V2 c, float rx, float ry, float radians) {
    auto f = [=](V2 p) {
        V2 q = Rotate(p - c, -radians);
        float k0 = Len({q.x / rx, q.y / ry});
        float k1 = Len({q.x / (rx * rx), q.y / (ry * ry)});
        if (k1 < 1e-6f) return -std::min(rx, ry);
        // k0 is 1 on the outline, and dividing by k1 scales the error to pixels. With equal radii
        // this reduces to the exact length minus radius; otherwise it is an approximation.
        return k0 * (k0 - 1) / k1;
    };
    float r = std::max(rx, ry);
    return {f, AroundPoints({c}, r)};
}

Shape RoundBox(V2 c, V2 half, float radius, float radians) {
    auto f = [=](V2 p) {
        V2 q = Rotate(p - c, -radians);
        // Measured from the box shrunk by the radius. With half = (10, 5), radius 4 and q = (12,
        // 0), qx = 6 and qy = -1, so the result is 6 - 4 = 2.
        float qx = std::fabs(q.x) - half.x + radius, qy = std::fabs(q.y) - half.y + radius;
        float outside = Len({std::max(qx, 0.0f), std::max(qy, 0.0f)});
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
    return {f, AroundPoints({c}, Len(half))};
}

Shape Capsule(V2 a, V2 b, float r) {
    return {[=](V2 p) { return SegmentDistance(p, a, b) - r; }, AroundPoints({a, b}, r)};
}

Shape Polygon(std::vector<V2> v) {
    // Taken before the move below empties v.
    Box box = AroundPoints(v, 0);
    auto f = [v = std::move(v)](V2 p) {
        float d = Dot(p - v[0], p - v[0]);
        float s = 1;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            V2 e = v[j] - v[i], w = p - v[i];
            V2 b = w - e * Clamp01(Dot(w, e) / Dot(e, e));
            d = std::min(d, Dot(b, b));
            bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
            // Each edge that crosses the level of p on one side of it flips the sign, so an odd
            // count means inside, for either winding and for concave outlines. Pairing >= with <
            // counts a shared vertex once.
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
    return {f, box};
}

Shape Stroke(std::vector<V2> pts, float r) {
    Box box = AroundPoints(pts, r);
    auto f = [pts = std::move(pts), r](V2 p) {
        float d = std::numeric_limits<float>::max();
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            d = std::min(d, SegmentDistance(p, pts[i], pts[i + 1]));
        return d - r;
    };
    return {f, box};
}

Shape Curve(V2 a, V2 control, V2 b, float r) {
    std::vector<V2> pts;
    const int n = 16;
    for (int i = 0; i <= n; ++i) {
        float t = float(i) / n;
        V2 p = a * ((1 - t) * (1 - t)) + control * (2 * t * (1 - t)) + b * (t * t);
        pts.push_back(p);
    }
    return Stroke(std::move(pts), r);
}

Shape Below(std::function<float(float)> fn, Box box) {
    // The curve is sampled once at every pixel centre of the box (and half a pixel beyond each
    // end for the slope); other positions evaluate it directly.
    const int x0 = box.x0, n = std::max(0, box.x1 - box.x0);
    // Samples sit on whole x, the pixel edges, hence one more than there are columns. The closure
    // takes the height at a centre as the mean of two neighbours and the slope as their
    // difference.
    std::vector<float> ys(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        ys[size_t(i)] = fn(float(x0 + i));
    auto f = [fn = std::move(fn), ys = std::move(ys), x0, n](V2 p) {
        float y, slope;
        float fi = p.x - 0.5f - float(x0);
        int i = int(fi);
        if (fi == float(i) && i >= 0 && i < n) {
            y = 0.5f * (ys[size_t(i)] + ys[size_t(i) + 1]);
            slope = ys[size_t(i) + 1] - ys[size_t(i)];
        } else {
            y = fn(p.x);
            slope = fn(p.x + 0.5f) - fn(p.x - 0.5f);
        }
        // y grows downwards, so points under the curve come out negative. The division turns the
        // vertical gap into roughly the perpendicular one.
        return (y - p.y) / std::sqrt(1 + slope * slope);
    };
    return {f, box};
}

Shape Union(const Shape& a, const Shape& b) {
    return {[fa = a.sdf, fb = b.sdf](V2 p) { return std::min(fa(p), fb(p)); },
            {std::min(a.box.x0, b.box.x0), std::min(a.box.y0, b.box.y0),
             std::max(a.box.x1, b.box.x1), std::max(a.box.y1, b.box.y1)}};
}

Shape Intersect(const Shape& a, const Shape& b) {
    // Boxes that do not overlap give a start past the end, and Paint's loops then run zero times.
    return {[fa = a.sdf, fb = b.sdf](V2 p) { return std::max(fa(p), fb(p)); },
            {std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0),
             std::min(a.box.x1, b.box.x1), std::min(a.box.y1, b.box.y1)}};
}

Shape Subtract(const Shape& a, const Shape& b) {
    return {[fa = a.sdf, fb = b.sdf](V2 p) { return std::max(fa(p), -fb(p)); }, a.box};
}

Shape Grow(const Shape& a, float d) {
    // The box grows too, or Paint would clip the new rim.
    return {[fa = a.sdf, d](V2 p) { return fa(p) - d; }, Expand(a.box, int(std::ceil(d)) + 1)};
}

Shape Moved(const Shape& a, V2 o) {
    int dx = int(std::floor(o.x)), dy = int(std::floor(o.y));
    return {[fa = a.sdf, o](V2 p) { return fa(p - o); },
            {a.box.x0 + dx - 1, a.box.y0 + dy - 1, a.box.x1 + dx + 2, a.box.y1 + dy + 2}};
}

// The fill sets colour only; alpha starts at 0, so a keyed encode turns untouched pixels black
// whatever the fill.
Canvas::Canvas(int w, int h, Rgb fill)
    : m_w(w), m_h(h), m_px(size_t(w) * h, fill), m_alpha(size_t(w) * h, 0.0f) {}

void Canvas::Blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h || a <= 0) return;
    a = std::min(a, 1.0f);
    size_t i = size_t(y) * m_w + x;
    m_px[i] = Mix(m_px[i], c, a);
    m_alpha[i] = m_alpha[i] + a * (1 - m_alpha[i]);
}

// Leaves alpha alone, so light on uncovered pixels is dropped by a keyed encode. Channels may pass
// 255 here; EncodeBmp clamps them.
void Canvas::Add(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    m_px[size_t(y) * m_w + x] = m_px[size_t(y) * m_w + x] + c;
}

void Canvas::Paint(const Shape& s, const std::function<Rgb(V2, float)>& shade, float opacity,
                   float ink, Rgb inkColour) {
    int x0 = std::max(s.box.x0, 0), y0 = std::max(s.box.y0, 0);
    int x1 = std::min(s.box.x1, m_w), y1 = std::min(s.box.y1, m_h);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            float d = s.sdf(p);
            // The edge ramps over one pixel: d = -0.5 covers fully, 0 half, 0.5 not at all.
            float cover = Clamp01(0.5f - d);
            if (cover <= 0) continue;
            Rgb c = shade(p, d);
            // With ink = 1.2 the border fades in from d = -1.7 and is full from -0.7 outwards.
            if (ink > 0) c = Mix(c, inkColour, Clamp01(d + ink + 0.5f));
            Blend(x, y, c, cover * opacity);
        }
    }
}

void Canvas::Paint(const Shape& s, Rgb colour, float opacity, float ink, Rgb inkColour) {
    Paint(
        s, [colour](V2, float) { return colour; }, opacity, ink, inkColour);
}

void Canvas::Outline(const Shape& s, float w, Rgb colour) {
    // Fills the whole grown area, not a ring, so the shape itself has to be painted afterwards.
    Paint(Grow(s, w), colour);
}

void Canvas::Shade(const std::function<Rgb(int, int)>& f) {
    for (int y = 0; y < m_h; ++y) {
        for (int x = 0; x < m_w; ++x) {
            m_px[size_t(y) * m_w + x] = f(x, y);
            m_alpha[size_t(y) * m_w + x] = 1;
        }
    }
}

void Canvas::Glow(V2 c, float radius, Rgb colour, float strength) {
    int r = int(radius * 3);
    for (int y = std::max(0, int(c.y) - r); y < std::min(m_h, int(c.y) + r); ++y) {
        for (int x = std::max(0, int(c.x) - r); x < std::min(m_w, int(c.x) + r); ++x) {
            float d = Len(V2{x + 0.5f, y + 0.5f} - c) / radius;
            float k = strength * std::exp(-d * d);
            if (k > 0.002f) Add(x, y, colour * k);
        }
    }
}

std::vector<uint8_t> Canvas::EncodeBmp(bool keyed, uint32_t ditherSeed) const {
    const uint32_t rowBytes = uint32_t(m_w) * 3;  // widths are multiples of 4: no padding
    const uint32_t imageBytes = rowBytes * uint32_t(m_h);
    const uint32_t fileBytes = 54 + imageBytes;
    std::vector<uint8_t> out;
    out.reserve(fileBytes);
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(fileBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(m_w));
    u32(uint32_t(m_h));
    u16(1);
    u16(24);
    u32(0);
    u32(imageBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = m_h - 1; y >= 0; --y) {
        for (int x = 0; x < m_w; ++x) {
            const Rgb& c = At(x, y);
            uint8_t bgr[3];
            const float ch[3] = {c.b, c.g, c.r};
            for (int k = 0; k < 3; ++k) {
                // A little noise before rounding keeps long gradients free of bands.
                float dither = float(Hash(x, y * 3 + k, ditherSeed) & 1023) / 1023.0f - 0.5f;
                float v = std::round(ch[k] + dither);
                bgr[k] = uint8_t(std::clamp(v, 0.0f, 255.0f));
            }
            if (keyed) {
                // A colour key has no partial transparency, so the soft edge is cut here: pixels
                // under 0.3 coverage vanish, the rest become solid.
                if (Alpha(x, y) < 0.3f) {
                    bgr[0] = bgr[1] = bgr[2] = 0;
                } else if ((bgr[0] | bgr[1] | bgr[2]) == 0) {
                    bgr[0] = bgr[1] = bgr[2] = 1;
                }
            }
            out.insert(out.end(), bgr, bgr + 3);
        }
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing can report a late write error, so it is called first, even after a short write, and
    // its result counts.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace art
