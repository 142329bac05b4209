#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsm {

struct TPointXY {
    double x = 0;
    double y = 0;
};

// Axis transform codes of a table.
namespace TableAxis {
constexpr std::int32_t Linear = 0;
constexpr std::int32_t Log = 1;         // natural logarithm
constexpr std::int32_t Reciprocal = 2;  // 1/v
}  // namespace TableAxis

// Add results.
namespace TableAdd {
constexpr int Added = 0;
constexpr int SameX = 1;      // a point with exactly this x exists
constexpr int Full = 2;       // the table already holds MaxPoints points
constexpr int NotFinite = 3;  // x or y is not a finite number
}  // namespace TableAdd

// A one-dimensional calibration curve y(x) through up to 256 points. Between
// the points the curve is piecewise quadratic: each run of three neighbouring
// points defines a quadratic Bézier curve through them, and inside the table
// the curves of the two runs around an interval are blended linearly, so the
// curve is continuous through every point. Points are numbered from 1.
// Not thread-safe; the coil calibration owns its tables and the measurement
// reads them while no load runs.
class TTableXY {
  public:
    static constexpr int MaxPoints = 256;

    // Create: an empty table with the given transforms.
    explicit TTableXY(std::int32_t utype = TableAxis::Linear,
                      std::int32_t vtype = TableAxis::Linear);

    // Appends (a, b): TableAdd::Added, or why the point was refused (the table
    // is then unchanged).
    int Add(double a, double b);

    // Empties the table and reads "x1,y1,x2,y2,..." (numbers with "."). 0 when
    // the list was empty or every pair was added; 1 otherwise, with the reason
    // in `why` when given. An odd count or a single item leaves the table empty.
    int Parse(std::string_view XYList, std::string* why = nullptr);

    // Sorts by x when needed; 1 when two points share an x, else 0.
    int Validate(std::string* why = nullptr);

    // The curve at x = a into b. -1: empty (or fitted) table, an invalid
    // table, a non-finite a, or a run of points the transforms make
    // non-increasing (b is then untouched); 1: b computed, but a lies beyond
    // the points by more than the allowed margin; 0: b computed.
    int Interpret(double a, double& b);

    // The coil calibration's "FITTED" marker: no points, count -1. The
    // moment computation then uses the coil geometry instead of the table.
    void MarkFitted();
    bool Fitted() const { return n_ < 0; }

    std::int32_t n() const { return n_; }
    // Point i, 1 <= i <= n().
    const TPointXY& P(int i) const { return P_.at(static_cast<std::size_t>(i - 1)); }
    const TPointXY& TP(int i) const { return TP_.at(static_cast<std::size_t>(i - 1)); }
    std::int32_t XType() const { return XType_; }
    std::int32_t YType() const { return YType_; }
    bool Sorted() const { return Sorted_; }
    double XMin() const { return XMin_; }
    double XMax() const { return XMax_; }
    double YMin() const { return YMin_; }
    double YMax() const { return YMax_; }

  private:
    void Clear();
    void Sort();
    // The curve of the three transformed points centred on point l at the
    // transformed x; nullopt when the run is not strictly increasing.
    std::optional<double> Triple(int l, double x) const;

    std::int32_t n_ = 0;
    std::vector<TPointXY> P_;
    std::vector<TPointXY> TP_;
    std::int32_t XType_ = TableAxis::Linear;
    std::int32_t YType_ = TableAxis::Linear;
    bool Sorted_ = false;
    double XMin_ = 0;
    double XMax_ = 0;
    double YMin_ = 0;
    double YMax_ = 0;
};

// The pieces of the curve, open for tests.
namespace table_detail {

double Forward(std::int32_t code, double v);
double Inverse(std::int32_t code, double v);

// The parameter t at which the quadratic Bézier x(t) over (x0, x1, x2), whose
// middle control point is x1 itself, reaches x. nullopt unless x0 < x1 < x2.
// Beyond the x the curve can reach, the parameter of its turning point.
std::optional<double> BezierParameter(double x0, double x1, double x2, double x);

// The y control point that makes the curve pass through y1 at t1; y1 itself
// when t1 is 0 or 1 (the curve then meets the middle point only at an end).
double BezierControl(double t1, double y0, double y1, double y2);

}  // namespace table_detail

}  // namespace vsm
