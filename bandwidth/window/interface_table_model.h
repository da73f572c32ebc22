#pragma once
// Every interface of the last reading as a table: one row per interface, one
// column per property the reader fills. Display texts are for people; the
// sort role holds the raw value, so numbers sort as numbers.
#include <QAbstractTableModel>
#include <QLocale>
#include <QVariant>

#include <vector>

#include "core/c_interfaces.h"

class InterfaceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Name,
        Description,
        Type,
        Mtu,
        Speed,
        PhysicalAddress,
        AdminStatus,
        OperationalStatus,
        BytesReceived,
        BytesSent,
        PacketsReceived,
        PacketsSent,
        ErrorsReceived,
        ErrorsSent,
        DropsReceived,
        DropsSent,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;

    explicit InterfaceTableModel(QObject* parent = nullptr, QLocale locale = QLocale::system());

    // Takes the new reading. When the same interfaces are listed in the same
    // order only the values change, so a view keeps its selection and order.
    void SetInterfaces(const CInterfaces& interfaces);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static QString TypeName(qint64 ianaType);
    static QString AdminStatusName(qint64 status);
    static QString OperationalStatusName(qint64 status);
    static QString SpeedText(qint64 bitsPerSecond);

private:
    std::vector<CInterfaces::Object> m_rows;
    QLocale m_locale;
};
