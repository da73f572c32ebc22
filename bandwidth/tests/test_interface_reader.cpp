// The interface table reader: against this machine's own counters, and
// against counter files written by the test for what no machine shows on
// demand.
#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/adapter_address.h"
#include "core/c_interfaces.h"
#include "core/c_ip_helper.h"
#include "core/link_attributes.h"
#include "core/small_file.h"
#include "counter_fixture.h"

namespace {

// Totals and row count from one independent pass over /proc/net/dev, to compare with the reader.
struct Sums {
    qint64 received = 0;
    qint64 sent = 0;
    int rows = 0;
};

// An independent reading of /proc/net/dev: name, then 8 receive and 8 send counters.
Sums SumProcNetDev() {
    std::ifstream file("/proc/net/dev");
    std::string line;
    std::getline(file, line);
    std::getline(file, line);
    Sums sums;
    while (std::getline(file, line)) {
        std::istringstream fields(line.substr(line.find(':') + 1));
        qint64 value[16] = {};
        for (qint64& v : value)
            fields >> v;
        sums.received += value[0];
        sums.sent += value[8];
        ++sums.rows;
    }
    return sums;
}

// First line of one sysfs attribute of a link; empty when the file cannot be read.
std::string SysAttribute(const QString& name, const char* file) {
    std::ifstream in("/sys/class/net/" + name.toStdString() + "/" + file);
    std::string value;
    std::getline(in, value);
    return value;
}

}  // namespace

TEST(InterfaceReaderOnThisMachine, TotalsAreTheSumsOfEveryInterfaceWithinTheTrafficOfThatMoment) {
    CIpHelper helper;
    // Before its first read, a helper reports zero totals.
    EXPECT_EQ(helper.BytesReceived(), 0);
    EXPECT_EQ(helper.BytesSent(), 0);
    // The reader's own read happens between these two passes.
    const Sums before = SumProcNetDev();
    const auto interfaces = helper.Interfaces();
    const Sums after = SumProcNetDev();

    ASSERT_TRUE(helper.Supported());
    // The row count is compared with the later pass, which holds as long as no link comes or goes
    // during the test.
    EXPECT_EQ(interfaces->Count(), after.rows);
    // Counters only grow, so the reader's totals lie between two readings taken around it.
    EXPECT_GE(helper.BytesReceived(), before.received);
    EXPECT_LE(helper.BytesReceived(), after.received);
    EXPECT_GE(helper.BytesSent(), before.sent);
    EXPECT_LE(helper.BytesSent(), after.sent);
}

TEST(InterfaceReaderOnThisMachine, EveryInterfaceCarriesItsKernelAttributesAndLoopbackCounts) {
    CIpHelper helper;
    const auto interfaces = helper.Interfaces();
    bool sawLoopback = false;
    qint64 received = 0;
    for (const auto& row : *interfaces) {
        SCOPED_TRACE(row->InterfaceName().toStdString());
        EXPECT_EQ(row->InterfaceIndex(), std::stoll(SysAttribute(row->InterfaceName(), "ifindex")));
        EXPECT_EQ(row->MaximumTransmissionUnit(),
                  std::stoll(SysAttribute(row->InterfaceName(), "mtu")));
        EXPECT_EQ(
            row->AdminStatus(),
            (std::stoll(SysAttribute(row->InterfaceName(), "flags"), nullptr, 16) & 1) ? 1 : 2);
        EXPECT_EQ(row->OperationalStatus(),
                  OperationalStatusNumber(SysAttribute(row->InterfaceName(), "operstate")));
        EXPECT_GE(row->UnicastPacketsReceived(), 0);
        EXPECT_FALSE(row->LastChange().isValid());
        received += row->OctetsReceived();
        // The real lo is expected to have type 24 and six zero bytes shown as 00 groups.
        if (row->InterfaceName() == QLatin1String("lo")) {
            sawLoopback = true;
            EXPECT_EQ(row->InterfaceType(), 24);
            EXPECT_EQ(row->AdapterAddress(), QStringLiteral("00-00-00-00-00-00"));
        }
    }
    EXPECT_TRUE(sawLoopback);
    // The sum of every row's received bytes must equal the reader's total, so no row is left out
    // of it.
    EXPECT_EQ(received, helper.BytesReceived());
}

