/*
 * Fits a number into the label by trying point sizes from the label's first size downward in half
 * points until the laid-out width fits Room(), then paints the text itself on the baseline of that
 * unshrunk size, so every size lines up with the captions. Glyphs are placed from a cached
 * QRawFont for each font tried; where a glyph is missing, the width comes from QFontMetrics and
 * the text is drawn with drawText instead. Measure() refreshes the baseline metrics after each
 * value and after a font set from outside.
 */
#include "value_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    // It paints its whole box, so a new number repaints only this label, not
    // the window and the caption beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Measure();
}

QFont ValueLabel::BaseFont() const {
    QFont normal = font();
    if (m_pointSize > 0)
        normal.setPointSizeF(m_pointSize);
    return normal;
}

QRect ValueLabel::Room() const {
    // A right-aligned number grows to the left, towards its caption; a
    // centred one towards both sides.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    QRect room = contentsRect();
    if (horizontal & Qt::AlignRight)
        room.setLeft(room.left() + kGap);
    else if (horizontal & Qt::AlignLeft)
        room.setRight(room.right() - kGap);
    else
        room.adjust(kGap, 0, -kGap, 0);
    return room;
}

const QRawFont& ValueLabel::RawFont(const QFont& font) {
    // Linear search, comparing whole fonts; the list gains one entry per distinct size tried, so
    // it stays short.
    for (const auto& [known, raw] : m_rawFonts)
        if (known == font)
            return raw;
    m_rawFonts.emplace_back(font, QRawFont::fromFont(font));
    return m_rawFonts.back().second;
}

bool ValueLabel::LayOut(const QFont& font, const QString& text) {
    const QRawFont& raw = RawFont(font);
    const QList<quint32> glyphs =
        raw.isValid() ? raw.glyphIndexesForString(text) : QList<quint32>();
    // Glyph index 0 is a font's missing-glyph, so a run holding one falls back to ordinary text
    // drawing.
    m_laidOut = raw.isValid() && !glyphs.contains(0u);
    if (!m_laidOut) {
        m_textWidth = QFontMetrics(font).horizontalAdvance(text);
        return false;
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(advances.size());
    qreal x = 0;
    for (const QPointF& advance : advances) {
        positions.append(QPointF(x, 0));
        x += advance.x();
    }
    m_glyphs.setRawFont(raw);
    m_glyphs.setGlyphIndexes(glyphs);
    m_glyphs.setPositions(positions);
    // Rounded up so the fitting never counts the run narrower than it draws.
    m_textWidth = static_cast<int>(std::ceil(x));
    return true;
}

void ValueLabel::SetValue(const QString& text) {
    if (m_pointSize <= 0)
        m_pointSize = font().pointSizeF();
    QFont fitted = font();
    const int room = Room().width();
    // With a size of 9 and too little room, this tries 9, 8.5, 8 and so on, stopping at the first
    // fit or at 5.5, where the text may still overflow.
    for (double size = m_pointSize;; size -= 0.5) {
        fitted.setPointSizeF(size);
        LayOut(fitted, text);
        if (size - 0.5 < kSmallestPointSize || m_textWidth <= room)
            break;
    }
    // Without this flag, changeEvent would lay out the old text in the new font, since setText
    // comes after setFont.
    m_fitting = true;
    if (fitted != font())
        setFont(fitted);
    setText(text);
    m_fitting = false;
    Measure();
}

void ValueLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A font given from outside (not by the fitting above) lays the text out anew.
    if (event->type() == QEvent::FontChange && !m_fitting) {
        LayOut(font(), text());
        Measure();
    }
}

void ValueLabel::Measure() {
    const QFontMetrics normal(BaseFont());
    m_baseAscent = normal.ascent();
    m_baseHeight = normal.height();
}

int ValueLabel::Baseline() const {
    // Where a caption in the normal type, centred in the same height, has
    // its baseline.
    const QRect box = contentsRect();
    // Box top 0, height 20, normal height 15, ascent 12: 0 + 2 + 12 = 14.
    return box.top() + (box.height() - m_baseHeight) / 2 + m_baseAscent;
}

QRect ValueLabel::TextExtent() const {
    const QRect room = Room();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    int left = room.left();
    if (horizontal & Qt::AlignRight)
        left = room.right() + 1 - m_textWidth;
    else if (!(horizontal & Qt::AlignLeft))
        left = room.left() + (room.width() - m_textWidth) / 2;
    return QRect(left, 0, m_textWidth, height());
}

int ValueLabel::WidthNeeded() const {
    // Adds back what Room() takes off the label's width: the gap and the contents margins.
    return m_textWidth + (width() - Room().width());
}

void ValueLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole box is filled, as WA_OpaquePaintEvent requires.
    painter.fillRect(rect(), palette().brush(backgroundRole()));
    painter.setPen(palette().color(foregroundRole()));
    const QPoint origin(TextExtent().left(), Baseline());
    if (m_laidOut) {
        painter.drawGlyphRun(origin, m_glyphs);
    } else {
        painter.setFont(font());
        painter.drawText(origin, text());
    }
}
