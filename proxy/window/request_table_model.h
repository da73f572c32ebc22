#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>

#include <vector>

#include "core/proxy_server.h"
#include "core/request_history.h"

// The table of requests over the core's history. While it exists it is the
// server's note sink; notes are queued as they come and taken into the table
// in batches, so that a busy proxy does not make the view repaint for every
// request.
class RequestTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Client, Method, Host, Path, Status, Size, ColumnCount };
    static constexpr int kBatchMs = 200;

    explicit RequestTableModel(ProxyServer& server, QObject* parent = nullptr,
                               qsizetype capacity = RequestHistory::kDefaultCapacity);
    ~RequestTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const RequestEntry& entry(int row) const { return history_.at(row); }
    const RequestHistory& history() const { return history_; }

    void setPaused(bool paused);
    void clear();
    // Takes what has arrived since the last batch into the table now.
    void takeArrivals();
    // Stops watching the server for good; the rows stay.
    void detach();

signals:
    void arrivalsTaken();

private:
    struct Arrival {
        int slot = 0;
        bool isRequest = false;
        RequestEntry request;
        AnswerNote answer;
    };

    QPointer<ProxyServer> server_;
    RequestHistory history_;
    std::vector<Arrival> arrivals_;
    QTimer batch_;
};