TEST(InterfaceReaderOnThisMachine, EachReadBuildsANewCollectionAndSettingOneKeepsTheTotals) {
    CIpHelper helper;
    const auto first = helper.Interfaces();
    const auto second = helper.Interfaces();
    // Two reads give two collections, and Current() hands back the latest.
    EXPECT_NE(first, second);
    EXPECT_EQ(helper.Current(), second);
    ASSERT_GT(first->Count(), 0);
    // Item numbers positions from 1, so Item(1) is the first row of each read.
    EXPECT_NE(first->Item(1), second->Item(1));  // fresh objects, not the old ones refilled

    const qint64 received = helper.BytesReceived();
    helper.SetInterfaces(std::make_shared<CInterfaces>());
    EXPECT_EQ(helper.Current()->Count(), 0);
    EXPECT_EQ(helper.BytesReceived(), received);
}

TEST(InterfaceReaderOnFiles, TotalsAddEveryRowIn64BitsAndRowsKeepTheTableOrder) {
    CounterFixture fixture;
    // 2^32 and beyond, where 32-bit counters would have wrapped.
    fixture.Write({{"eth0", 1000, 4294967296ULL + 5, 2},
                   {"lo", 2500, 6000000000000ULL, 1},
                   {"wg0", 0, 0, 3, "", 0, 65534}});
    CIpHelper helper(fixture.Paths());
    const auto interfaces = helper.Interfaces();
    ASSERT_TRUE(helper.Supported());
    ASSERT_EQ(interfaces->Count(), 3);
    EXPECT_EQ(helper.BytesReceived(), 3500);
    EXPECT_EQ(helper.BytesSent(), 4294967296LL + 5 + 6000000000000LL);

    // Item(1) is eth0 even though lo has the lower index: rows keep the counter file's order.
    const auto eth0 = interfaces->Item(1);
    EXPECT_EQ(eth0->InterfaceName(), QStringLiteral("eth0"));
    EXPECT_EQ(eth0->InterfaceIndex(), 2);
    // The type file's 1 reads back as 6, and the speed file's 1000 as 1000000000, the speed in
    // bits per second.
    EXPECT_EQ(eth0->InterfaceType(), 6);
    EXPECT_EQ(eth0->Speed(), 1000000000);
    EXPECT_EQ(eth0->MaximumTransmissionUnit(), 1500);
    EXPECT_EQ(eth0->AdminStatus(), 1);
    EXPECT_EQ(eth0->OperationalStatus(), 1);
    // The fixture's row: 10 packets of which 3 multicast, 1 error, 2 dropped;
    // sent 20 packets, 4 errors, 5 dropped.
    EXPECT_EQ(eth0->UnicastPacketsReceived(), 7);
    EXPECT_EQ(eth0->NonunicastPacketsReceived(), 3);
    EXPECT_EQ(eth0->IncomingErrors(), 1);
    EXPECT_EQ(eth0->DiscardedIncomingPackets(), 2);
    EXPECT_EQ(eth0->UnknownProtocolPackets(), 7);
    EXPECT_EQ(eth0->UnicastPacketsSent(), 20);
    EXPECT_EQ(eth0->OutgoingErrors(), 4);
    EXPECT_EQ(eth0->DiscardedOutgoingPackets(), 5);
    EXPECT_EQ(eth0->OutputQueueLength(), 1000);
    EXPECT_EQ(eth0->OctetsSent(), 4294967296LL + 5);
    // wg0 was written with type 65534 and address length 0: its type reads back as 131 and its
    // address as a null QString.
    EXPECT_EQ(interfaces->Item(3)->InterfaceType(), 131);
    EXPECT_EQ(interfaces->Item(3)->AdapterAddress(), QString());
}

TEST(InterfaceReaderOnFiles, ManyInterfacesAreAllRead) {
    CounterFixture fixture;
    std::vector<FakeInterface> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back({"veth" + std::to_string(i), 10, 1, i});
    fixture.Write(rows);
    CIpHelper helper(fixture.Paths());
    const auto interfaces = helper.Interfaces();
    EXPECT_EQ(interfaces->Count(), 60);
    EXPECT_EQ(interfaces->Item(60)->InterfaceName(), QStringLiteral("veth60"));
    EXPECT_EQ(helper.BytesReceived(), 600);
}

TEST(InterfaceReaderOnFiles, ALinkGoneBeforeItsAttributesStillCountsItsTraffic) {
    CounterFixture fixture;
    FakeInterface gone{"gone0", 700, 300, 9};
    // gone0 has no attribute folder: its index reads as 0, yet its 700 bytes join lo's 100 in a
    // total of 800.
    gone.withSysfs = false;
    fixture.Write({{"lo", 100, 100, 1}, gone});
    CIpHelper helper(fixture.Paths());
    const auto interfaces = helper.Interfaces();
    ASSERT_EQ(interfaces->Count(), 2);
    EXPECT_EQ(interfaces->Item(2)->InterfaceIndex(), 0);
    EXPECT_EQ(helper.BytesReceived(), 800);
}

