// The outline collector: font outline events to closed quadratic contours in em units. It trusts no
// coordinate: non-finite values pass through unchanged and the band builder refuses them later.
#include "orvane-glyphs/src/lib/outline.h"

#include <cmath>
#include <utility>

namespace orvane::glyphs {
namespace {

// Cubic splitting works in doubles so that the pieces of a long curve do not drift from it.
struct Vec {
    double x = 0;
    double y = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
Vec to_vec(Point p) { return {p.x, p.y}; }
Point to_point(Vec v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

// Largest distance allowed between a cubic and its quadratic pieces, in em.
constexpr double kCubicTolerance = 1.0 / 4096.0;
constexpr int kMaxCubicPieces = 16;

}  // namespace

OutlineCollector::OutlineCollector(float units_per_em)
    // A font without a usable size has no outline worth drawing: everything collapses to the origin
    // and is dropped as too small, instead of turning into infinities.
    : scale_(std::isfinite(units_per_em) && units_per_em > 0 ? 1.0f / units_per_em : 0.0f) {}

void OutlineCollector::move_to(float x, float y) {
    close();
    const Point p{x * scale_, y * scale_};
    contours_.push_back({p});
    open_ = true;
    current_ = start_ = p;
}

void OutlineCollector::line_to(float x, float y) {
    const Point p{x * scale_, y * scale_};
    if (p == current_) return;
    append(p, p);
}

void OutlineCollector::quad_to(float cx, float cy, float x, float y) {
    const Point c{cx * scale_, cy * scale_};
    const Point p{x * scale_, y * scale_};
    if (c == current_ && p == current_) return;
    append(c, p);
}

void OutlineCollector::curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    const Point p0 = current_;
    const Point p1{c1x * scale_, c1y * scale_};
    const Point p2{c2x * scale_, c2y * scale_};
    const Point p3{x * scale_, y * scale_};
    const int n = cubic_pieces(p0, p1, p2, p3);

    const Vec v0 = to_vec(p0), v1 = to_vec(p1), v2 = to_vec(p2), v3 = to_vec(p3);
    const auto at = [&](double t) {
        const double s = 1 - t;
        return v0 * (s * s * s) + v1 * (3 * s * s * t) + v2 * (3 * s * t * t) + v3 * (t * t * t);
    };
    const auto slope = [&](double t) {
        const double s = 1 - t;
        return (v1 - v0) * (3 * s * s) + (v2 - v1) * (6 * s * t) + (v3 - v2) * (3 * t * t);
    };
    const double dt = 1.0 / n;
    for (int i = 0; i < n; ++i) {
        const double t0 = i * dt;
        const double t1 = (i + 1) * dt;
        const Vec a = at(t0);
        const Vec d = at(t1);
        // The quadratic whose control point is the mean of the two the piece's end tangents suggest.
        const Vec from_start = a + slope(t0) * (dt / 3);
        const Vec from_end = d - slope(t1) * (dt / 3);
        const Vec control = (from_start * 3 + from_end * 3 - a - d) * 0.25;
        const Point end = i == n - 1 ? p3 : to_point(d);
        const Point k = to_point(control);
        if (k == current_ && end == current_) continue;
        append(k, end);
    }
}

void OutlineCollector::close() {
    if (open_ && !(current_ == start_)) append(start_, start_);
}

std::vector<Contour> OutlineCollector::finish() {
    close();
    std::vector<Contour> out = std::move(contours_);
    contours_.clear();
    open_ = false;
    current_ = start_ = Point{};
    return out;
}

void OutlineCollector::append(Point control, Point end) {
    // A segment before any move starts its contour where the pen is, as a font's own origin.
    if (!open_) {
        contours_.push_back({current_});
        open_ = true;
        start_ = current_;
    }
    Contour& contour = contours_.back();
    contour.push_back(control);
    contour.push_back(end);
    current_ = end;
}

int cubic_pieces(Point p0, Point p1, Point p2, Point p3) {
    const Vec third = to_vec(p3) - to_vec(p2) * 3 + to_vec(p1) * 3 - to_vec(p0);
    const double error = std::hypot(third.x, third.y) * std::sqrt(3.0) / 36.0;
    const double pieces = std::ceil(std::cbrt(error / kCubicTolerance));
    // NaN compares false both ways: a cubic with a non-finite point stays one piece.
    if (!(pieces > 1)) return 1;
    if (pieces >= kMaxCubicPieces) return kMaxCubicPieces;
    return static_cast<int>(pieces);
}

}  // namespace orvane::glyphs
