/*
 * Evaluates a calibration curve y(x) from up to MaxPoints points. Add stores each point twice, raw
 * in P_ and axis-transformed in TP_, tracks the raw extremes and clears Sorted_, and Parse feeds
 * Add from a comma list. On first use Interpret sorts and checks the table through Validate and
 * locates a among the raw x. It then evaluates quadratic Bézier runs over the transformed points
 * through Triple, BezierParameter and BezierControl, and maps the result back with Inverse. A
 * count of -1 marks a fitted table, which Interpret refuses and the next accepted Add clears.
 */
#include "config/calibration/TableXY.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/CommaText.h"
#include "platform/NumberFormat.h"

namespace vsm {

namespace table_detail {

// Values outside a transform's domain (log of v <= 0, reciprocal of 0) pass through unchanged
// rather than becoming NaN or infinity.
double Forward(std::int32_t code, double v) {
    switch (code) {
        case TableAxis::Log:
            return v > 0 ? std::log(v) : v;
        case TableAxis::Reciprocal:
            return v != 0 ? 1 / v : v;
        default:
            return v;
    }
}

// exp needs no guard; the reciprocal keeps 0 as 0, mirroring Forward.
double Inverse(std::int32_t code, double v) {
    switch (code) {
        case TableAxis::Log:
            return std::exp(v);
        case TableAxis::Reciprocal:
            return v != 0 ? 1 / v : v;
        default:
            return v;
    }
}

// Solves x0 + 2t(x1 - x0) + t²f = x for t, with f = x2 + x0 - 2x1. Example: x0 0, x1 1, x2 4 gives
// f 2; for x 1, d = 1 + 2 = 3 and t = (-1 + √3)/2 ≈ 0.366, and 2t + 2t² ≈ 1.
std::optional<double> BezierParameter(double x0, double x1, double x2, double x) {
    if (x0 >= x1 || x1 >= x2) return std::nullopt;
    const double f = x2 + x0 - 2 * x1;
    // When f is under 1% of the span the curve is nearly linear and dividing by f would lose
    // precision, so t is the plain linear fraction; for evenly spaced 0, 1, 2, f is 0 and t is
    // x/2.
    if (std::abs(f) / std::abs(x2 - x0) < 0.01) return (x - x0) / (x2 - x0);
    // Far enough outside the points x(t) never reaches x: the root would be
    // complex. The turning point of x(t) is where the two real roots meet, so
    // holding its parameter keeps the curve continuous and finite.
    const double d = (x0 - x1) * (x0 - x1) - f * (x0 - x);
    return (x0 - x1 + std::sqrt(std::max(d, 0.0))) / f;
}

// Solves (1-t1)²y0 + 2t1(1-t1)c + t1²y2 = y1 for c; an overflowing or NaN result falls back to y1.
double BezierControl(double t1, double y0, double y1, double y2) {
    const double denominator = 2 * t1 * (1 - t1);
    if (denominator == 0) return y1;
    const double c = (y1 - (1 - t1) * (1 - t1) * y0 - t1 * t1 * y2) / denominator;
    return std::isfinite(c) ? c : y1;
}

}  // namespace table_detail

using namespace table_detail;

TTableXY::TTableXY(std::int32_t utype, std::int32_t vtype) : XType_(utype), YType_(vtype) {}

void TTableXY::Clear() {
    n_ = 0;
    P_.clear();
    TP_.clear();
    Sorted_ = false;
    XMin_ = XMax_ = YMin_ = YMax_ = 0;
}

// Clear runs first, then the count is set to -1, so Fitted() holds with no points stored.
void TTableXY::MarkFitted() {
    Clear();
    n_ = -1;
}

int TTableXY::Add(double a, double b) {
    // This check runs before the fitted reset, so a refused point leaves a fitted marker in place.
    if (!std::isfinite(a) || !std::isfinite(b)) return TableAdd::NotFinite;
    if (n_ < 0) Clear();
    // Only exact equality counts as the same x; points that are merely close are accepted.
    for (const TPointXY& p : P_)
        if (p.x == a) return TableAdd::SameX;
    if (n_ >= MaxPoints) return TableAdd::Full;
    P_.push_back({a, b});
    TP_.push_back({Forward(XType_, a), Forward(YType_, b)});
    Sorted_ = false;
    // The extremes are of the raw values, not the transformed ones; the first point seeds them.
    if (n_ == 0) {
        XMin_ = XMax_ = a;
        YMin_ = YMax_ = b;
    } else {
        XMin_ = std::min(XMin_, a);
        XMax_ = std::max(XMax_, a);
        YMin_ = std::min(YMin_, b);
        YMax_ = std::max(YMax_, b);
    }
    ++n_;
    return TableAdd::Added;
}

int TTableXY::Parse(std::string_view XYList, std::string* why) {
    Clear();
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return 1;
    };
    const std::vector<std::string> items = SplitCommaText(XYList);
    // An empty list is success and leaves an empty table.
    if (items.empty()) return 0;
    if (items.size() < 2 || items.size() % 2 != 0) {
        return fail("the list holds " + std::to_string(items.size()) +
                    " numbers; it needs pairs of x and y");
    }
    // Messages number items from 1 and points as i/2 + 1.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        double xy[2] = {0, 0};
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string& item = items[i + k];
            const auto v = ParseDouble(Trim(item));
            if (!v)
                return fail("item " + std::to_string(i + k + 1) + " \"" + item +
                            "\" is not a number");
            xy[k] = *v;
        }
        switch (Add(xy[0], xy[1])) {
            case TableAdd::Added:
                break;
            case TableAdd::SameX:
                return fail("x " + items[i] + " appears twice");
            case TableAdd::Full:
                return fail("more than " + std::to_string(MaxPoints) + " points");
            // Only TableAdd::NotFinite reaches here.
            default:
                return fail("point " + std::to_string(i / 2 + 1) + " is not finite");
        }
    }
    return 0;
}