TEST(InterfaceReaderOnFiles, TotalsFollowTheLatestRead) {
    CounterFixture fixture;
    fixture.Write({{"lo", 100, 200, 1}});
    CIpHelper helper(fixture.Paths());
    helper.Interfaces();
    fixture.Write({{"lo", 150, 260, 1}});
    helper.Interfaces();
    // Totals are replaced by the latest read, not added to: 150, not 100 + 150.
    EXPECT_EQ(helper.BytesReceived(), 150);
    EXPECT_EQ(helper.BytesSent(), 260);
}

TEST(InterfaceReaderOnFiles, UnreadableCountersGiveAnEmptyTableZeroTotalsAndNotSupported) {
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file at all
    };
    // The cut-short row has 3 of its 16 counters; in the last case the ninth counter, the first
    // one for sent traffic, is a word.
    const Case cases[] = {
        {"no counter file", nullptr},
        {"empty file", ""},
        {"not the counter table", "hello\nworld\n"},
        {"row cut short", "Inter-| Receive | Transmit\n face |bytes|bytes\n  lo: 1 2 3\n"},
        {"row with a word for a counter",
         "Inter-| Receive | Transmit\n face |bytes|bytes\n  lo: 1 2 3 4 5 6 7 8 x 1 2 3 4 5 6 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CounterFixture fixture;
        fixture.Write({{"lo", 100, 200, 1}});
        CIpHelper helper(fixture.Paths());
        // A good read comes first, so each case shows Supported turning false and the earlier
        // table and totals being dropped.
        helper.Interfaces();
        ASSERT_TRUE(helper.Supported());
        if (c.text)
            fixture.WriteRaw(c.text);
        else
            fixture.RemoveCounterFile();
        const auto interfaces = helper.Interfaces();
        EXPECT_FALSE(helper.Supported());
        EXPECT_EQ(interfaces->Count(), 0);
        EXPECT_EQ(helper.BytesReceived(), 0);
        EXPECT_EQ(helper.BytesSent(), 0);
    }
    EXPECT_EQ(CIpHelper::NotSupportedMessage(),
              QStringLiteral("IP Helper is not supported by this system."));
}

// Each byte is upper-case hex without a leading zero, except that 0 is written 00: 0x05 gives "5",
// 0x08 gives "8" and 0x00 gives "00"; bytes are joined by '-'.
TEST(AdapterAddress, BytesAreUpperCaseHexWithoutLeadingZeroAndZeroIsDoubleZero) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{0x00, 0x0C, 0x29, 0x05, 0xAB, 0x10}, "00-C-29-5-AB-10"},
        {{0x00, 0x50, 0x56, 0xC0, 0x00, 0x08}, "00-50-56-C0-00-8"},
        {{}, ""},
        {{0xFF}, "FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAdapterAddress(c.bytes), QString::fromLatin1(c.text));
}

// The length says how many bytes to read. A longer text is read only that far, and a trailing line
// end does no harm; a text shorter than its length, or any malformed byte, gives no bytes at all.
TEST(AdapterAddress, KernelTextIsReadUpToItsLengthAndDamagedTextGivesNoAddress) {
    struct Case {
        const char* text;
        std::size_t length;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"00:0c:29:05:ab:10\n", 6, {0x00, 0x0C, 0x29, 0x05, 0xAB, 0x10}},
        {"00:0c:29:05:ab:10", 2, {0x00, 0x0C}},
        {"00:0c", 6, {}},     // shorter than its stated length
        {"00:0g:29", 3, {}},  // not hexadecimal
        {"000:1:2", 3, {}},   // a byte of three digits
        {"00-0c-29", 3, {}},  // wrong separator
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHardwareAddress(c.text, c.length), c.bytes);
    }
}

TEST(CInterfacesCollection, NumberedFromOneInOrderOfAdding) {
    CInterfaces collection;
    std::vector<CInterfaces::Object> added;
    for (const char* name : {"a", "b", "c"}) {
        auto objInterface = std::make_shared<CInterface>();
        objInterface->SetInterfaceName(QString::fromLatin1(name));
        // Add moves the caller's pointer into the collection, leaving it null, and returns the
        // stored object, which Item(1) must match.
        added.push_back(collection.Add(objInterface));
        EXPECT_EQ(objInterface, nullptr);  // the caller's next row starts from a new object
    }
    EXPECT_EQ(collection.Count(), 3);
    EXPECT_EQ(collection.Item(1), added[0]);
    EXPECT_EQ(collection.Item(3)->InterfaceName(), QStringLiteral("c"));

    // Removing position 2 shifts "c" from 3 to 2, and walking the collection follows the new
    // order.
    collection.Remove(2);
    EXPECT_EQ(collection.Count(), 2);
    EXPECT_EQ(collection.Item(2), added[2]);
    QStringList walked;
    for (const auto& objInterface : collection)
        walked << objInterface->InterfaceName();
    EXPECT_EQ(walked, QStringList({QStringLiteral("a"), QStringLiteral("c")}));

    // Both Item and Remove reject these: 0 and -1 lie below the first position, and 3 is one past
    // the last of the two remaining.
    for (long long outside : {0LL, 3LL, -1LL}) {
        EXPECT_THROW(collection.Item(outside), std::out_of_range);
        EXPECT_THROW(collection.Remove(outside), std::out_of_range);
    }
}

