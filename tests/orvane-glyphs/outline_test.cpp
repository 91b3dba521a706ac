// The outline collector: which events add points, how contours are closed, the em scaling, and how
// cubics are split into quadratics that stay within the tolerance of the true curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orvane-glyphs/src/lib/outline.h"

namespace orvane::glyphs {
namespace {

// One outline event in font units, as a font's outline walk delivers it.
struct Event {
    enum Kind { Move, Line, Quad, Cubic, Close } kind;
    std::vector<float> v;
};

std::vector<Contour> collect(float units_per_em, const std::vector<Event>& events) {
    OutlineCollector collector(units_per_em);
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Move: collector.move_to(e.v[0], e.v[1]); break;
        case Event::Line: collector.line_to(e.v[0], e.v[1]); break;
        case Event::Quad: collector.quad_to(e.v[0], e.v[1], e.v[2], e.v[3]); break;
        case Event::Cubic: collector.curve_to(e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]); break;
        case Event::Close: collector.close(); break;
        }
    }
    return collector.finish();
}

std::string describe(const std::vector<Contour>& contours) {
    std::string out;
    for (const Contour& c : contours) {
        out += "[";
        for (const Point& p : c) out += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
        out += " ]";
    }
    return out;
}

TEST(OutlineCollector, EventsBecomeClosedContoursInEm) {
    using E = Event;
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<Contour> expected;
    };
    // Font units of a 1024-unit em (exact in floats): 1024 is 1 em, 512 half of one.
    const std::vector<Case> cases = {
        {"closed square, a line is its end twice",
         {{E::Move, {0, 0}}, {E::Line, {1024, 0}}, {E::Line, {1024, 1024}}, {E::Line, {0, 1024}}, {E::Close, {}}},
         {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}}}},
        {"close at the start adds nothing",
         {{E::Move, {0, 0}}, {E::Line, {1024, 0}}, {E::Line, {512, 1024}}, {E::Line, {0, 0}}, {E::Close, {}}},
         {{{0, 0}, {1, 0}, {1, 0}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {0, 0}}}},
        {"zero-length line skipped",
         {{E::Move, {0, 0}}, {E::Line, {0, 0}}, {E::Line, {1024, 0}}, {E::Line, {1024, 0}}, {E::Line, {0, 1024}}},
         {{{0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 0}}}},
        {"quad with control and end on the pen skipped",
         {{E::Move, {0, 0}}, {E::Quad, {0, 0, 0, 0}}, {E::Quad, {512, 1024, 1024, 0}}},
         {{{0, 0}, {0.5f, 1}, {1, 0}, {0, 0}, {0, 0}}}},
        {"quad with only its control on the pen kept",
         {{E::Move, {0, 0}}, {E::Quad, {0, 0, 1024, 0}}},
         {{{0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}}}},
        {"quad returning to the pen kept: its control is elsewhere",
         {{E::Move, {0, 0}}, {E::Line, {1024, 0}}, {E::Quad, {1024, 1024, 1024, 0}}},
         {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 0}}}},
        {"open contour closed by the next move",
         {{E::Move, {0, 0}}, {E::Line, {1024, 0}}, {E::Line, {0, 1024}}, {E::Move, {2048, 0}}, {E::Line, {3072, 0}},
          {E::Line, {3072, 1024}}, {E::Close, {}}},
         {{{0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 0}},
          {{2, 0}, {3, 0}, {3, 0}, {3, 1}, {3, 1}, {2, 0}, {2, 0}}}},
        {"lone moves kept as one-point contours",
         {{E::Move, {256, 256}}, {E::Move, {512, 512}}},
         {{{0.25f, 0.25f}}, {{0.5f, 0.5f}}}},
        {"a segment before any move starts at the origin",
         {{E::Line, {1024, 0}}, {E::Line, {1024, 1024}}},
         {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 0}, {0, 0}}}},
        {"segments after a close continue the contour and close it again",
         {{E::Move, {0, 0}}, {E::Line, {1024, 0}}, {E::Close, {}}, {E::Line, {0, 1024}}},
         {{{0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 0}}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Contour> got = collect(1024, c.events);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << describe(got);
    }
}

TEST(OutlineCollector, FinishEmptiesTheCollectorAndResetsThePen) {
    OutlineCollector collector(2048);
    collector.move_to(1024, 1024);
    collector.line_to(2048, 1024);
    EXPECT_EQ(collector.finish().size(), 1u);
    EXPECT_TRUE(collector.finish().empty());
    // A line right after finish starts from the origin, not from where the last glyph ended.
    collector.line_to(2048, 0);
    EXPECT_EQ(collector.finish(), (std::vector<Contour>{{{0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}}}));
}

TEST(OutlineCollector, UnusableUnitsPerEmCollapseToTheOrigin) {
    for (const float upem : {0.0f, -1000.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()}) {
        const std::vector<Contour> got =
            collect(upem, {{Event::Move, {0, 0}}, {Event::Line, {1000, 0}}, {Event::Line, {0, 1000}}});
        // Every point lands on the origin, so the lines are skipped and no curve is left.
        EXPECT_EQ(got, (std::vector<Contour>{{{0, 0}}})) << upem << ": got " << describe(got);
    }
}

// ---- cubics ---------------------------------------------------------------------------------------

