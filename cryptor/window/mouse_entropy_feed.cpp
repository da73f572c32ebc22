/*
 * Turns pointer movement over watched widgets into entropy. Watch makes this object the widget's
 * event filter and records its reference widget; each move is then mapped into the reference's
 * coordinates, scaled to twips and added to the pool.
 */
#include "window/mouse_entropy_feed.h"

#include <QMouseEvent>
#include <QWidget>

#include "core/cipher.h"
#include "window/twips.h"

namespace cryptor {

MouseEntropyFeed::MouseEntropyFeed(EntropyPool& pool, QObject* parent) : QObject(parent), pool_(pool) {}

void MouseEntropyFeed::Watch(QWidget* source, QWidget* reference) {
    // Without tracking, moves arrive only while a button is held.
    source->setMouseTracking(true);
    references_.insert(source, reference);
    source->installEventFilter(this);
    // Drops a destroyed source from the hash, so a later widget at the same address is not taken
    // for it.
    connect(source, &QObject::destroyed, this, [this](QObject* gone) { references_.remove(gone); });
}

bool MouseEntropyFeed::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto source = qobject_cast<QWidget*>(watched);
        // An object missing from the hash gives null here, so its moves add nothing.
        QWidget* reference = references_.value(watched);
        if (source && reference) {
            const QPointF at = source->mapTo(reference, static_cast<QMouseEvent*>(event)->position());
            pool_.AddMouseEntropy(static_cast<float>(at.x() * kTwipsPerPixel),
                            static_cast<float>(at.y() * kTwipsPerPixel));
        }
    }
    // The move is never consumed; the widget still receives it.
    return QObject::eventFilter(watched, event);
}

}  // namespace cryptor