void TTableXY::Sort() {
    if (n_ <= 0) return;
    // Sorts an index permutation so that P_ and TP_ are reordered together and stay paired point
    // for point.
    std::vector<std::size_t> order(P_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [this](std::size_t l, std::size_t r) { return P_[l].x < P_[r].x; });
    std::vector<TPointXY> p;
    std::vector<TPointXY> tp;
    p.reserve(order.size());
    tp.reserve(order.size());
    for (std::size_t i : order) {
        p.push_back(P_[i]);
        tp.push_back(TP_[i]);
    }
    P_ = std::move(p);
    TP_ = std::move(tp);
}

int TTableXY::Validate(std::string* why) {
    if (!Sorted_) {
        Sort();
        Sorted_ = true;
    }
    // After sorting, x0 <= x1 <= x2, so the product reaches zero exactly when two neighbours share
    // an x.
    for (std::int32_t i = 0; i + 2 < n_; ++i) {
        const double x0 = P_[static_cast<std::size_t>(i)].x;
        const double x1 = P_[static_cast<std::size_t>(i) + 1].x;
        const double x2 = P_[static_cast<std::size_t>(i) + 2].x;
        if ((x0 - x1) * (x1 - x2) <= 0) {
            if (why) *why = "x " + FormatGeneral(x0 == x1 ? x0 : x1) + " appears twice";
            return 1;
        }
    }
    return 0;
}

std::optional<double> TTableXY::Triple(int l, double x) const {
    const TPointXY& p0 = TP_[static_cast<std::size_t>(l) - 2];
    const TPointXY& p1 = TP_[static_cast<std::size_t>(l) - 1];
    const TPointXY& p2 = TP_[static_cast<std::size_t>(l)];
    // Each parameter is used only when its own rule succeeded: a failed rule
    // must not leave a parameter of another point in play.
    const auto t1 = BezierParameter(p0.x, p1.x, p2.x, p1.x);
    const auto t = BezierParameter(p0.x, p1.x, p2.x, x);
    if (!t1 || !t) return std::nullopt;
    const double c = BezierControl(*t1, p0.y, p1.y, p2.y);
    const double u = 1 - *t;
    // Evaluates y(t) = (1-t)²y0 + 2t(1-t)c + t²y2 with the control c that puts the curve through
    // the middle point.
    return 2 * *t * u * c + u * u * p0.y + *t * *t * p2.y;
}

int TTableXY::Interpret(double a, double& b) {
    if (n_ <= 0 || !std::isfinite(a)) return -1;
    // A single point gives a constant curve, whatever a is.
    if (n_ == 1) {
        b = P_[0].y;
        return 0;
    }
    if (!Sorted_ && Validate() != 0) return -1;

    const double x = Forward(XType_, a);
    // With two points the curve is a straight line in transformed space, extrapolated on both
    // sides.
    if (n_ == 2) {
        const TPointXY& p0 = TP_[0];
        const TPointXY& p1 = TP_[1];
        const double dx = p1.x - p0.x;
        const double y = dx != 0 ? p0.y + (p1.y - p0.y) * (x - p0.x) / dx : p0.y;
        const double v = Inverse(YType_, y);
        if (!std::isfinite(v)) return -1;
        b = v;
        return 0;
    }

    const int n = n_;
    // Example: 4 points spanning 10 give a margin of 0.1·2·10 = 2, so an a 3 below the first x
    // yields 1 while one 1.5 below yields 0.
    const double margin = 0.1 * std::sqrt(static_cast<double>(n)) * (XMax_ - XMin_);
    const double first = P_.front().x;
    const double last = P_.back().x;
    const int result = (a < first && first - a > margin) || (a > last && a - last > margin) ? 1 : 0;

    // pos is the 1-based number of the first point whose raw x is >= a, or n + 1 when a lies
    // beyond the last point.
    int pos = n + 1;
    for (int i = 1; i <= n; ++i) {
        if (P_[static_cast<std::size_t>(i) - 1].x >= a) {
            pos = i;
            break;
        }
    }
    // An exact hit returns the stored raw y and skips the transforms.
    if (pos <= n && P_[static_cast<std::size_t>(pos) - 1].x == a) {
        b = P_[static_cast<std::size_t>(pos) - 1].y;
        return result;
    }

    std::optional<double> y;
    // Here a lies between points pos-1 and pos. Triple(pos-1) covers points pos-2..pos and
    // Triple(pos) covers pos-1..pos+1, and h runs from 0 to 1 across the interval, so each end
    // keeps its own curve. Example: with n 5 and a between points 2 and 3, pos is 3 and points 1-3
    // are blended with 2-4.
    if (pos > 2 && pos <= n - 1) {
        const auto left = Triple(pos - 1, x);
        const auto right = Triple(pos, x);
        if (left && right) {
            const double x0 = TP_[static_cast<std::size_t>(pos) - 2].x;
            const double x1 = TP_[static_cast<std::size_t>(pos) - 1].x;
            const double h = x1 != x0 ? (x - x0) / (x1 - x0) : 0;
            y = (1 - h) * *left + h * *right;
        }
    } else {
        // Near either end only one run exists: pos up to 2 uses points 1-3, and pos n or n+1 uses
        // the last three. With n 3 every a lands here.
        const int l = pos > n - 1 ? n - 1 : std::max(pos, 2);
        y = Triple(l, x);
    }
    if (!y) return -1;
    const double v = Inverse(YType_, *y);
    if (!std::isfinite(v)) return -1;
    b = v;
    return result;
}

}  // namespace vsm
