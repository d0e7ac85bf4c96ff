// The character pictures: Chinatsu in her festival yukata (smiling, surprised, thoughtful), in her
// summer clothes (smiling, smiling through tears), and her friend Yota in his festival coat.
// Everything stands on pure black, the engine's transparent colour.
#include <cmath>
#include <functional>
#include <vector>

#include "demo/art/DemoArt.h"

namespace art {
namespace {

// The coordinates below are absolute pixels on this canvas, laid out around x = 100, so changing
// the size would not rescale the figures.
constexpr int kW = 200, kH = 440;
constexpr float kPi = 3.14159265f;

const Rgb kContour = Hex(0x3A262C);

using Shader = std::function<Rgb(V2, float)>;

Shader Flat(Rgb c) {
    return [c](V2, float) { return c; };
}

// Light from the upper left: a little brighter at the top, darker towards the bottom.
Shader Lit(Rgb c, float top, float bottom) {
    // Captured by value, because the shader runs only later, in Figure::Draw. Lit(skin, 200, 300)
    // at y = 250 has t = 0.5 and a factor of 0.95. top and bottom must differ.
    return [=](V2 p, float) {
        float t = Clamp01((p.y - top) / (bottom - top));
        return Mix(c * 1.06f, c * 0.84f, t);
    };
}

// The parts of a figure, painted in order after one contour around all parts that ask for it.
class Figure {
  public:
    // Calls build the painting order: a later part covers an earlier one. The shape is copied, so
    // callers go on using theirs, for instance to clip the next part. With inkWidth 0 the ink
    // colour has no effect.
    void Add(const Shape& s, Shader shade, Rgb ink, float inkWidth = 1.2f, bool contour = true,
             float opacity = 1) {
        m_parts.push_back({s, std::move(shade), ink, inkWidth, contour, opacity});
    }
    void Draw(Canvas& c) const {
        // All contours come before any fill. Done part by part, the 1.8 pixel rim of each part
        // would be drawn over the parts below it and cut the figure into pieces; this way the
        // fills hide the rims inside the joined silhouette.
        for (const Part& p : m_parts)
            if (p.contour) c.Outline(p.shape, 1.8f, kContour);
        for (const Part& p : m_parts)
            c.Paint(p.shape, p.shade, p.opacity, p.inkWidth, p.ink);
    }

