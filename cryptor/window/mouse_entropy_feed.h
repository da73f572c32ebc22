#pragma once

#include <QHash>
#include <QObject>

class QWidget;

namespace cryptor {

// Feeds pointer movement over chosen widgets into the cipher's entropy pool,
// as positions in twips relative to a reference widget.
class MouseEntropyFeed : public QObject {
    Q_OBJECT
public:
    explicit MouseEntropyFeed(QObject* parent = nullptr);

    // Moves over `source` count, measured from `reference`'s top-left corner
    // (a scroll area's viewport reports for the scroll area itself).
    void Watch(QWidget* source, QWidget* reference);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QObject*, QWidget*> references_;
};

}  // namespace cryptor
