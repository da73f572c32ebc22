#pragma once

#include <QHash>
#include <QObject>

#include "core/cipher.h"

class QWidget;

namespace cryptor {

// Feeds pointer movement over chosen widgets into an entropy pool,
// as positions in twips relative to a reference widget.
class MouseEntropyFeed : public QObject {
    Q_OBJECT
public:
    MouseEntropyFeed(EntropyPool& pool, QObject* parent = nullptr);

    // Moves over `source` count, measured from `reference`'s top-left corner
    // (a scroll area's viewport reports for the scroll area itself).
    void Watch(QWidget* source, QWidget* reference);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EntropyPool& pool_;
    QHash<QObject*, QWidget*> references_;
};

}  // namespace cryptor
