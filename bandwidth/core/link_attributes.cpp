/*
 * Reads one interface's attributes from its sysfs directory and converts kernel codes into the
 * record's numbering. ReadLinkAttributes opens the directory once, reads each attribute file
 * relative to it and parses numbers with Number, falling back to 0 or -1 when a file is missing or
 * not numeric. IanaInterfaceType and OperationalStatusNumber map the kernel's hardware type and
 * operstate word; DriverName supplies a description when no alias is set.
 */
#include "link_attributes.h"

#include <charconv>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "adapter_address.h"
#include "small_file.h"

namespace {

std::int64_t Number(const std::string& text, int base = 10, std::int64_t fallback = 0) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Skips a "0x" prefix on hex text, which from_chars does not accept; "0x" alone is not skipped
    // and then reads as the fallback.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        first += 2;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    // Text that does not start with a digit gives the fallback; characters after the number are
    // ignored, so "42abc" reads 42.
    if (error != std::errc() || end == first)
        return fallback;
    return value;
}

std::string DriverName(int directory) {
    char target[PATH_MAX];
    // One byte is kept spare; readlinkat does not end the text with a terminator, so the string is
    // built from the returned length.
    const ssize_t length = ::readlinkat(directory, "device/driver", target, sizeof target - 1);
    if (length <= 0)
        return {};
    const std::string path(target, static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    // The driver is the last path component: "a/b/drv" gives "drv".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::int64_t IanaInterfaceType(std::int64_t hardwareType, bool wireless) {
    switch (hardwareType) {
    case 1:  // Ethernet and everything that looks like it
        return wireless ? 71 : 6;
    case 772:  // loopback
        return 24;
    case 512:  // PPP
        return 23;
    case 32:  // InfiniBand
        return 199;
    case 768: case 769: case 776: case 778: case 823:  // IP-in-IP, SIT, GRE tunnels
    case 65534:  // tun devices, WireGuard
        return 131;
    default:
        return 1;  // other
    }
}

std::int64_t OperationalStatusNumber(const std::string& operstate) {
    static const char* const kWords[] = {"up", "down", "testing", "unknown", "dormant", "notpresent", "lowerlayerdown"};
    for (std::size_t i = 0; i < std::size(kWords); ++i)
        if (operstate == kWords[i])
            return static_cast<std::int64_t>(i) + 1;
    return 0;
}

LinkAttributes ReadLinkAttributes(const std::string& sysClassNet, const std::string& name) {
    LinkAttributes link;
    // Kernel interface names never hold '/', so this only guards against a
    // damaged counter file steering the reads elsewhere.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return link;
    // O_DIRECTORY makes a name that is not a directory fail to open; a failure returns every field
    // at its default.
    const int directory = ::open((sysClassNet + "/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return link;
    // Every attribute file is opened relative to this one descriptor, so all reads come from the
    // directory opened above.
    const auto attribute = [directory](const char* file) { return ReadFirstLine(file, directory); };

    link.index = Number(attribute("ifindex"));
    const bool wireless = ::faccessat(directory, "wireless", F_OK, 0) == 0;
    // An unreadable type reads as -1, which no case matches, so it maps to 1 (other).
    link.type = IanaInterfaceType(Number(attribute("type"), 10, -1), wireless);
    link.mtu = Number(attribute("mtu"));
    // Mbit/s, or -1 / unreadable when the link has no speed (loopback, down, virtual).
    const std::int64_t megabits = Number(attribute("speed"), 10, -1);
    // "1000" becomes 1,000,000,000 bits per second; 0 or -1 become 0.
    link.speed = megabits > 0 ? megabits * 1000000 : 0;
    const std::int64_t addressLength = Number(attribute("addr_len"));
    // The address is parsed only when a positive length is known; otherwise it stays empty.
    if (addressLength > 0)
        link.address = ParseHardwareAddress(attribute("address"), static_cast<std::size_t>(addressLength));
    const std::string flags = attribute("flags");
    // Missing flags leave adminStatus at 0 rather than guessing up or down.
    if (!flags.empty())
        link.adminStatus = (Number(flags, 16) & 0x1) ? 1 : 2;  // IFF_UP
    link.operStatus = OperationalStatusNumber(attribute("operstate"));
    link.unknownProtocolPackets = Number(attribute("statistics/rx_nohandler"));
    link.outputQueueLength = Number(attribute("tx_queue_len"));
    link.description = attribute("ifalias");
    // An empty alias falls back to the driver's name, which may itself be empty.
    if (link.description.empty())
        link.description = DriverName(directory);
    ::close(directory);
    return link;
}
