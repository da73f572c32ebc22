#pragma once
// One of the meter's two rate charts: the rates as a filled area, oldest at
// the left, newest at the right, the value axis following the highest rate.
// Background, grid and scale take the widget's palette (so a dark desktop
// gets a dark chart); only the fill colour is the chart's own.
#include <QChartView>
#include <QColor>

#include <vector>

class QAreaSeries;
class QLineSeries;
class QValueAxis;

class MeterChart : public QChartView {
    Q_OBJECT
public:
    explicit MeterChart(QWidget* parent = nullptr);

    // The chart's whole data, position 1 first.
    void SetData(const std::vector<double>& values);
    std::vector<double> Data() const;
    void SetFillColour(const QColor& colour);
    QColor FillColour() const;
    // The top of the value axis for the highest rate on show.
    static double ScaleTop(double highest);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyPalette();

    QLineSeries* m_line;
    QAreaSeries* m_area;
    QValueAxis* m_positions;
    QValueAxis* m_rates;
    std::vector<double> m_values;
};
