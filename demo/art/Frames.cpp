// The window frames and the small mascot: frames are borders on black, so that the dimmed box
// behind them shows through; the mascot sheet is one column of 36 x 36 cells.
#include <cmath>

#include "demo/art/DemoArt.h"

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// The inner box shrinks by width on each side and its corner radius shrinks by the same amount, so
// the band stays equally thick round the corners: radius 8 and width 3.5 leave an inner radius of
// 4.5. The floor of 1 covers bands wider than the radius.
Shape Ring(V2 c, V2 half, float radius, float width) {
    return Subtract(RoundBox(c, half, radius),
                    RoundBox(c, {half.x - width, half.y - width}, std::max(1.0f, radius - width)));
}

// A small five-petal morning glory.
void Flower(Canvas& c, V2 p, float r, Rgb petal) {
    // The parameters are captured by value because the Shape carries this function with it beyond
    // the expression that builds it.
    Shape s{[=](V2 q) {
                V2 d = q - p;
                float a = std::atan2(d.y, d.x);
                // The value is negative inside the flower. The edge swings five times a turn
                // between 0.72 r and r, so for r = 7 the petals reach 7 and the notches 5.04.
                return Len(d) - r * (0.86f + 0.14f * std::cos(5 * a));
            },
            {int(p.x - r) - 2, int(p.y - r) - 2, int(p.x + r) + 3, int(p.y + r) + 3}};
    // The grown outline goes down first; the petals then cover all of it but the rim.
    c.Paint(Grow(s, 1.2f), Hex(0x5A4050));
    c.Paint(s, [=](V2 q, float) { return Mix(Hex(0xFFF8E8), petal, Clamp01(Len(q - p) / r)); });
    c.Paint(Circle(p, r * 0.28f), Hex(0xFFE890));
}

// Later paints cover earlier ones, so the order matters. With width 3.5 the dark ring runs 0 to
// 4.5 pixels in from the edge and the cream 1 to 4, leaving dark on both sides. Nothing is painted
// further in than the rings, which keeps the middle black.
void Frame(Canvas& c, float radius, float width, float innerInset) {
    const float w = float(c.Width()), h = float(c.Height());
    const V2 mid{w / 2, h / 2};
    // A dark rim outside a soft cream band, and a fine gold line just inside.
    c.Paint(Ring(mid, {w / 2, h / 2}, radius, width + 1), Hex(0x4A3A48));
    c.Paint(Ring(mid, {w / 2 - 1, h / 2 - 1}, radius - 1, width - 0.5f),
            [h](V2 p, float) { return Mix(Hex(0xFFF6E6), Hex(0xF0C8B4), Clamp01(p.y / h)); });
    // An inset of 0 means no gold line, as the choice window asks.
    if (innerInset > 0)
        c.Paint(Ring(mid, {w / 2 - innerInset, h / 2 - innerInset},
                     std::max(2.0f, radius - innerInset), 1.0f),
                Hex(0xE6BE82), 0.9f);
}

// ---------------------------------------------------------------------------------------------
// The mascot: a round little cat.

struct Pose {
    // In pixels, with y growing downwards: a negative y lifts the figure.
    V2 offset;         // of the whole figure
    float squash = 0;  // > 0 flattens, < 0 stretches
    enum Eyes { Open, Closed, Sleeping, Wide, Happy } eyes = Open;
    bool mouthOpen = false;
    // Any negative value leaves the paw undrawn.
    float paw = -1;  // raised paw angle (0 = sideways, 1 = straight up), -1 = resting
    float tail = 0;  // -1 .. 1
    int step = 0;    // walking: -1, 0, 1
};

const Rgb kFur = Hex(0xFFF3E2), kFurShade = Hex(0xF1D9C4), kInk = Hex(0x5A3C42),
          kPink = Hex(0xFF9AA8);

