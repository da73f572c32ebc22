/*
 * Turns the interfaces of one reading into table rows. SetInterfaces swaps in the new rows and
 * tells views either that everything was reset or only that values changed. data gives each cell
 * as text for display, or as its raw number under SortRole, and right-aligns number columns. The
 * static helpers turn codes and speeds into words, returning an empty string for values they do
 * not know, so those cells stay blank. headerData hands out the fixed column titles.
 */
#include "interface_table_model.h"

namespace {

// Two lines each where that keeps the columns narrow; the copied text joins them.
const char* const kHeaders[InterfaceTableModel::ColumnCount] = {
    "Name",
    "Description",
    "Type",
    "MTU",
    "Speed",
    "Physical\naddress",
    "Admin\nstatus",
    "Operational\nstatus",
    "Bytes\nreceived",
    "Bytes\nsent",
    "Packets\nreceived",
    "Packets\nsent",
    "Errors\nreceived",
    "Errors\nsent",
    "Drops\nreceived",
    "Drops\nsent",
};

// This counts every column from BytesReceived to the end of the enum as a number, so any column
// added after them is right-aligned too.
bool IsNumberColumn(int column) {
    return column == InterfaceTableModel::Mtu || column == InterfaceTableModel::Speed ||
           column >= InterfaceTableModel::BytesReceived;
}

}  // namespace

InterfaceTableModel::InterfaceTableModel(QObject* parent, QLocale locale)
    : QAbstractTableModel(parent), m_locale(std::move(locale)) {}

void InterfaceTableModel::SetInterfaces(const CInterfaces& interfaces) {
    std::vector<CInterfaces::Object> rows(interfaces.begin(), interfaces.end());
    // Rows are the same only when the counts match and the names agree position by position; a
    // rename, an insertion or a reordering resets the model instead.
    bool sameRows = rows.size() == m_rows.size();
    for (std::size_t i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows[i]->InterfaceName() == m_rows[i]->InterfaceName();
    if (!sameRows) {
        // m_rows must change between begin and end, so that a view never pairs the old row count
        // with the new rows.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    m_rows = std::move(rows);
    // With no rows there is no range to report, since index(rowCount() - 1, ...) would be invalid.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int InterfaceTableModel::rowCount(const QModelIndex& parent) const {
    // Only the root has rows; no cell has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int InterfaceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString InterfaceTableModel::TypeName(qint64 ianaType) {
    switch (ianaType) {
        case 6:
            return QStringLiteral("Ethernet");
        case 23:
            return QStringLiteral("PPP");
        case 24:
            return QStringLiteral("Loopback");
        case 71:
            return QStringLiteral("Wireless");
        case 131:
            return QStringLiteral("Tunnel");
        case 199:
            return QStringLiteral("InfiniBand");
        case 0:
            return QString();  // not known: the link went before its attributes were read
        default:
            return QStringLiteral("Other");
    }
}

QString InterfaceTableModel::AdminStatusName(qint64 status) {
    return status == 1 ? QStringLiteral("Up") : status == 2 ? QStringLiteral("Down") : QString();
}

QString InterfaceTableModel::OperationalStatusName(qint64 status) {
    static const char* const kNames[] = {"Up",      "Down",        "Testing",         "Unknown",
                                         "Dormant", "Not present", "Lower layer down"};
    // Codes 1 to 7 pick kNames from index 0 up; zero, negatives and codes past the list give an
    // empty cell.
    if (status < 1 || status > static_cast<qint64>(std::size(kNames)))
        return QString();
    return QLatin1String(kNames[status - 1]);
}

QString InterfaceTableModel::SpeedText(qint64 bitsPerSecond) {
    // Zero or a negative speed shows an empty cell.
    if (bitsPerSecond <= 0)
        return QString();
    // The largest unit that divides exactly wins: 1000000000 gives "1 Gbit/s", 100000000 gives
    // "100 Mbit/s", and 1500000 stays "1500000 bit/s".
    if (bitsPerSecond % 1000000000 == 0)
        return QStringLiteral("%1 Gbit/s").arg(bitsPerSecond / 1000000000);
    if (bitsPerSecond % 1000000 == 0)
        return QStringLiteral("%1 Mbit/s").arg(bitsPerSecond / 1000000);
    return QStringLiteral("%1 bit/s").arg(bitsPerSecond);
}

QVariant InterfaceTableModel::data(const QModelIndex& index, int role) const {
    // An index past the rows or columns gets an empty variant and never reaches m_rows.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const CInterface& row = *m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment(IsNumberColumn(column) ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter);
    // Any other role, such as tooltips or colours, gets nothing.
    if (role != Qt::DisplayRole && role != SortRole)
        return {};
    const bool display = role == Qt::DisplayRole;
    // Shown as grouped locale text but sorted on the qint64, so 10 sorts above 9 rather than after
    // "1".
    const auto number = [&](qint64 value) -> QVariant {
        return display ? QVariant(m_locale.toString(value)) : QVariant(value);
    };
    switch (column) {
        case Name:
            return row.InterfaceName();
        case Description:
            return row.InterfaceDescription();
        case Type:
            return display ? QVariant(TypeName(row.InterfaceType()))
                           : QVariant(row.InterfaceType());
        case Mtu:
            return number(row.MaximumTransmissionUnit());
        case Speed:
            return display ? QVariant(SpeedText(row.Speed())) : QVariant(row.Speed());
        case PhysicalAddress:
            return row.AdapterAddress();
        case AdminStatus:
            return display ? QVariant(AdminStatusName(row.AdminStatus()))
                           : QVariant(row.AdminStatus());
        case OperationalStatus:
            return display ? QVariant(OperationalStatusName(row.OperationalStatus()))
                           : QVariant(row.OperationalStatus());
        case BytesReceived:
            return number(row.OctetsReceived());
        case BytesSent:
            return number(row.OctetsSent());
        case PacketsReceived:
            // Unicast and non-unicast packets are added, and both the shown text and the sort
            // value use the sum.
            return number(row.UnicastPacketsReceived() + row.NonunicastPacketsReceived());
        case PacketsSent:
            return number(row.UnicastPacketsSent() + row.NonunicastPacketsSent());
        case ErrorsReceived:
            return number(row.IncomingErrors());
        case ErrorsSent:
            return number(row.OutgoingErrors());
        case DropsReceived:
            return number(row.DiscardedIncomingPackets());
        case DropsSent:
            return number(row.DiscardedOutgoingPackets());
        default:
            return {};
    }
}

QVariant InterfaceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers, other roles and sections out of range fall back to the base class's
    // defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The line breaks in kHeaders reach the header unchanged.
    return QLatin1String(kHeaders[section]);
}