  private:
    struct Part {
        Shape shape;
        Shader shade;
        Rgb ink;
        float inkWidth;
        bool contour;
        float opacity;
    };
    std::vector<Part> m_parts;
};

enum class Face { Smile, Surprised, Thoughtful, Tears, Grin };
enum class Outfit { Yukata, Summer, Happi };

// DrawFigure fills this by position, and four of the fields share the type Rgb, so swapping two
// colours would still compile.
struct Look {
    Rgb hair, hairLight;
    Rgb skin;
    Rgb iris;
    Face face;
    Outfit outfit;
};

Shape HeadShape() {
    return Union(Circle({100, 86}, 38), Ellipse({100, 104}, 29, 30));
}

// A line of fringe with pointed locks: y of its lower edge at x.
float Fringe(float x, float base, float depth, float period, float phase) {
    // The sine is zero at x = phase and every period from there; those are the lock tips, as y
    // grows downwards. For Fringe(x, 86, 16, 17, 91) the tip at x = 91 reaches about 90 and the
    // notch at 99.5 about 74.
    float s = std::fabs(std::sin((x - phase) * kPi / period));
    // Locks are longest a little off the middle, shorter towards the temples.
    float length = 4 * std::cos((x - 94) / 30);
    return base + length - depth * std::sqrt(s);
}

// Five-petal flower, as a signed distance.
float FlowerSdf(V2 p, V2 c, float r) {
    V2 q = p - c;
    float a = std::atan2(q.y, q.x);
    // The radius swings between 0.68 r in the notches and r at the petal tips, so 6.8 to 10 for r
    // = 10. The result is a distance along the ray from the centre, near enough for a soft edge.
    float rr = r * (0.84f + 0.16f * std::cos(5 * a));
    return Len(q) - rr;
}

// The pattern depends on the canvas position alone, not on the part, so sleeves and body, each
// given their own shader, show one continuous grid.
Shader YukataCloth() {
    return [](V2 p, float d) {
        Rgb base = Mix(Hex(0x324077), Hex(0x25305E), Clamp01((p.y - 160) / 280));
        // Folds: soft vertical shading.
        base = base * (0.92f + 0.08f * std::sin(p.x * 0.12f + std::sin(p.y * 0.02f)));
        // Morning glories on a staggered grid.
        const float cell = 38;
        int row = int(std::floor(p.y / cell));
        float ox = (row % 2) * cell * 0.5f;
        int col = int(std::floor((p.x + ox) / cell));
        // Position and colour of a flower come from a hash of its cell, so every pixel of the cell
        // agrees on them without stored state.
        uint32_t h = uint32_t(row * 7349 + col * 1931) * 2654435761u;
        // The centre stays between 0.3 and 0.7 of the cell, 11.4 to 26.6 pixels. With a radius of
        // 10 the flower spans at most 1.4 to 36.6 of 38, so testing the pixel's own cell is
        // enough. A radius above 11.4 could show petals cut at cell borders.
        V2 c{col * cell - ox + cell * (0.3f + 0.4f * float((h >> 8) & 255) / 255),
             row * cell + cell * (0.3f + 0.4f * float((h >> 16) & 255) / 255)};
        float f = FlowerSdf(p, c, 10);
        Rgb petal = ((h >> 4) & 1) ? Hex(0xF4F1FA) : Hex(0xE7A8C8);
        if (f < 0.5f) {
            float inner = Len(p - c);
            Rgb k = Mix(petal, Hex(0xFFF6D0), Clamp01(1 - inner / 4));
            base = Mix(base, k, Clamp01(0.5f - f));
        }
        (void)d;
        return base;
    };
}

Shader HappiCloth() {
    return [](V2 p, float) {
        Rgb base = Mix(Hex(0x3C6FC0), Hex(0x2A4F94), Clamp01((p.y - 160) / 200));
        // White waves along the hem.
        float y0 = 308;
        if (p.y > y0) {
            // u runs from -10 to 10 across each 20 pixel wave. The 200 keeps the dividend
            // positive, since fmod takes its sign from it.
            float u = std::fmod(p.x + 200, 20.0f) - 10;
            float arc = std::sqrt(std::max(0.0f, 100 - u * u));
            // arc is a half circle of radius 10, so the line crests at y = 317 in the middle of a
            // wave and drops to 326 where two meet, just inside the coat, whose hem is at 330.
            float band = std::fabs((p.y - y0) - (18 - arc * 0.9f));
            if (band < 1.6f) base = Mix(base, Hex(0xEEF2FA), Clamp01(1.6f - band));
        }
        return base * (0.93f + 0.07f * std::sin(p.x * 0.15f));
    };
}

// e is the eye's centre, and multiplying x offsets by side mirrors one set of numbers for both
// eyes. Two faces draw closed eyes and return early; the others go on to the open eye, painted
// from the white up to the lashes.
void AddEye(Figure& f, const Look& look, V2 e, bool right) {
    const Rgb lash = Hex(0x3E2428);
    float side = right ? 1.0f : -1.0f;  // outward direction
    switch (look.face) {
        // Curve gets only halfway to its control point: ends at +2 and a control at -8 put the
        // middle at -3, an arch upwards. The next case uses the same rule to sag downwards, to
        // about +1.75.
        case Face::Tears: {
            // Closed, smiling eyes and a tear at the outer corner.
            f.Add(Curve({e.x - 9, e.y + 2}, {e.x, e.y - 8}, {e.x + 9, e.y + 2}, 1.9f), Flat(lash),
                  lash, 0, false);
            V2 t{e.x + side * 10, e.y + 6};
            Shape drop =
                Union(Circle(t, 3.2f),
                      Polygon({{t.x - 2.9f, t.y - 1}, {t.x + 2.9f, t.y - 1}, {t.x, t.y - 8}}));
            f.Add(drop, Flat(Hex(0xB8DCFF)), Hex(0x6EA2D8), 0.9f, false, 0.95f);
            f.Add(Circle({t.x - 1, t.y}, 1.0f), Flat(Hex(0xFFFFFF)), {}, 0, false);
            return;
        }
        case Face::Thoughtful:
            // Eyes gently closed, the lashes hanging down.
            f.Add(Curve({e.x - side * 9, e.y - 1}, {e.x, e.y + 5}, {e.x + side * 9.5f, e.y - 2},
                        1.5f),
                  Flat(lash), lash, 0, false);
            f.Add(Capsule({e.x + side * 9.5f, e.y - 2}, {e.x + side * 12, e.y - 3.5f}, 0.9f),
                  Flat(lash), lash, 0, false);
            for (int k = 0; k < 3; ++k) {
                float x = e.x + side * (1.5f + k * 3.0f);
                f.Add(Capsule({x, e.y + 3.2f - k * 0.9f}, {x + side * 0.8f, e.y + 5.5f - k * 0.9f},
                              0.5f),
                      Flat(lash), lash, 0, false, 0.8f);
            }
            return;
        default:
            break;
    }
    // Surprise makes the eye taller (12 against 11) while the iris shrinks (5.5 against 6.8), so
    // more white shows around it.
    float ry = look.face == Face::Surprised ? 12.0f : (look.face == Face::Grin ? 9.0f : 11.0f);
    float rx = 9.0f;
    float irisR = look.face == Face::Surprised ? 5.5f : 6.8f;
    float look_dy = look.face == Face::Thoughtful ? 3.0f : 1.0f;
    Shape white = Ellipse(e, rx, ry);
    // A lid that comes down when the eyes look down.
    if (look.face == Face::Thoughtful)
        white =
            Intersect(white, Below([e](float x) { return e.y - 2 + 0.03f * (x - e.x) * (x - e.x); },
                                   {int(e.x) - 12, int(e.y) - 14, int(e.x) + 12, int(e.y) + 14}));
    f.Add(white, Flat(Hex(0xFBFAFF)), Hex(0xC8C0D0), 0.8f, false);
    // Clipped to the white, so that the iris cannot spill onto the skin.
    Shape iris = Intersect(Ellipse({e.x, e.y + look_dy}, irisR, irisR * 1.3f), white);
    // [=] copies the Look behind the reference too, which the shader needs as it runs after this
    // function has returned.
    f.Add(
        iris,
        [=](V2 p, float) {
            float t = Clamp01((p.y - (e.y - irisR)) / (2.4f * irisR));
            return Mix(look.iris * 0.55f, look.iris * 1.25f, t);
        },
        look.iris * 0.4f, 1.0f, false);
    f.Add(Intersect(Ellipse({e.x, e.y + look_dy + 0.5f}, irisR * 0.45f, irisR * 0.6f), white),
          Flat(Hex(0x2A1A1E)), {}, 0, false);
    if (look.face != Face::Thoughtful) {
        f.Add(Circle({e.x - side * 2.5f, e.y - 3}, 2.4f), Flat(Hex(0xFFFFFF)), {}, 0, false);
        f.Add(Circle({e.x + side * 2.2f, e.y + 4}, 1.1f), Flat(Hex(0xFFFFFF)), {}, 0, false, 0.85f);
    }
    // Upper lash line with a flick at the outer corner, and a short lower line.
    float lidY = look.face == Face::Thoughtful ? e.y + 1 : e.y - ry + 4;
    float arch = look.face == Face::Thoughtful ? 5.0f : 8.0f;
    // For ry = 11 the outer lid end lies 7 above the centre, and the curve's middle comes out
    // 10.75 above it, close to the top of the white at 11. Changing ry moves the lash along
    // through lidY.
    f.Add(Curve({e.x - side * 9.5f, lidY + 1}, {e.x - side * 0.5f, lidY - arch},
                {e.x + side * 10, lidY}, 1.5f),
          Flat(lash), lash, 0, false);
    f.Add(Capsule({e.x + side * 9.5f, lidY}, {e.x + side * 12.5f, lidY + 2.5f}, 0.9f), Flat(lash),
          lash, 0, false);
    f.Add(
        Curve({e.x - 4, e.y + ry - 0.5f}, {e.x, e.y + ry + 0.8f}, {e.x + 4, e.y + ry - 0.5f}, 0.6f),
        Flat(lash), lash, 0, false, 0.6f);
}

// Brows are drawn last, faintly through the fringe, as is usual in this style.
void AddBrows(Figure& f, const Look& look) {
    Rgb brow = look.hair * 0.62f;
    bool boy = look.outfit == Outfit::Happi;
    for (int side = -1; side <= 1; side += 2) {
        float cx = 100 + side * 17;
        float y = look.face == Face::Surprised ? 79 : 84;
        // Offsets of the brow's ends; y grows downwards, so a negative inner value lifts the end
        // towards the nose.
        float inner = 0, outer = 0;
        if (look.face == Face::Thoughtful || look.face == Face::Tears)
            inner = -3, outer = 2;                           // worried
        if (look.face == Face::Grin) inner = 2, outer = -2;  // a confident slant
        V2 a{cx - side * 8, y + inner}, b{cx + side * 8, y + outer};
        f.Add(Curve(a, {cx, y - 3}, b, boy ? 1.8f : 1.1f), Flat(brow), brow, 0, false,
              boy ? 1.0f : 0.8f);
    }
}

void AddMouth(Figure& f, const Look& look) {
    const Rgb line = Hex(0x9A4A4E);
    const V2 m{100, 123};
    switch (look.face) {
        case Face::Smile:
        case Face::Tears: {
            // Keeps the lower half of the ellipse: Below starts at its middle line, giving a flat
            // upper lip. Its box must enclose the mouth, because Intersect also narrows the box
            // that Paint walks.
            Shape open = Intersect(Ellipse({m.x, m.y}, 6.5f, 6),
                                   Below([m](float) { return m.y; }, {90, 116, 110, 132}));
            f.Add(open, Flat(Hex(0xD9747A)), line, 1.0f, false);
            f.Add(Intersect(Ellipse({m.x, m.y + 5}, 3.5f, 2.2f), open), Flat(Hex(0xF4A0A4)), {}, 0,
                  false);
            break;
        }
        case Face::Surprised:
            f.Add(Ellipse({m.x, m.y + 2}, 3.6f, 4.6f), Flat(Hex(0xC85E66)), line, 1.0f, false);
            break;
        case Face::Thoughtful:
            f.Add(Curve({m.x - 5, m.y + 1}, {m.x, m.y + 3.5f}, {m.x + 5, m.y + 1}, 0.9f),
                  Flat(line), line, 0, false);
            break;
        case Face::Grin: {
            Shape open =
                Intersect(Ellipse({m.x, m.y}, 11, 8.5f),
                          Below([m](float x) { return m.y - 1 + 0.01f * (x - m.x) * (x - m.x); },
                                {86, 112, 114, 134}));
            f.Add(open, Flat(Hex(0xC4545C)), line, 1.1f, false);
            // Teeth first, then the tongue, both clipped to open so that they stay inside the
            // lips.
            f.Add(Intersect(open, RoundBox({m.x, m.y + 1}, {10, 2.2f}, 0)), Flat(Hex(0xFFFFFF)), {},
                  0, false);
            f.Add(Intersect(Ellipse({m.x, m.y + 7}, 5, 2.8f), open), Flat(Hex(0xEE8C92)), {}, 0,
                  false);
            break;
        }
    }
}

void AddFace(Figure& f, const Look& look) {
    Rgb skin = look.skin;
    f.Add(
        HeadShape(),
        [skin](V2 p, float d) {
            // Shades the outer 10 pixels of the head, reaching 0.96 of the skin tone at the edge.
            // The Smooth call after it has its edges reversed, so it rises upwards: 0 at y = 86,
            // 0.5 at 80, 1 at 74.
            Rgb k = Mix(skin, skin * 0.9f, Smooth(-10, 0, d) * 0.6f);
            // The fringe casts a soft shadow on the forehead.
            k = Mix(k, skin * 0.88f, Smooth(86, 74, p.y) * 0.8f);
            return k;
        },
        skin * 0.72f, 1.0f);
    // Ears peeking out at the sides.
    f.Add(Ellipse({61, 100}, 5, 8), Flat(skin * 0.96f), skin * 0.7f, 1.0f);
    f.Add(Ellipse({139, 100}, 5, 8), Flat(skin * 0.96f), skin * 0.7f, 1.0f);
    AddEye(f, look, {83, 104}, false);
    AddEye(f, look, {117, 104}, true);
    f.Add(Curve({99, 112}, {101, 114}, {100, 116}, 0.7f), Flat(skin * 0.7f), {}, 0, false);
    float blush = look.face == Face::Surprised || look.face == Face::Tears ? 0.55f : 0.32f;
    if (look.outfit == Outfit::Happi) blush = 0.18f;
    f.Add(Ellipse({78, 116}, 8, 4), Flat(Hex(0xFF8C96)), {}, 0, false, blush);
    f.Add(Ellipse({122, 116}, 8, 4), Flat(Hex(0xFF8C96)), {}, 0, false, blush);
    if (look.face == Face::Surprised) {
        for (int side = -1; side <= 1; side += 2)
            for (int k = 0; k < 3; ++k) {
                float x = 100 + side * 22 + k * 4 - 4;
                f.Add(Capsule({x + 2, 113}, {x - 1, 119}, 0.6f), Flat(Hex(0xE0606C)), {}, 0, false,
                      0.7f);
            }
    }
    AddMouth(f, look);
    if (look.outfit == Outfit::Happi) {
        // A plaster on the cheek.
        f.Add(RoundBox({124, 118}, {6, 2.8f}, 1.5f, -0.4f), Flat(Hex(0xF2D6B0)), Hex(0xC0A07A),
              0.8f, false);
    }
}

Shader HairShade(const Look& look) {
    return [look](V2 p, float) {
        Rgb k = Mix(look.hair * 1.1f, look.hair * 0.82f, Clamp01((p.y - 40) / 120));
        // A band of shine across the crown.
        float r = Len(p - V2{100, 92});
        // Three factors multiply: a ring of radius 33 about (100, 92) that fades over 6 pixels,
        // and two fades in y that confine it to 30 to 70. Only the upper arc is left, the ring's
        // top at y = 59 keeping about 0.57.
        float shine = Smooth(6, 0, std::fabs(r - 33)) * Smooth(70, 50, p.y) * Smooth(30, 45, p.y);
        shine *= 0.6f + 0.4f * std::sin(p.x * 0.5f);
        return Mix(k, look.hairLight, Clamp01(shine) * 0.7f);
    };
}

// Draw calls this first, so neck, clothes and face lie over the result. The summer tail goes in
// before the round back and so seems to come from behind the head.
void AddBackHair(Figure& f, const Look& look) {
    Rgb ink = look.hair * 0.6f;
    switch (look.outfit) {
        case Outfit::Yukata: {
            Shape back = Union(Circle({100, 82}, 44), Circle({100, 40}, 19));
            back = Union(back, Circle({72, 48}, 12));
            f.Add(back, HairShade(look), ink);
            break;
        }
        case Outfit::Summer: {
            Shape back = Circle({100, 82}, 44);
            Shape tail =
                Union(Ellipse({150, 118}, 15, 46, -0.28f), Ellipse({146, 84}, 12, 18, -0.5f));
            f.Add(tail, HairShade(look), ink);
            f.Add(back, HairShade(look), ink);
            break;
        }
        case Outfit::Happi:
            f.Add(Circle({100, 82}, 43), HairShade(look), ink);
            break;
    }
}

void AddFrontHair(Figure& f, const Look& look) {
    Rgb ink = look.hair * 0.6f;
    const V2 c{100, 84};
    if (look.outfit == Outfit::Happi) {
        // Short spiky hair: a crown of points, then a ragged fringe.
        std::vector<V2> crown;
        // Screen angles from 1.05 pi to 1.95 pi run over the top of the head from left to right.
        // Odd points sit at 56 and even ones at 47, giving nine spikes and a low point at either
        // end.
        for (int i = 0; i <= 18; ++i) {
            float a = kPi * (1.05f + 0.9f * i / 18.0f);
            float r = (i % 2 == 0) ? 47.0f : 56.0f;
            crown.push_back({c.x + r * std::cos(a), c.y + 2 + r * std::sin(a)});
        }
        // The lower corners close the outline, right one first to carry on clockwise; the other
        // order would make the polygon cross itself.
        crown.push_back({c.x + 40, c.y + 20});
        crown.push_back({c.x - 40, c.y + 20});
        // Below marks everything under the fringe line, so subtracting it leaves the hair above.
        // Subtract keeps the crown's box; the box given to Below only decides which columns are
        // sampled in advance.
        Shape top =
            Subtract(Polygon(crown),
                     Below([](float x) { return Fringe(x, 84, 18, 15, 96); }, {40, 50, 160, 130}));
        f.Add(top, HairShade(look), ink);
        // Headband across the forehead, its ends tied at the side.
        Shape band = Intersect(Circle(c, 45.5f), RoundBox({100, 66}, {60, 5.5f}, 0, -0.04f));
        f.Add(Capsule({138, 66}, {158, 52}, 4), Flat(Hex(0xF4F4F4)), Hex(0xB0B0C0));
        f.Add(Capsule({140, 68}, {160, 76}, 3.5f), Flat(Hex(0xF4F4F4)), Hex(0xB0B0C0));
        f.Add(
            band,
            [](V2 p, float) { return Mix(Hex(0xFFFFFF), Hex(0xDADCE8), Clamp01((p.y - 60) / 12)); },
            Hex(0xB0B0C0), 1.0f);
        f.Add(Intersect(band, Circle({100, 66}, 5)), Flat(Hex(0xD8402E)), {}, 0, false);
        return;
    }
    Shape cap = Subtract(Circle(c, 44), Below([](float x) { return Fringe(x, 86, 16, 17, 91); },
                                              {40, 40, 160, 130}));
    // Side locks framing the face.
    Shape left = Polygon({{60, 78}, {72, 80}, {70, 128}, {62, 140}, {56, 120}});
    Shape right = Polygon({{140, 78}, {128, 80}, {130, 128}, {138, 140}, {144, 120}});
    // One shape instead of three, so the ink border follows the joined outline.
    f.Add(Union(cap, Union(left, right)), HairShade(look), ink);
    if (look.outfit == Outfit::Yukata) {
        // A hair ornament: a red flower with a dangling bead.
        const V2 k{134, 52};
        f.Add(Capsule({k.x, k.y}, {k.x + 4, k.y + 26}, 0.8f), Flat(Hex(0xE8C068)), {}, 0, false);
        f.Add(Circle({k.x + 4, k.y + 28}, 2.5f), Flat(Hex(0xF06A78)), Hex(0xA03040), 0.8f);
        for (int i = 0; i < 5; ++i) {
            // Starts at -pi / 2 so that the first petal points up. Neighbouring centres are about
            // 8.2 apart, less than two radii of 5.5, so the petals overlap, and the yellow centre
            // added last covers the middle.
            float a = i * 2 * kPi / 5 - kPi / 2;
            f.Add(Circle({k.x + 7 * std::cos(a), k.y + 7 * std::sin(a)}, 5.5f), Flat(Hex(0xE8505E)),
                  Hex(0xA8303C), 1.0f);
        }
        f.Add(Circle(k, 3.5f), Flat(Hex(0xFFE08A)), Hex(0xC09040), 0.8f);
    } else {
        // A scrunchie where the ponytail is tied.
        f.Add(Ellipse({139, 70}, 7, 9, -0.5f), Flat(Hex(0xE8606A)), Hex(0xA03A44), 1.4f);
    }
}

// Parts go from back to front: sleeves, body, collar, sash, then forearms and hands, which
// therefore lie over the robe. Details on the body pass contour = false and add nothing to the
// outer outline.
void AddYukata(Figure& f, const Look& look) {
    const Rgb ink = Hex(0x1C2448);
    Shape body =
        Union(Polygon({{56, 166}, {144, 166}, {150, 250}, {146, 440}, {54, 440}, {50, 250}}),
              RoundBox({100, 180}, {47, 18}, 15));
    Shape lsleeve = RoundBox({50, 246}, {24, 66}, 16, 0.06f);
    Shape rsleeve = RoundBox({150, 246}, {24, 66}, 16, -0.06f);
    f.Add(lsleeve, YukataCloth(), ink, 1.2f);
    f.Add(rsleeve, YukataCloth(), ink, 1.2f);
    f.Add(body, YukataCloth(), ink, 1.2f);
    // Under-collar, then the two collar bands, the right side over the left.
    f.Add(Polygon({{84, 150}, {116, 150}, {100, 190}}), Flat(Hex(0xF6F2EA)), Hex(0xC8C0B4), 1.0f,
          false);
    f.Add(Capsule({83, 150}, {101, 194}, 4.5f), Flat(Hex(0x222B56)), ink, 1.0f, false);
    f.Add(Capsule({118, 150}, {90, 234}, 5), Flat(Hex(0x222B56)), ink, 1.0f, false);
    // Sash and its cord.
    f.Add(
        RoundBox({100, 252}, {50, 19}, 3),
        [](V2 p, float) {
            Rgb k = Mix(Hex(0xF4BE58), Hex(0xDC9A3A), Clamp01((p.y - 234) / 38));
            // A darker line every 9 pixels, the first at y = 238.5, the middle of the first step.
            float stripe = std::fabs(std::fmod(p.y - 234, 9.0f) - 4.5f);
            return stripe < 0.8f ? k * 0.85f : k;
        },
        Hex(0x9C6420), 1.2f, false);
    f.Add(Capsule({52, 253}, {148, 253}, 2), Flat(Hex(0xD8404E)), Hex(0x8C2030), 0.8f, false);
    f.Add(Circle({112, 253}, 4), Flat(Hex(0xE86070)), Hex(0x8C2030), 1.0f, false);
    // Forearms in their sleeves, hands joined in front.
    f.Add(Capsule({62, 268}, {92, 290}, 11), YukataCloth(), ink, 1.2f);
    f.Add(Capsule({138, 268}, {108, 290}, 11), YukataCloth(), ink, 1.2f);
    f.Add(Ellipse({95, 294}, 8, 7, 0.4f), Flat(look.skin), look.skin * 0.72f, 1.0f);
    f.Add(Ellipse({105, 295}, 8, 7, -0.4f), Flat(look.skin), look.skin * 0.72f, 1.0f);
}

// Bare arms and skirt come first because the shirt has to cover their ends: sleeves overlap the
// shoulders, and the body reaches y = 270 over a skirt that starts at 262.
void AddSummer(Figure& f, const Look& look) {
    const Rgb shirt = Hex(0xFBEFC0), shirtInk = Hex(0xB89E5A);
    const Rgb skirt = Hex(0x74A6D8), skirtInk = Hex(0x3E6A9C);
    Rgb skinInk = look.skin * 0.72f;
    // Arms hang at the sides.
    f.Add(Capsule({54, 200}, {46, 298}, 8), Lit(look.skin, 200, 300), skinInk, 1.0f);
    f.Add(Capsule({146, 200}, {154, 298}, 8), Lit(look.skin, 200, 300), skinInk, 1.0f);
    f.Add(Ellipse({45, 304}, 8, 10), Flat(look.skin), skinInk, 1.0f);
    f.Add(Ellipse({155, 304}, 8, 10), Flat(look.skin), skinInk, 1.0f);
    Shape skirtShape = Polygon({{64, 262}, {136, 262}, {160, 440}, {40, 440}});
    f.Add(
        skirtShape,
        [=](V2 p, float) {
            // A triangle wave 16 pixels wide: x = 104 gives 1 and the lightest tone, x = 112 gives
            // 0 and the darkest. The added 300 keeps fmod's dividend positive.
            float pleat = std::fabs(std::fmod(p.x - 100 + 300, 16.0f) - 8) / 8;
            return Mix(skirt * 0.86f, skirt * 1.05f, pleat);
        },
        skirtInk, 1.2f);
    Shape body = Union(Polygon({{58, 168}, {142, 168}, {138, 270}, {62, 270}}),
                       RoundBox({100, 182}, {46, 18}, 15));
    Shape sleeves =
        Union(RoundBox({52, 196}, {15, 22}, 9, 0.35f), RoundBox({148, 196}, {15, 22}, 9, -0.35f));
    f.Add(sleeves, Lit(shirt, 170, 220), shirtInk, 1.2f);
    f.Add(body, Lit(shirt, 160, 270), shirtInk, 1.2f);
    // Round neckline, a small print, and the strap of a shoulder bag.
    f.Add(Intersect(Ellipse({100, 158}, 18, 16),
                    Below([](float) { return 150.0f; }, {80, 148, 120, 176})),
          Flat(look.skin), skinInk, 1.0f, false);
    // The trim is the gap between two ellipses, 2.5 pixels wide, cut off above y = 152 so that it
    // stays open at the neck.
    f.Add(Intersect(Subtract(Ellipse({100, 158}, 19.5f, 17.5f), Ellipse({100, 158}, 17, 15)),
                    Below([](float) { return 152.0f; }, {78, 148, 122, 178})),
          Flat(Hex(0xEAC878)), {}, 0, false);
    f.Add(Circle({100, 214}, 12), Flat(Hex(0xFF9E6E)), Hex(0xD06A40), 1.0f, false);
    for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        f.Add(Capsule({100 + 15 * std::cos(a), 214 + 15 * std::sin(a)},
                      {100 + 19 * std::cos(a), 214 + 19 * std::sin(a)}, 1.3f),
              Flat(Hex(0xFF9E6E)), {}, 0, false);
    }
    f.Add(Capsule({128, 166}, {70, 268}, 3), Flat(Hex(0x9C6A42)), Hex(0x5C3A22), 1.0f, false);
    // Added after the strap, so the bag hides the strap's lower end at (70, 268).
    f.Add(RoundBox({66, 280}, {16, 13}, 4, 0.1f), Flat(Hex(0xB07A4C)), Hex(0x6C4428), 1.2f);
}

// The trouser outline is concave, with a notch at (100, 330) parting the legs, which Polygon can
// handle. The notch lies at the coat's hem, so the legs separate right below the coat.
void AddHappi(Figure& f, const Look& look) {
    const Rgb ink = Hex(0x1E3466);
    Rgb skinInk = look.skin * 0.7f;
    // Trousers, then the coat.
    f.Add(
        Polygon({{64, 262}, {136, 262}, {142, 440}, {104, 440}, {100, 330}, {96, 440}, {58, 440}}),
        Lit(Hex(0x3A3C5C), 262, 440), Hex(0x1E2034), 1.2f);
    // The right arm rests on the hip, the left is raised in greeting.
    f.Add(Capsule({160, 226}, {140, 262}, 8), Lit(look.skin, 220, 270), skinInk, 1.0f);
    f.Add(Circle({138, 264}, 9), Flat(look.skin), skinInk, 1.0f);
    f.Add(Capsule({40, 204}, {30, 138}, 8), Lit(look.skin, 130, 210), skinInk, 1.0f);
    f.Add(Ellipse({30, 128}, 10, 11), Flat(look.skin), skinInk, 1.0f);
    f.Add(Capsule({24, 118}, {22, 108}, 3.4f), Flat(look.skin), skinInk, 1.0f);
    Shape coat = Union(Polygon({{52, 168}, {148, 168}, {152, 330}, {48, 330}}),
                       RoundBox({100, 182}, {50, 18}, 15));
    f.Add(RoundBox({154, 206}, {18, 22}, 8, -0.6f), HappiCloth(), ink, 1.2f);
    f.Add(RoundBox({44, 196}, {18, 22}, 8, 0.35f), HappiCloth(), ink, 1.2f);
    // Covers the inner edges of the sleeves and lies under the undershirt, collar and sash that
    // follow.
    f.Add(coat, HappiCloth(), ink, 1.2f);
    // Undershirt in the opening, the collar bands down the front, and the sash.
    f.Add(Polygon({{86, 150}, {114, 150}, {108, 330}, {92, 330}}), Flat(Hex(0xF4F4F0)),
          Hex(0xC0C0C8), 1.0f, false);
    f.Add(Capsule({84, 152}, {90, 330}, 6), Flat(Hex(0xF2F0EA)), Hex(0xA0A4B8), 1.0f, false);
    f.Add(Capsule({116, 152}, {110, 330}, 6), Flat(Hex(0xF2F0EA)), Hex(0xA0A4B8), 1.0f, false);
    f.Add(RoundBox({100, 266}, {52, 9}, 3), Lit(Hex(0xD8443A), 257, 275), Hex(0x8C2420), 1.2f,
          false);
    f.Add(Ellipse({74, 272}, 7, 11, 0.3f), Flat(Hex(0xD8443A)), Hex(0x8C2420), 1.0f, false);
}

Canvas Draw(const Look& look) {
    Canvas c(kW, kH);
    Figure f;
    AddBackHair(f, look);
    // Neck under the head.
    f.Add(
        RoundBox({100, 142}, {10, 16}, 4),
        [&](V2 p, float) {
            // look is captured by reference, which holds only because f.Draw runs before this
            // function returns.
            return Mix(look.skin * 0.82f, look.skin * 0.95f, Clamp01((p.y - 130) / 25));
        },
        look.skin * 0.7f, 1.0f);
    switch (look.outfit) {
        case Outfit::Yukata:
            AddYukata(f, look);
            break;
        case Outfit::Summer:
            AddSummer(f, look);
            break;
        case Outfit::Happi:
            AddHappi(f, look);
            break;
    }
    // The head covers the top of the neck, the front hair then falls over the forehead, and the
    // brows come after the hair or the fringe would hide them.
    AddFace(f, look);
    AddFrontHair(f, look);
    AddBrows(f, look);
    // Nothing reaches the canvas before this call.
    f.Draw(c);
    return c;
}

}  // namespace