// `top` is the y of the cell's upper edge. Everything is placed relative to it and painted back to
// front, so moving a paint call changes what hides what.
void Mascot(Canvas& c, float top, const Pose& pose) {
    const V2 o{18 + pose.offset.x, top + 22 + pose.offset.y};
    const float rx = 12.5f * (1 + pose.squash * 0.12f), ry = 10.5f * (1 - pose.squash * 0.14f);
    // The centre moves by what the height loses or gains, so the lower edge stays at o.y + 10.5.
    // At squash 1, ry is 9.03 and the centre drops by 1.47: the cat flattens onto the ground
    // instead of shrinking in the air.
    const V2 body{o.x, o.y + (10.5f - ry)};
    // Clips to exactly this 36 x 36 cell, since neighbouring frames share the canvas. At the top
    // of the bounce the ear tips come to about 0.5 below the cell's edge, and their 1.1 outline
    // would spill into the frame above.
    auto cell = [&](Shape s) { return Intersect(s, RoundBox({18, top + 18}, {18, 18}, 0)); };

    // Tail, feet, ears, then the body over them.
    float ta = pose.tail * 0.6f;
    // The tail starts 2 pixels inside the body's right edge, so the body painted later hides the
    // joint.
    V2 t0{body.x + rx - 2, body.y + 4};
    // Negative angles point up. A tail of 1 turns this part to -0.3 radians, nearly level; -1
    // turns it to -1.5, nearly upright.
    V2 t1 = t0 + V2{6 * std::cos(-0.9f + ta), 6 * std::sin(-0.9f + ta)};
    V2 t2 = t1 + V2{3 * std::cos(-1.8f + ta), 3 * std::sin(-1.8f + ta)};
    Shape tail = Curve(t0, t1, t2, 1.8f);
    // Both feet shift sideways with the step, but only one lifts: the left one at step 1, the
    // right one at step -1. At 0 both are down.
    Shape feet = Union(
        Ellipse({body.x - 5 + pose.step * 1.5f, body.y + ry - 0.5f - std::max(0, pose.step) * 1.5f},
                3.2f, 2.2f),
        Ellipse(
            {body.x + 5 + pose.step * 1.5f, body.y + ry - 0.5f - std::max(0, -pose.step) * 1.5f},
            3.2f, 2.2f));
    Shape earL = Polygon({{body.x - rx + 2, body.y - ry + 6},
                          {body.x - rx + 3, body.y - ry - 3.5f},
                          {body.x - 3, body.y - ry + 2}});
    Shape earR = Polygon({{body.x + rx - 2, body.y - ry + 6},
                          {body.x + rx - 3, body.y - ry - 3.5f},
                          {body.x + 3, body.y - ry + 2}});
    Shape round = Ellipse(body, rx, ry);
    Shape all = Union(Union(tail, feet), Union(Union(earL, earR), round));
    // Growing the union rather than each part gives one outline round the whole silhouette, with
    // no ink where the parts meet.
    c.Paint(cell(Grow(all, 1.1f)), kInk);
    c.Paint(cell(tail), kFurShade);
    c.Paint(cell(feet), kFurShade);
    c.Paint(cell(Union(earL, earR)), kFur);
    c.Paint(cell(Polygon({{body.x - rx + 3.5f, body.y - ry + 4},
                          {body.x - rx + 3.6f, body.y - ry - 0.5f},
                          {body.x - 5, body.y - ry + 2.6f}})),
            kPink, 0.8f);
    c.Paint(cell(Polygon({{body.x + rx - 3.5f, body.y - ry + 4},
                          {body.x + rx - 3.6f, body.y - ry - 0.5f},
                          {body.x + 5, body.y - ry + 2.6f}})),
            kPink, 0.8f);
    // The shade starts 2 pixels above the centre and is full at the lower edge, whatever the
    // squash.
    c.Paint(cell(round), [&](V2 p, float) {
        return Mix(kFur, kFurShade, Clamp01((p.y - body.y + 2) / (ry + 2)));
    });
    // A patch of colour on the head.
    c.Paint(cell(Intersect(round, Circle({body.x - 6, body.y - ry + 1}, 5))), Hex(0xF2B07A));

    // Face.
    const float ey = body.y - 1, ex = 4.6f;
    // Runs for -1 and 1 only, the left and right side. The features move with the body's centre
    // but keep their size when it is squashed.
    for (int side = -1; side <= 1; side += 2) {
        V2 e{body.x + side * ex, ey};
        switch (pose.eyes) {
            case Pose::Open:
                c.Paint(cell(Ellipse(e, 1.3f, 1.8f)), kInk);
                c.Paint(cell(Circle({e.x - 0.4f, e.y - 0.7f}, 0.5f)), Hex(0xFFFFFF));
                break;
            case Pose::Closed:
                c.Paint(cell(Capsule({e.x - 1.6f, e.y + 0.3f}, {e.x + 1.6f, e.y + 0.3f}, 0.55f)),
                        kInk);
                break;
            case Pose::Sleeping:
                c.Paint(cell(Curve({e.x - 1.8f, e.y}, {e.x, e.y + 1.8f}, {e.x + 1.8f, e.y}, 0.55f)),
                        kInk);
                break;
            case Pose::Wide:
                c.Paint(cell(Circle(e, 2.3f)), Hex(0xFFFFFF));
                // This ring overlaps the rim of the white disc, leaving white out to 1.8 round the
                // pupil.
                c.Paint(cell(Subtract(Circle(e, 2.5f), Circle(e, 1.8f))), kInk);
                c.Paint(cell(Circle(e, 0.9f)), kInk);
                break;
            case Pose::Happy:
                // The middle point lies above the ends, arching the eye upwards; the sleeping eye
                // sags the other way.
                c.Paint(cell(Curve({e.x - 1.8f, e.y + 0.8f}, {e.x, e.y - 1.6f},
                                   {e.x + 1.8f, e.y + 0.8f}, 0.55f)),
                        kInk);
                break;
        }
        c.Paint(cell(Ellipse({body.x + side * 7.5f, ey + 3}, 2.0f, 1.1f)), kPink, 0.7f);
    }
    if (pose.mouthOpen) {
        c.Paint(cell(Intersect(
                    Ellipse({body.x, ey + 3.4f}, 2.2f, 2.2f),
                    Below([&](float) { return ey + 2.6f; }, {0, int(top), 36, int(top) + 36}))),
                Hex(0xD8606E));
    } else {
        c.Paint(cell(Curve({body.x - 2, ey + 2.4f}, {body.x - 1, ey + 3.6f}, {body.x, ey + 2.4f},
                           0.45f)),
                kInk);
        c.Paint(cell(Curve({body.x, ey + 2.4f}, {body.x + 1, ey + 3.6f}, {body.x + 2, ey + 2.4f},
                           0.45f)),
                kInk);
    }
    if (pose.paw >= 0) {
        // 0 gives 18 degrees above level and 1 gives 90, straight up; 0.6 gives about 61.
        float a = -kPi * (0.1f + 0.4f * pose.paw);
        V2 base{body.x + rx - 3, body.y + 1};
        V2 tip = base + V2{7 * std::cos(a), 7 * std::sin(a)};
        // Painted after the body and face with its own outline, so that the paw stands out where
        // it crosses the fur.
        c.Paint(cell(Grow(Capsule(base, tip, 2.3f), 1.0f)), kInk);
        c.Paint(cell(Capsule(base, tip, 2.3f)), kFur);
    }
}

