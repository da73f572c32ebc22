#pragma once

#include <QWidget>

class ProxyServer;
class QLabel;
class QPushButton;
class QTableView;
class QTreeWidget;
class RequestTableModel;

// The requests the proxy handles, as they come: a table, newest at the bottom,
// and for the selected request its header lines as received and as forwarded,
// with what the policy changed marked. It watches the server only while it is
// open; closing it deletes it, which stops the watching.
class RequestsWindow : public QWidget {
    Q_OBJECT
public:
    explicit RequestsWindow(ProxyServer& server, QWidget* parent = nullptr);

    RequestTableModel* model() const { return model_; }

    QTableView* table = nullptr;
    QLabel* detailTitle = nullptr;
    QTreeWidget* lines = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* clearButton = nullptr;
    QLabel* countLabel = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showLines();
    void refreshCount();

    RequestTableModel* model_ = nullptr;
    bool followBottom_ = true;
};
