/*
 * Plots the points of a DataFileCurve as one line series and one scatter series that share two
 * value axes. Refresh lets the curve read what its file gained and redraws only when points were
 * added, the units factor changed or the file changed. Redraw rebuilds both series, fits padded
 * axis ranges and sets the titles from the curve and the file name.
 */
#include "ui/qt/CurvePlot.h"

#include <QChart>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace vsm {

CurvePlot::CurvePlot(QWidget* parent)
    // Made with its chart: a chart set later leaves the default one unowned.
    : QChartView(new QChart, parent),
      line_(new QLineSeries),
      dots_(new QScatterSeries),
      x_(new QValueAxis),
      y_(new QValueAxis) {
    QChart* chart = this->chart();
    chart->legend()->hide();
    chart->addSeries(line_);
    chart->addSeries(dots_);
    dots_->setMarkerSize(6);
    x_->setLabelFormat("%g");
    y_->setLabelFormat("%g");
    chart->addAxis(x_, Qt::AlignBottom);
    chart->addAxis(y_, Qt::AlignLeft);
    for (QXYSeries* s : {static_cast<QXYSeries*>(line_), static_cast<QXYSeries*>(dots_)}) {
        s->attachAxis(x_);
        s->attachAxis(y_);
    }
    chart->setTitle("No data file");
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(560, 380);
    // This also records shownUnits_ as 1, so the first Refresh in emu redraws only if the curve
    // grew or its file differs.
    Redraw(1);
}

void CurvePlot::Refresh(double emuToUu) {
    const bool grew = curve_.Refresh();
    if (grew || emuToUu != shownUnits_ || curve_.File() != shownFile_) Redraw(emuToUu);
}

void CurvePlot::Redraw(double emuToUu) {
    shownUnits_ = emuToUu;
    shownFile_ = curve_.File();
    QList<QPointF> points;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    // The first point seeds all four bounds and later points widen them.
    for (std::size_t i = 0; i < curve_.Points().size(); ++i) {
        const QPointF p(curve_.X(i), curve_.Y(i, emuToUu));
        xlo = i ? std::min(xlo, p.x()) : p.x();
        xhi = i ? std::max(xhi, p.x()) : p.x();
        ylo = i ? std::min(ylo, p.y()) : p.y();
        yhi = i ? std::max(yhi, p.y()) : p.y();
        points << p;
    }
    line_->replace(points);
    dots_->replace(points);
    // An empty curve gets the range -1 to 1 on both axes.
    if (points.isEmpty()) xlo = ylo = -1, xhi = yhi = 1;
    auto pad = [](double& lo, double& hi) {
        const double span = hi - lo;
        // The pad is 5% of the span; a zero span, from one point or equal values, uses 5% of |hi|
        // and at least 1e-9, so x all at 300 gives 285 to 315.
        const double margin = span > 0 ? span * 0.05 : std::max(std::abs(hi) * 0.05, 1e-9);
        lo -= margin;
        hi += margin;
    };
    pad(xlo, xhi);
    pad(ylo, yhi);
    x_->setRange(xlo, xhi);
    y_->setRange(ylo, yhi);
    // Then rounds the padded ends outward to values that suit the axis ticks.
    x_->applyNiceNumbers();
    y_->applyNiceNumbers();
    x_->setTitleText(QString::fromStdString(curve_.XTitle()));
    y_->setTitleText(QString::fromStdString(DataFileCurve::YTitle(emuToUu)));
    chart()->setTitle(curve_.File().empty()
                          ? QString("No data file")
                          : QFileInfo(QString::fromStdString(curve_.File().string())).fileName());
}

}  // namespace vsm