// `p` is relative to the cell, as in Exclaim; `size` is both width and height. The stroke runs
// along the top, down the diagonal and along the bottom.
void Zzz(Canvas& c, float top, V2 p, float size, float alpha) {
    const Rgb blue = Hex(0x9CC4FF);
    auto cell = [&](Shape s) { return Intersect(s, RoundBox({18, top + 18}, {18, 18}, 0)); };
    V2 a{p.x, top + p.y}, b{p.x + size, top + p.y}, d{p.x, top + p.y + size},
        e{p.x + size, top + p.y + size};
    c.Paint(cell(Stroke({a, b, d, e}, 0.6f)), blue, alpha);
}

void Exclaim(Canvas& c, float top, V2 p, float alpha) {
    const Rgb red = Hex(0xFF7A6A);
    auto cell = [&](Shape s) { return Intersect(s, RoundBox({18, top + 18}, {18, 18}, 0)); };
    c.Paint(cell(Capsule({p.x, top + p.y}, {p.x + 0.5f, top + p.y + 5}, 1.1f)), red, alpha);
    c.Paint(cell(Circle({p.x + 0.6f, top + p.y + 8}, 1.2f)), red, alpha);
}

}  // namespace

Canvas DrawTextWindow() {
    Canvas c(544, 96);
    Frame(c, 8, 3.5f, 4.0f);
    Flower(c, {526, 80}, 7, Hex(0x8FA8F0));
    Flower(c, {512, 86}, 4.5f, Hex(0xF0A0C0));
    return c;
}

