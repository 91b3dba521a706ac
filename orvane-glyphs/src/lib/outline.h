// Glyph outlines as closed contours of quadratic curves in em units, y up: what a font's outline walk
// (move, line, quadratic, cubic and close events in font units) becomes before band building. Cubics
// (CFF fonts) are split into quadratics within 1/4096 em.
#pragma once

#include <vector>

namespace orvane::glyphs {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

// p0, k0, p1, k1, ..., pn: on-curve points with the control point of the curve leaving each. Closed:
// pn equals p0. A straight segment is a quadratic whose control point sits on its end.
using Contour = std::vector<Point>;

class OutlineCollector {
public:
    // Coordinates are scaled by 1 / units_per_em; a units per em that is not a positive finite
    // number scales everything to the origin, so that nothing of such a font has geometry.
    explicit OutlineCollector(float units_per_em);

    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float cx, float cy, float x, float y);
    void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close();

    // The contours collected so far, an open one closed first; the collector starts empty again.
    std::vector<Contour> finish();

private:
    // Appends one quadratic from the current point; starts a contour there when none is open.
    void append(Point control, Point end);

    float scale_;
    Point current_;
    Point start_;
    bool open_ = false;  // contours_.back() is still being drawn
    std::vector<Contour> contours_;
};

// How many quadratics the cubic p0..p3 (em units) is split into: 1 to 16.
int cubic_pieces(Point p0, Point p1, Point p2, Point p3);

}  // namespace orvane::glyphs
