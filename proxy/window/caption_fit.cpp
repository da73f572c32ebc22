/*
 * Chooses one font size for a whole form so that every caption control fits before its neighbour,
 * then places those controls. The form's font is set at each trial size because sizeHint reads it,
 * which lets AllFit judge the size just tried.
 */
#include "window/caption_fit.h"

#include <QFont>
#include <QWidget>

#include <algorithm>

namespace {

constexpr qreal kDesignedPointSize = 8.0;
constexpr qreal kSmallestPointSize = 6.0;

bool AllFit(const QList<CaptionPlace>& captions) {
    return std::all_of(captions.begin(), captions.end(), [](const CaptionPlace& c) {
        return c.designed.left() + c.control->sizeHint().width() <= c.roomRight;
    });
}

}  // namespace

void FitCaptions(QWidget* form, const QList<CaptionPlace>& captions) {
    QFont font = form->font();
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), font.family()});
    // This tries 8, 7.5, 7, 6.5 and 6 points. If none fits, the loop ends with 6 points left set.
    for (qreal size = kDesignedPointSize; size >= kSmallestPointSize; size -= 0.5) {
        font.setPointSizeF(size);
        form->setFont(font);
        if (AllFit(captions))
            break;
    }
    for (const CaptionPlace& c : captions) {
        const QSize hint = c.control->sizeHint();
        const int width =
            std::clamp(hint.width(), c.designed.width(), c.roomRight - c.designed.left());
        const int height = std::max(hint.height(), c.designed.height());
        // Subtracting half of (height - 1) keeps the designed vertical centre when a taller hint
        // grows the box.
        const int top = c.designed.center().y() - (height - 1) / 2;
        c.control->setGeometry(c.designed.left(), top, width, height);
    }
}
