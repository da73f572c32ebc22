#include "meter_chart.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTopMargin = 6;
constexpr int kBottomMargin = 6;
constexpr int kRightMargin = 3;
constexpr int kLabelGap = 4;  // between the scale's numbers and its axis

QString ScaleLabel(double value) {
    // Shortest form of a round number: 0.005, 0.5, 250, 25000.
    return QString::number(value, 'g', 6);
}

}  // namespace

MeterChart::MeterChart(QWidget* parent) : QWidget(parent) {
    QFont small = font();
    small.setPointSizeF(6.5);
    setFont(small);
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetTop(1);
}

void MeterChart::SetData(const std::vector<double>& values) {
    // A quiet link gives the same chart sample after sample: nothing to redraw.
    if (values == m_values)
        return;
    m_values = values;
    double highest = 0;
    for (double value : values)
        highest = std::max(highest, value);
    const double top = m_top;
    SetTop(ScaleTop(highest));
    // On the same scale only the plot changes; the scale beside it, and the
    // rule the window draws along the chart's top, stay as they are.
    if (m_top == top)
        update(PlotArea());
    else
        update();
}

void MeterChart::SetTop(double top) {
    if (top == m_top && !m_labels[2].isEmpty())
        return;
    m_top = top;
    m_background = QPixmap();
    m_labels[0] = ScaleLabel(0);
    m_labels[1] = ScaleLabel(top / 2);
    m_labels[2] = ScaleLabel(top);
    m_labelWidth = 0;
    for (int i = 0; i < 3; ++i) {
        m_laidOut[i].setText(m_labels[i]);
        m_laidOut[i].setTextFormat(Qt::PlainText);
        m_laidOut[i].prepare(QTransform(), font());
        m_labelWidth =
            std::max(m_labelWidth, static_cast<int>(std::ceil(m_laidOut[i].size().width())));
    }
}

double MeterChart::ScaleTop(double highest) {
    // 1, 2 or 5 times a power of ten: round labels, and a scale that stays put
    // while the rates move within it.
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
    m_fill = colour;
    update();
}

QColor MeterChart::FillColour() const {
    return m_fill;
}

QColor MeterChart::BackgroundColour() const {
    return palette().color(QPalette::Base);
}

QColor MeterChart::TextColour() const {
    return palette().color(QPalette::Text);
}

QColor MeterChart::GridColour() const {
    // A quarter of the way from the background to the text, so it reads on
    // light and dark alike without competing with the rates.
    const QColor text = TextColour();
    const QColor base = BackgroundColour();
    return QColor((text.red() + base.red() * 3) / 4, (text.green() + base.green() * 3) / 4,
                  (text.blue() + base.blue() * 3) / 4);
}

void MeterChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_labels[2].clear();
        SetTop(m_top);
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        m_background = QPixmap();
        update();
    }
}

void MeterChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_background = QPixmap();
}

QRect MeterChart::PlotArea() const {
    return QRect(QPoint(m_labelWidth + kLabelGap, kTopMargin),
                 QPoint(width() - 1 - kRightMargin, height() - 1 - kBottomMargin));
}

const QPixmap& MeterChart::Background() {
    const qreal ratio = devicePixelRatioF();
    if (!m_background.isNull() && m_background.devicePixelRatio() == ratio)
        return m_background;
    m_background = QPixmap(size() * ratio);
    m_background.setDevicePixelRatio(ratio);
    QPainter painter(&m_background);
    painter.fillRect(rect(), BackgroundColour());
    const QRect plot = PlotArea();
    if (plot.width() < 2 || plot.height() < 2)
        return m_background;
    // Grid and scale at 0, half and top.
    painter.setFont(font());
    for (int i = 0; i < 3; ++i) {
        const int y = plot.bottom() - (plot.height() - 1) * i / 2;
        painter.setPen(GridColour());
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(TextColour());
        const QSizeF size = m_laidOut[i].size();
        painter.drawStaticText(QPointF(m_labelWidth - size.width(), y - size.height() / 2),
                               m_laidOut[i]);
    }
    return m_background;
}

void MeterChart::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect plot = PlotArea();
    if (plot.width() < 2 || plot.height() < 2 || !plot.contains(event->rect())) {
        painter.drawPixmap(0, 0, Background());
    } else {
        // Filling is cheaper than copying the kept background; the grid is
        // three lines.
        painter.fillRect(event->rect(), BackgroundColour());
        painter.setPen(GridColour());
        for (int i = 0; i < 3; ++i) {
            const int y = plot.bottom() - (plot.height() - 1) * i / 2;
            painter.drawLine(plot.left(), y, plot.right(), y);
        }
    }
    if (plot.width() < 2 || plot.height() < 2)
        return;

    // The rates as a filled area over the plot's width.
    const std::size_t count = m_values.size();
    if (count >= 2) {
        QPolygon area;
        area.reserve(static_cast<qsizetype>(count) + 2);
        area.append(QPoint(plot.left(), plot.bottom()));
        for (std::size_t i = 0; i < count; ++i) {
            const int x = plot.left() + static_cast<int>((plot.width() - 1) * i / (count - 1));
            const double share = std::clamp(m_values[i] / m_top, 0.0, 1.0);
            const int y =
                plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
            area.append(QPoint(x, y));
        }
        area.append(QPoint(plot.right(), plot.bottom()));
        painter.setPen(m_fill);
        painter.setBrush(m_fill);
        painter.drawPolygon(area);
    }

    painter.setPen(TextColour());
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
}
