#include "meter_chart.h"

#include <QAreaSeries>
#include <QGraphicsLayout>
#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

MeterChart::MeterChart(QWidget* parent)
    : QChartView(parent), m_line(new QLineSeries), m_area(new QAreaSeries(m_line)), m_positions(new QValueAxis),
      m_rates(new QValueAxis) {
    // The area series leaves its line to its maker; the view owns it, and
    // outlives the chart (and with it the area) that it deletes first.
    m_line->setParent(this);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 2, 2, 0));
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->addSeries(m_area);

    m_positions->setVisible(false);
    chart->addAxis(m_positions, Qt::AlignBottom);
    m_area->attachAxis(m_positions);

    QFont small = font();
    small.setPointSizeF(6.5);
    m_rates->setLabelsFont(small);
    m_rates->setLabelFormat(QStringLiteral("%g"));
    m_rates->setTickCount(3);
    chart->addAxis(m_rates, Qt::AlignLeft);
    m_area->attachAxis(m_rates);

    setChart(chart);
    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::NoFrame);
}

void MeterChart::SetData(const std::vector<double>& values) {
    m_values = values;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    double highest = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        points.append(QPointF(static_cast<double>(i + 1), values[i]));
        highest = std::max(highest, values[i]);
    }
    m_line->replace(points);
    m_positions->setRange(1, std::max<double>(2, static_cast<double>(values.size())));
    const double top = ScaleTop(highest);
    if (m_rates->max() != top)
        m_rates->setRange(0, top);
}

double MeterChart::ScaleTop(double highest) {
    // 1, 2 or 5 times a power of ten: round labels, and a scale that stays put
    // while the rates move within it instead of being laid out at each sample.
    if (!(highest > 0))
        return 1;
    double step = std::pow(10.0, std::floor(std::log10(highest)));
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0})
            if (factor * step >= highest)
                return factor * step;
        step *= 10;
    }
}

std::vector<double> MeterChart::Data() const {
    return m_values;
}

void MeterChart::SetFillColour(const QColor& colour) {
    m_area->setColor(colour);
    m_area->setBorderColor(colour);
}

QColor MeterChart::FillColour() const {
    return m_area->color();
}
