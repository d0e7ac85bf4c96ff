// A small software painter for the demo's pictures: a float RGB canvas with coverage, shapes given
// as signed distance functions (anti-aliased by their distance), value noise, and the 24-bit BMP
// encoding the engine reads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb Mix(Rgb a, Rgb b, float t) {
    return a * (1 - t) + b * t;
}
inline Rgb Hex(uint32_t rgb) {
    return {float((rgb >> 16) & 255), float((rgb >> 8) & 255), float(rgb & 255)};
}

inline float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
inline float Smooth(float e0, float e1, float v) {
    float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct V2 {
    float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, float k) {
    return {a.x * k, a.y * k};
}
inline float Dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float Len(V2 a) {
    return std::sqrt(Dot(a, a));
}
inline V2 Rotate(V2 p, float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// Deterministic generator (splitmix64), so every build draws the same pictures.
class Rng {
  public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    float Uniform() { return float(Next() >> 40) / float(1 << 24); }  // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

  private:
    uint64_t m_state;
};

// Value noise in [0, 1] and its fractal sum (also about [0, 1]).
float Noise(float x, float y, uint32_t seed);
float Fbm(float x, float y, uint32_t seed, int octaves);

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
};

// A region: signed distance in pixels (negative inside) and a box holding everything inside it.
struct Shape {
    std::function<float(V2)> sdf;
    Box box;
};

Shape Circle(V2 c, float r);
Shape Ellipse(V2 c, float rx, float ry, float radians = 0);
Shape RoundBox(V2 c, V2 half, float radius, float radians = 0);
Shape Capsule(V2 a, V2 b, float r);
Shape Polygon(std::vector<V2> points);
// A thick open curve through the points (a polyline of capsules).
Shape Stroke(std::vector<V2> points, float r);
// A quadratic Bezier curve sampled into a stroke.
Shape Curve(V2 a, V2 control, V2 b, float r);
// The region below y = f(x) within the box (distance corrected by the slope).
Shape Below(std::function<float(float)> f, Box box);

Shape Union(const Shape& a, const Shape& b);
Shape Intersect(const Shape& a, const Shape& b);
Shape Subtract(const Shape& a, const Shape& b);
Shape Grow(const Shape& a, float d);
Shape Moved(const Shape& a, V2 offset);

class Canvas {
  public:
    Canvas(int w, int h, Rgb fill = {});

    int Width() const { return m_w; }
    int Height() const { return m_h; }
    Rgb& At(int x, int y) { return m_px[size_t(y) * m_w + x]; }
    const Rgb& At(int x, int y) const { return m_px[size_t(y) * m_w + x]; }
    float Alpha(int x, int y) const { return m_alpha[size_t(y) * m_w + x]; }

    // Blends `c` over pixel (x, y) with opacity `a`; outside the canvas nothing happens.
    void Blend(int x, int y, Rgb c, float a);
    void Add(int x, int y, Rgb c);

    // Fills a shape, its colour given per pixel (position, signed distance). `ink` > 0 draws an
    // inner border of that width in `inkColour`, as a drawn contour.
    void Paint(const Shape& s, const std::function<Rgb(V2, float)>& shade, float opacity = 1,
               float ink = 0, Rgb inkColour = {});
    void Paint(const Shape& s, Rgb colour, float opacity = 1, float ink = 0, Rgb inkColour = {});
    // Draws a contour of width w around the shape, outside it.
    void Outline(const Shape& s, float w, Rgb colour);

    // Every pixel from a function of its position.
    void Shade(const std::function<Rgb(int, int)>& f);
    // A soft radial light added to the picture.
    void Glow(V2 c, float radius, Rgb colour, float strength);

    // 24-bit bottom-up BMP. Keyed pictures turn uncovered pixels into pure black (the engine's
    // transparent colour) and keep every covered pixel off pure black.
    std::vector<uint8_t> EncodeBmp(bool keyed, uint32_t ditherSeed) const;

  private:
    int m_w, m_h;
    std::vector<Rgb> m_px;
    std::vector<float> m_alpha;
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace art