Point cubic_at(Point p0, Point p1, Point p2, Point p3, double t) {
    const double s = 1 - t;
    const auto f = [&](float a, float b, float c, float d) {
        return static_cast<float>(s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * c + t * t * t * d);
    };
    return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

TEST(OutlineCollector, CubicPieceCount) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Point p0, p1, p2, p3;
        int pieces;
    };
    // n = ceil(cbrt(|p3 - 3 p2 + 3 p1 - p0| * sqrt(3) / 36 * 4096)), 1 to 16.
    const Case cases[] = {
        {{0, 0}, {1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3}, {1, 1}, 1},  // evenly spaced on the chord
        {{0, 0}, {0, 1}, {1, 1}, {1, 0}, 8},                              // third difference 2 em
        {{0, 0}, {0, 0.125f}, {0.125f, 0.125f}, {0.125f, 0}, 4},          // the same, an eighth of the size
        {{0, 0}, {0, 10}, {10, 10}, {10, 0}, 16},                         // clamped
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}, 1},
        {{0, 0}, {nan, 0}, {1, 1}, {1, 0}, 1},
        {{0, 0}, {inf, 0}, {1, 1}, {1, 0}, 16},
        {{0, 0}, {3e38f, -3e38f}, {-3e38f, 3e38f}, {1, 0}, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cubic_pieces(c.p0, c.p1, c.p2, c.p3), c.pieces)
            << "(" << c.p1.x << ", " << c.p1.y << ") (" << c.p2.x << ", " << c.p2.y << ")";
    }
}

TEST(OutlineCollector, CubicOfAQuadraticIsThatQuadratic) {
    // A quadratic raised to a cubic has no third difference: one piece, with the quadratic's control.
    OutlineCollector collector(1);
    collector.move_to(0, 0);
    collector.curve_to(0.5f * 2 / 3, 1.0f * 2 / 3, 1 + (0.5f - 1) * 2 / 3, 1.0f * 2 / 3, 1, 0);
    const std::vector<Contour> got = collector.finish();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 5u) << describe(got);  // the curve and the closing line
    EXPECT_NEAR(got[0][1].x, 0.5f, 1e-6);
    EXPECT_NEAR(got[0][1].y, 1.0f, 1e-6);
    EXPECT_EQ(got[0][2], (Point{1, 0}));
}

TEST(OutlineCollector, CubicWithEveryPointOnThePenAddsNothing) {
    const std::vector<Contour> got =
        collect(1024, {{Event::Move, {512, 512}}, {Event::Cubic, {512, 512, 512, 512, 512, 512}}});
    EXPECT_EQ(got, (std::vector<Contour>{{{0.5f, 0.5f}}}));
}

TEST(OutlineCollector, CubicPiecesStayWithinToleranceAndEndOnTheLastPoint) {
    struct Case {
        const char* name;
        Point p1, p2, p3;  // from the pen at (0.1, 0.2) em
    };
    const Case cases[] = {
        {"arch", {0.1f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.2f}},
        {"s-curve", {0.9f, 0.2f}, {0.1f, 0.9f}, {0.9f, 0.9f}},
        {"cusp", {0.9f, 0.9f}, {0.1f, 0.9f}, {0.9f, 0.2f}},
        {"gentle", {0.3f, 0.25f}, {0.5f, 0.25f}, {0.7f, 0.2f}},
        {"bowl", {0.1f, 0.75f}, {0.65f, 0.75f}, {0.65f, 0.2f}},
    };
    const Point p0{0.1f, 0.2f};
    for (const Case& c : cases) {
        const int n = cubic_pieces(p0, c.p1, c.p2, c.p3);
        ASSERT_LT(n, 16) << c.name << ": a clamped count cannot promise the tolerance";
        OutlineCollector collector(2048);
        collector.move_to(p0.x * 2048, p0.y * 2048);
        collector.curve_to(c.p1.x * 2048, c.p1.y * 2048, c.p2.x * 2048, c.p2.y * 2048, c.p3.x * 2048, c.p3.y * 2048);
        const Contour contour = collector.finish().at(0);
        // Start, two points per piece, then the closing line's two.
        ASSERT_EQ(contour.size(), static_cast<size_t>(1 + 2 * n + 2)) << c.name << ": " << describe({contour});
        const Point end = contour[static_cast<size_t>(2 * n)];
        // 2048 is a power of two, so scaling to em and back is exact.
        EXPECT_EQ(end, c.p3) << c.name << ": the last piece ends exactly on the cubic's end";

        // Compare each piece with the stretch of the cubic it stands for, at matching parameters.
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            const Point a = contour[static_cast<size_t>(2 * i)];
            const Point k = contour[static_cast<size_t>(2 * i + 1)];
            const Point d = contour[static_cast<size_t>(2 * i + 2)];
            for (int step = 0; step <= 32; ++step) {
                const double s = step / 32.0;
                const double qx = (1 - s) * (1 - s) * a.x + 2 * s * (1 - s) * k.x + s * s * d.x;
                const double qy = (1 - s) * (1 - s) * a.y + 2 * s * (1 - s) * k.y + s * s * d.y;
                const Point b = cubic_at(p0, c.p1, c.p2, c.p3, (i + s) / n);
                worst = std::max(worst, std::hypot(qx - b.x, qy - b.y));
            }
        }
        EXPECT_LE(worst, 1.0 / 4096 + 1e-6) << c.name << " in " << n << " pieces";
    }
}

}  // namespace
}  // namespace orvane::glyphs