TEST(InterfaceReaderOnFiles, AttributesAreReadAgainOnlyForANewSetOfLinksOrWhenAskedForAtEveryRead) {
    CounterFixture fixture;
    fixture.Write({{"lo", 100, 100, 1}, {"eth0", 500, 50, 2}});
    CIpHelper helper(fixture.Paths());
    helper.Interfaces();
    // AttributeReads counts passes over the attribute files; the first read makes one.
    EXPECT_EQ(helper.AttributeReads(), 1);

    // The same links with new counters and a new index: counters follow at
    // once, the attributes are not read again.
    fixture.Write({{"lo", 200, 200, 1}, {"eth0", 900, 60, 5}});
    auto interfaces = helper.Interfaces();
    EXPECT_EQ(helper.AttributeReads(), 1);
    EXPECT_EQ(interfaces->Item(2)->OctetsReceived(), 900);
    // The index stays 2 even though the file now says 5, because attributes come from the earlier
    // pass; counters are new: 200 + 900 = 1100 received.
    EXPECT_EQ(interfaces->Item(2)->InterfaceIndex(), 2);
    EXPECT_EQ(helper.BytesReceived(), 1100);

    // Someone looks at the attributes: read at every sample.
    helper.SetAttributesEverySample(true);
    interfaces = helper.Interfaces();
    EXPECT_EQ(interfaces->Item(2)->InterfaceIndex(), 5);
    helper.Interfaces();
    // With attributes read at every sample, the two reads bring the count from 1 to 3, and the new
    // index 5 shows.
    EXPECT_EQ(helper.AttributeReads(), 3);
    helper.SetAttributesEverySample(false);

    // A link comes, one goes, or they change places: read again.
    const std::vector<std::vector<FakeInterface>> sets = {
        {{"lo", 200, 200, 1}, {"eth0", 900, 60, 5}, {"wg0", 1, 1, 6, "", 0, 65534}},
        {{"lo", 200, 200, 1}, {"wg0", 1, 1, 6, "", 0, 65534}},
        {{"wg0", 1, 1, 6, "", 0, 65534}, {"lo", 200, 200, 1}},
    };
    // Each set differs from the one before by an added link, a removed link or a swapped order,
    // and each costs exactly one more pass; Item(1) then carries the new first link's name and
    // index.
    qint64 reads = helper.AttributeReads();
    for (const auto& set : sets) {
        fixture.Write(set);
        interfaces = helper.Interfaces();
        EXPECT_EQ(helper.AttributeReads(), ++reads);
        EXPECT_EQ(interfaces->Item(1)->InterfaceName().toStdString(), set[0].name);
        EXPECT_EQ(interfaces->Item(1)->InterfaceIndex(), set[0].index);
    }
}

TEST(RereadFileOnDisk, EachReadSeesTheFileAsItIsNowAndFollowsAReplacementOrRemoval) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("counters")).toStdString();
    // put writes either in place or to a side file renamed over the path, which gives the path a
    // new file.
    const auto put = [&path](const char* text, bool replace) {
        const std::string target = replace ? path + ".new" : path;
        std::ofstream(target, std::ios::trunc) << text;
        if (replace)
            std::rename(target.c_str(), path.c_str());
    };
    RereadFile file(path);
    std::string text;
    // Read fails before the file exists and keeps no descriptor, so the next Read opens the file
    // by its path.
    EXPECT_FALSE(file.Read(text));
    put("first", false);
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "first");
    // Truncating in place keeps the same open file; Read seeks back to the start and takes the
    // longer text whole.
    put("second, longer", false);  // rewritten in place
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "second, longer");
    // The rename over the path unlinks the old file, whose link count drops to zero, so Read
    // closes it and opens the new one by path.
    put("third", true);  // replaced by another file
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "third");
    std::remove(path.c_str());
    // After removal there is no file to open again: Read fails and leaves out empty.
    EXPECT_FALSE(file.Read(text));
    EXPECT_TRUE(text.empty());
}
