/*
 * Splits the text of /proc/net/dev into one DevCounters per row. The first two lines must each
 * contain '|' and are skipped as headers. Every later non-blank line is cut at its first colon
 * into a trimmed name and sixteen counters, read in order by std::from_chars. One malformed line
 * fails the whole parse, so a caller never gets part of a table.
 */
#include "proc_net_dev.h"

#include <charconv>

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // '\r' is dropped only at the end, so a line ending in CRLF still ends in a readable last
    // counter.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads the next whitespace-separated unsigned number; false when there is none.
bool NextNumber(std::string_view& rest, std::uint64_t& value) {
    rest = Trim(rest);
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The digits must end at a space, a tab or the line end, so "12x" or a negative "-1" fails
    // instead of yielding a number.
    if (error != std::errc() || (end != last && *end != ' ' && *end != '\t'))
        return false;
    rest.remove_prefix(static_cast<std::size_t>(end - first));
    return true;
}

}  // namespace

std::optional<std::vector<DevCounters>> ParseProcNetDev(std::string_view text) {
    std::vector<DevCounters> rows;
    int headerLines = 0;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without '\n' is taken whole and empties the text, which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (headerLines < 2) {
            // "Inter-|   Receive ..." and " face |bytes packets ..."
            if (line.find('|') == std::string_view::npos)
                return std::nullopt;
            ++headerLines;
            continue;
        }
        if (Trim(line).empty())
            continue;
        // Interface names cannot contain ':', so the first one ends the name
        // (old kernels write large counters right after it, without a space).
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        DevCounters row;
        row.name = std::string(Trim(line.substr(0, colon)));
        if (row.name.empty())
            return std::nullopt;
        std::string_view rest = line.substr(colon + 1);
        std::uint64_t* fields[] = {&row.rxBytes,   &row.rxPackets, &row.rxErrors,     &row.rxDropped,
                                   &row.rxFifo,    &row.rxFrame,   &row.rxCompressed, &row.rxMulticast,
                                   &row.txBytes,   &row.txPackets, &row.txErrors,     &row.txDropped,
                                   &row.txFifo,    &row.txCollisions, &row.txCarrier, &row.txCompressed};
        // Counters after the sixteenth are neither read nor checked.
        for (std::uint64_t* field : fields)
            if (!NextNumber(rest, *field))
                return std::nullopt;
        rows.push_back(std::move(row));
    }
    // Text with fewer than two lines is no table; two headers and no rows give an empty vector.
    if (headerLines < 2)
        return std::nullopt;
    return rows;
}
