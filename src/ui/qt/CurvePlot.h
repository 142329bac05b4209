#pragma once

#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include "ui/DataFileCurve.h"

namespace vsm {

// The live plot of the current data file: moment against field or
// temperature, redrawn when lines were appended or the units changed.
class CurvePlot : public QChartView {
  public:
    explicit CurvePlot(QWidget* parent = nullptr);
    DataFileCurve& Curve() { return curve_; }
    // Reads what the file gained; `emuToUu` 1 for emu, 0.001 for A·m².
    void Refresh(double emuToUu);
    int PointCount() const { return static_cast<int>(line_->count()); }

  private:
    void Redraw(double emuToUu);

    DataFileCurve curve_;
    QLineSeries* line_;
    QScatterSeries* dots_;
    QValueAxis* x_;
    QValueAxis* y_;
    double shownUnits_ = 0;
    std::filesystem::path shownFile_;
};

}  // namespace vsm
