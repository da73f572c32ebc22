/*
 * Keeps a temporary folder with a counter file named dev and a net folder of per-interface
 * attribute folders, and hands both to CIpHelper through Paths(). Write renders rows as the
 * kernel's two-header table with fixed packet, error and drop counts, and adds attribute files for
 * rows that keep withSysfs. WriteRaw and RemoveCounterFile put other text, or no file, in its
 * place. Attribute folders from earlier writes stay behind.
 */
#pragma once
// A stand-in for /proc/net/dev and /sys/class/net on disk, written by the
// tests so the real reader can be fed counters that no machine shows on
// demand (counters past 2^32, many interfaces, vanishing links).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

#include "core/c_ip_helper.h"

struct FakeInterface {
    std::string name;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    int index = 0;
    std::string address = "00:00:00:00:00:00";
    // Written to addr_len; the tests give 0 to rows whose address should read as empty.
    int addressLength = 6;
    int type = 1;
    bool withSysfs = true;  // false: a link gone before its attributes were read
};

class CounterFixture {
public:
    // The attribute folder exists from the start, so Paths() names a real folder even before the
    // first Write.
    CounterFixture() { QDir(m_dir.path()).mkpath(QStringLiteral("net")); }

    CounterSourcePaths Paths() const {
        return {(m_dir.path() + QStringLiteral("/dev")).toStdString(), (m_dir.path() + QStringLiteral("/net")).toStdString()};
    }

    // Rewrites the counter file (and the attribute folders) with these rows.
    void Write(const std::vector<FakeInterface>& interfaces) {
        std::string text =
            "Inter-|   Receive                                                |  Transmit\n"
            " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";
        for (const FakeInterface& row : interfaces) {
            // Each row's other counters are fixed: 10 packets received, 1 error, 2 drops and 3
            // multicast; 20 packets sent, 4 errors and 5 drops. The reader tests check these
            // numbers.
            text += row.name + ": " + std::to_string(row.received) + " 10 1 2 0 0 0 3 " + std::to_string(row.sent) +
                    " 20 4 5 0 0 0 0\n";
            if (row.withSysfs)
                WriteAttributes(row);
        }
        WriteFile(m_dir.path() + QStringLiteral("/dev"), text);
    }

    void WriteRaw(const std::string& text) { WriteFile(m_dir.path() + QStringLiteral("/dev"), text); }
    void RemoveCounterFile() { QFile::remove(m_dir.path() + QStringLiteral("/dev")); }

private:
    void WriteAttributes(const FakeInterface& row) {
        const QString dir = m_dir.path() + QStringLiteral("/net/") + QString::fromStdString(row.name);
        QDir().mkpath(dir + QStringLiteral("/statistics"));
        const auto put = [&dir](const char* file, const std::string& value) {
            WriteFile(dir + QLatin1Char('/') + QLatin1String(file), value + "\n");
        };
        put("ifindex", std::to_string(row.index));
        put("type", std::to_string(row.type));
        put("mtu", "1500");
        put("speed", "1000");
        put("address", row.address);
        put("addr_len", std::to_string(row.addressLength));
        put("flags", "0x1003");
        put("operstate", "up");
        put("tx_queue_len", "1000");
        put("ifalias", "");
        put("statistics/rx_nohandler", "7");
    }

    static void WriteFile(const QString& path, const std::string& text) {
        QFile file(path);
        // A file that cannot be opened is left as it was, and nothing reports it.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QTemporaryDir m_dir;
};