Canvas DrawFigure(int n) {
    const Rgb chinatsuHair = Hex(0x6E4234), chinatsuShine = Hex(0xB98268);
    const Rgb skin = Hex(0xFFE4D2);
    switch (n) {
        case 1:
            return Draw(
                {chinatsuHair, chinatsuShine, skin, Hex(0x8A5A3C), Face::Smile, Outfit::Yukata});
        case 2:
            return Draw({chinatsuHair, chinatsuShine, skin, Hex(0x8A5A3C), Face::Surprised,
                         Outfit::Yukata});
        case 3:
            return Draw({chinatsuHair, chinatsuShine, skin, Hex(0x8A5A3C), Face::Thoughtful,
                         Outfit::Yukata});
        case 4:
            return Draw(
                {chinatsuHair, chinatsuShine, skin, Hex(0x8A5A3C), Face::Smile, Outfit::Summer});
        case 5:
            return Draw({Hex(0x3C3038), Hex(0x786878), Hex(0xF6D2B4), Hex(0x4A3A34), Face::Grin,
                         Outfit::Happi});
        // Picture 6, and also what a number outside 1 to 6 gets.
        default:
            return Draw(
                {chinatsuHair, chinatsuShine, skin, Hex(0x8A5A3C), Face::Tears, Outfit::Summer});
    }
}

}  // namespace art
