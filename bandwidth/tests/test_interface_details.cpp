// The interface details: the table's texts and sort values, keeping its rows
// across samples, and the text copied to the clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include "core/c_ip_helper.h"
#include "counter_fixture.h"
#include "qstring_printer.h"
#include "window/interface_details_window.h"
#include "window/interface_table_model.h"

namespace {

// Writes the rows and reads them with a new CIpHelper, so every table comes from a first read of
// the files as they are now.
std::shared_ptr<CInterfaces> Table(CounterFixture& fixture,
                                   const std::vector<FakeInterface>& rows) {
    fixture.Write(rows);
    CIpHelper helper(fixture.Paths());
    return helper.Interfaces();
}

// Every role's value is compared as text, using the display role unless another is asked for.
QString Cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.index(row, column).data(role).toString();
}

}  // namespace

TEST(InterfaceDetails, EachColumnShowsItsPropertyForPeople) {
    CounterFixture fixture;
    // lo has address length 0 and link type 772, while eth0 has a real-looking address and the
    // default type 1; the cases below check how these read back.
    const auto interfaces = Table(fixture, {{"lo", 123456, 654321, 1, "00:00:00:00:00:00", 0, 772},
                                            {"eth0", 5, 6, 2, "00:0c:29:05:ab:10", 6, 1}});
    // A fixed US English locale makes the totals group with commas, as in "123,456", whatever the
    // machine's own locale.
    InterfaceTableModel model(nullptr, QLocale(QLocale::English, QLocale::UnitedStates));
    model.SetInterfaces(*interfaces);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), InterfaceTableModel::ColumnCount);
    EXPECT_EQ(model.headerData(InterfaceTableModel::PhysicalAddress, Qt::Horizontal).toString(),
              "Physical\naddress");

    struct Case {
        int row;
        InterfaceTableModel::Column column;
        const char* shown;
    };
    // The expected texts show how the reader renders values: a 1000 Mbit/s link as "1 Gbit/s", and
    // each address byte as upper-case hex with a single leading zero dropped but 00 kept.
    const Case cases[] = {
        {0, InterfaceTableModel::Name, "lo"},
        {0, InterfaceTableModel::Type, "Loopback"},
        {0, InterfaceTableModel::PhysicalAddress, ""},
        {0, InterfaceTableModel::BytesReceived, "123,456"},
        {0, InterfaceTableModel::BytesSent, "654,321"},
        {1, InterfaceTableModel::Type, "Ethernet"},
        {1, InterfaceTableModel::Mtu, "1,500"},
        {1, InterfaceTableModel::Speed, "1 Gbit/s"},
        {1, InterfaceTableModel::PhysicalAddress, "00-C-29-5-AB-10"},
        {1, InterfaceTableModel::AdminStatus, "Up"},
        {1, InterfaceTableModel::OperationalStatus, "Up"},
        {1, InterfaceTableModel::PacketsReceived,
         "10"},  // the fixture's packet, error and drop counts
        {1, InterfaceTableModel::PacketsSent, "20"},
        {1, InterfaceTableModel::ErrorsReceived, "1"},
        {1, InterfaceTableModel::ErrorsSent, "4"},
        {1, InterfaceTableModel::DropsReceived, "2"},
        {1, InterfaceTableModel::DropsSent, "5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell(model, c.row, c.column), QString::fromUtf8(c.shown))
            << c.row << "/" << c.column;

    // SpeedText takes bits per second; a speed that is not a whole number of Gbit/s stays in
    // Mbit/s, and 0 gives no text.
    EXPECT_EQ(InterfaceTableModel::SpeedText(100'000'000), "100 Mbit/s");
    EXPECT_EQ(InterfaceTableModel::SpeedText(2'500'000'000), "2500 Mbit/s");
    EXPECT_EQ(InterfaceTableModel::SpeedText(0), "");
    EXPECT_EQ(InterfaceTableModel::OperationalStatusName(7), "Lower layer down");
    EXPECT_EQ(InterfaceTableModel::OperationalStatusName(9), "");
}

TEST(InterfaceDetails, NumbersSortAsNumbersAndASampleKeepsTheSelection) {
    CounterFixture fixture;
    InterfaceDetailsWindow window;
    window.SetInterfaces(*Table(fixture, {{"a", 900, 0, 1}, {"b", 10000, 0, 2}, {"c", 50, 0, 3}}));
    QTableView* table = window.Table();
    // Sorts by BytesReceived, highest first; names() reads the rows in the order the view's model
    // shows them.
    table->sortByColumn(InterfaceTableModel::BytesReceived, Qt::DescendingOrder);
    const auto names = [table] {
        QStringList list;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            list.append(Cell(*table->model(), row, InterfaceTableModel::Name));
        return list;
    };
    EXPECT_EQ(names(), (QStringList{"b", "a", "c"}));  // as texts "900" would come first

    // Row 1 is "a" at 900 bytes. The next sample lifts it to 20000, so it moves to the top, and
    // the selection must move with it rather than stay on row 1.
    table->selectRow(1);
    window.SetInterfaces(
        *Table(fixture, {{"a", 20000, 0, 1}, {"b", 10000, 0, 2}, {"c", 50, 0, 3}}));
    EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(Cell(*table->model(), selected[0].row(), InterfaceTableModel::Name), "a");

    // A new set of interfaces replaces the rows.
    window.SetInterfaces(*Table(fixture, {{"a", 20000, 0, 1}}));
    EXPECT_EQ(names(), (QStringList{"a"}));
}

TEST(InterfaceDetails, CopyGivesTheSelectedRowsOrTheWholeTableAsTabSeparatedLines) {
    CounterFixture fixture;
    InterfaceDetailsWindow window;
    window.SetInterfaces(*Table(fixture, {{"lo", 1, 2, 1}, {"eth0", 3, 4, 2}}));
    // One header line plus one line per row; SkipEmptyParts drops the empty piece after a trailing
    // line end.
    const QStringList all = window.TableText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].startsWith(
        QStringLiteral("Name\tDescription\tType\tMTU\tSpeed\tPhysical address\t")));
    // One tab fewer than there are columns means every column is present, empty ones included.
    EXPECT_EQ(all[0].count(QLatin1Char('\t')), InterfaceTableModel::ColumnCount - 1);
    EXPECT_TRUE(all[1].startsWith(QStringLiteral("lo\t")));
    EXPECT_EQ(all[2].count(QLatin1Char('\t')), InterfaceTableModel::ColumnCount - 1);

    // Clearing first keeps text left in the clipboard from passing the check.
    QGuiApplication::clipboard()->clear();
    window.Table()->selectRow(1);
    // Ctrl+C on the table with one row selected copies the header and that row only; with no sort
    // set, view row 1 is eth0.
    QTest::keyClick(window.Table(), Qt::Key_C, Qt::ControlModifier);
    const QStringList copied =
        QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_TRUE(copied[1].startsWith(QStringLiteral("eth0\t")));
}