Canvas DrawChoiceWindow() {
    Canvas c(448, 32);
    Frame(c, 8, 2.5f, 0);
    Flower(c, {436, 16}, 5, Hex(0xF0A0C0));
    return c;
}

Canvas DrawChibiSheet() {
    // The cell count must match the groups below: 3 + 5 + 5 + 3 + 5 + 4 + 4 = 29. Adding a frame
    // means raising it and moving the start index of each later group.
    Canvas c(36, 29 * 36);
    auto at = [](int cell) { return float(cell * 36); };
    // 0-2: idling, with a blink.
    for (int i = 0; i < 3; ++i) {
        Pose p;
        p.eyes = i == 2 ? Pose::Closed : Pose::Open;
        p.tail = i == 1 ? 1.0f : -0.2f;
        Mascot(c, at(i), p);
    }
    // 3-7: waving a paw.
    const float wave[] = {0.2f, 0.6f, 1.0f, 0.6f, 0.2f};
    for (int i = 0; i < 5; ++i) {
        Pose p;
        p.paw = wave[i];
        p.tail = 0.5f;
        Mascot(c, at(3 + i), p);
    }
    // 8-12: bouncing, squashed on landing.
    const float lift[] = {0, -3.5f, -6, -3.5f, 0};
    const float squash[] = {1.0f, -0.3f, -0.5f, -0.3f, 0.6f};
    for (int i = 0; i < 5; ++i) {
        Pose p;
        p.offset = {0, lift[i]};
        p.squash = squash[i];
        p.eyes = i == 2 ? Pose::Happy : Pose::Open;
        Mascot(c, at(8 + i), p);
    }
    // 13-15: walking.
    const int steps[] = {-1, 0, 1};
    for (int i = 0; i < 3; ++i) {
        Pose p;
        p.step = steps[i];
        // The middle frame, with both feet level, rides one pixel higher, giving the walk its bob.
        p.offset = {0, i == 1 ? -1.0f : 0.0f};
        p.tail = float(steps[i]) * 0.7f;
        Mascot(c, at(13 + i), p);
    }
    // 16-20: asleep, with rising z's.
    for (int i = 0; i < 5; ++i) {
        Pose p;
        p.eyes = Pose::Sleeping;
        // Breathing: five frames span one full sine period, so the frame after the last would
        // equal the first and the loop has no jump. The squash stays between about 0.16 and 0.64.
        p.squash = 0.4f + 0.25f * std::sin(i * 2 * kPi / 5);
        // Shifting the cat left and down clears room for the z's at the upper right.
        p.offset = {-3, 2};
        Mascot(c, at(16 + i), p);
        float rise = float(i) / 5;
        Zzz(c, at(16 + i), {24 + rise * 3, 11 - rise * 8}, 3 + rise * 2, 1 - rise * 0.4f);
        // The second z fades in from below. At a rise of 1 it would be at (24, 11) and fully
        // opaque, just where the first z starts, so the loop hands one over to the other.
        Zzz(c, at(16 + i), {22 + rise * 2, 17 - rise * 6}, 2.2f, rise);
    }
    // 21-24: surprised.
    const float jump[] = {0, -4, -2.5f, 0};
    for (int i = 0; i < 4; ++i) {
        Pose p;
        p.eyes = Pose::Wide;
        p.mouthOpen = true;
        p.offset = {-2, jump[i]};
        p.squash = i == 1 ? -0.5f : 0.0f;
        Mascot(c, at(21 + i), p);
        // The mark follows the jump at 0.4 of its height: at -4 it moves only from 3.5 to 1.9,
        // which keeps it inside the cell.
        Exclaim(c, at(21 + i), {30, 3.5f + jump[i] * 0.4f}, 1);
    }
    // 25-28: laughing and shaking.
    const float shake[] = {-1, 1, -1, 1};
    for (int i = 0; i < 4; ++i) {
        Pose p;
        p.eyes = Pose::Happy;
        p.mouthOpen = true;
        // Even and odd frames form two poses shown twice: left with the paw down, then right, one
        // pixel up, with the paw raised.
        p.offset = {shake[i], i % 2 ? -1.0f : 0.0f};
        p.tail = shake[i];
        p.paw = i % 2 ? 0.3f : -1;
        Mascot(c, at(25 + i), p);
    }
    return c;
}

}  // namespace art
