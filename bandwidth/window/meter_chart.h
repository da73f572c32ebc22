#pragma once
// One of the meter's two rate charts: the rates as a filled area, oldest at
// the left, newest at the right, on a scale from 0 to a round top at or
// above the highest rate, labelled at 0, half and top. Background, grid and
// scale take the widget's palette (so a dark desktop gets a dark chart); only
// the fill colour is the chart's own.
//
// Painted directly rather than through a chart scene: the meter redraws both
// charts at every sample, all day long, and a scene's layout and item upkeep
// cost several times what the drawing does.
#include <QColor>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>

#include <vector>

class MeterChart : public QWidget {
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
    double Top() const { return m_top; }

    // The colours it draws with, from the palette.
    QColor BackgroundColour() const;
    QColor GridColour() const;
    QColor TextColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetTop(double top);
    QRect PlotArea() const;
    // Background, grid and scale, drawn again only when the size, the
    // palette, the type or the scale changes; each sample only lays the
    // rates over them.
    const QPixmap& Background();

    std::vector<double> m_values;
    QColor m_fill = Qt::red;
    double m_top = 1;
    QString m_labels[3];       // 0, half and top of the scale
    QStaticText m_laidOut[3];  // the same, laid out once per scale rather than at every paint
    int m_labelWidth = 0;
    QPixmap m_background;  // null when it must be drawn again
};
