#include "meter_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

MeterChart::MeterChart(QWidget* parent)
    : QChartView(parent),
      m_line(new QLineSeries),
      m_area(new QAreaSeries(m_line)),
      m_positions(new QValueAxis),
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
    ApplyPalette();
}

void MeterChart::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ApplyPalette();
}

void MeterChart::ApplyPalette() {
    const QPalette colours = palette();
    QChart* chart = this->chart();
    chart->setBackgroundBrush(colours.brush(QPalette::Base));
    chart->setBackgroundPen(Qt::NoPen);
    setBackgroundBrush(colours.brush(QPalette::Window));
    // The grid a quarter of the way from the background to the text, so it reads on
    // light and dark alike without competing with the rates.
    const QColor text = colours.color(QPalette::Text);
    const QColor base = colours.color(QPalette::Base);
    const QColor grid((text.red() + base.red() * 3) / 4, (text.green() + base.green() * 3) / 4,
                      (text.blue() + base.blue() * 3) / 4);
    for (QValueAxis* axis : {m_positions, m_rates}) {
        axis->setLabelsColor(text);
        axis->setGridLineColor(grid);
        axis->setLinePenColor(text);
    }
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
