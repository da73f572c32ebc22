#pragma once
// A label for a number in a narrow fixed place: when the number is wider
// than the place (a busy link's rate in a few characters' room), its type
// shrinks step by step, down to a floor, instead of the label cutting off the
// leading digits and showing a smaller number than the real one. Whatever the
// type, the text sits on the baseline of the label's normal type, so it
// stays in line with the captions beside it, and keeps a small gap at the
// side it grows towards.
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>

#include <vector>

class ValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(QWidget* parent = nullptr);

    // Shows text, in the largest type from the label's own size down to
    // kSmallestPointSize in which it fits the label's width less the gap.
    void SetValue(const QString& text);

    // Where the text is drawn, in the label's coordinates: its baseline and
    // the horizontal extent of the text in its current type.
    int Baseline() const;
    QRect TextExtent() const;
    // The label width the text needs in its current type, gap included.
    int WidthNeeded() const;

    static constexpr double kSmallestPointSize = 5.5;
    static constexpr int kGap = 3;  // pixels kept free at the side the text grows towards

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect Room() const;
    QFont BaseFont() const;
    const QRawFont& RawFont(const QFont& font);
    // Places the text's glyphs in font one after the other: numbers need no
    // shaping, and shaping is most of what showing a sample would cost.
    // False when the font lacks a glyph; the text is then drawn the usual way.
    bool LayOut(const QFont& font, const QString& text);
    void Measure();

    double m_pointSize = 0;  // the type the label was given; taken at the first value
    std::vector<std::pair<QFont, QRawFont>> m_rawFonts;  // one per size tried so far
    QGlyphRun m_glyphs;
    bool m_laidOut = false;
    bool m_fitting = false;
    int m_textWidth = 0;
    int m_baseAscent = 0;
    int m_baseHeight = 0;
};
