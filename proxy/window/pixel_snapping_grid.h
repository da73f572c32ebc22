#pragma once

#include <QGridLayout>

// A grid that, at a scale of 1.5 or 2.5, moves the edges of its text
// boxes onto whole device pixels. A frame line that falls on half a pixel is
// not drawn at all there, and the box looks cut open. The boxes give up at
// most a pixel or two on each side; at whole scales nothing moves.
class PixelSnappingGrid : public QGridLayout {
public:
    using QGridLayout::QGridLayout;
    void setGeometry(const QRect& rect) override;
};
