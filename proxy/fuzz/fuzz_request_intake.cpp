// Feeds arbitrary browser bytes, and an arbitrary server answer, through an
// exchange in chunks, under a policy taken from the input, and checks what
// must hold for everything it would send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/byte_text.h"
#include "core/exchange.h"
#include "core/header_policy.h"
#include "core/pattern_match.h"

namespace {

// Aborting makes the fuzzer record the input as a failure at the first broken rule.
void Check(bool condition) {
    if (!condition)
        std::abort();
}

// A request head as it goes to a server: line ends only as CR LF, no control
// bytes, and none of the lines that must never be forwarded.
void CheckForwardedHead(const QByteArray& bytes) {
    // The head ends at the first blank line; end + 2 keeps the last header line's CR LF, so every
    // CR inside head has a following byte.
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    Check(end > 0);
    const QByteArray head = bytes.left(end + 2);
    for (qsizetype i = 0; i < head.size(); ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c == '\r')
            Check(head[i + 1] == '\n');
        else if (c == '\n')
            Check(i > 0 && head[i - 1] == '\r');
        else
            Check((c >= 0x20 && c != 0x7f) || c == '\t');
    }
    // Lower-casing lets names sent in any case match; the leading CR LF limits each search to the
    // start of a header line.
    const QByteArray lower = LowerBytes(head);
    Check(!lower.contains("\r\nproxy-authorization:"));
    Check(!lower.contains("\r\nproxy-connection:"));
    Check(!lower.contains("\r\nkeep-alive:"));
    Check(lower.contains("\r\nhost: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint8_t flags = data[0];
    // Byte 1 gives pieces of 1 to 64 bytes, and byte 2 a pattern of up to 31 bytes.
    const size_t chunk = 1 + data[1] % 64;  // the size of the pieces the bytes arrive in
    const size_t patternLength = data[2] % 32;
    const size_t answerShare = data[3];  // how much of the rest is the server's answer
    data += 4;
    size -= 4;
    const size_t take = patternLength < size ? patternLength : size;
    const QByteArray pattern(reinterpret_cast<const char*>(data), static_cast<qsizetype>(take));
    data += take;
    size -= take;
    // For example, with 1000 bytes left and a share of 128, the last 500 bytes are the answer and
    // the first 500 the browser's.
    const size_t answerSize = size * answerShare / 256;
    const QByteArray answer(reinterpret_cast<const char*>(data + size - answerSize),
                            static_cast<qsizetype>(answerSize));
    size -= answerSize;

    HeaderPolicy policy = HeaderPolicy::Initial();
    // Flag bits 1 to 8 switch parts of the policy on, bits 16 to 64 append the pattern as one more
    // line of a list, and 128 asks for notes.
    policy.allowAll = flags & 1;
    policy.changeOn = flags & 2;
    policy.removeOn = flags & 4;
    policy.addOn = flags & 8;
    if (flags & 16)
        policy.allowText += QStringLiteral("\r\n") + QString::fromLatin1(pattern);
    if (flags & 32)
        policy.changeText += QStringLiteral("\r\n") + QString::fromLatin1(pattern);
    if (flags & 64)
        policy.addText += QStringLiteral("\r\n") + QString::fromLatin1(pattern);
    const CompiledPolicy compiled = CompiledPolicy::From(policy);
    ExchangeSettings settings;
    settings.policy = std::make_shared<const CompiledPolicy>(compiled);
    settings.notes = flags & 128;
    settings.target.ownPort = 8080;

    Exchange exchange(&settings, 0);
    bool ended = false, connecting = false, up = false, headNext = true;
    qint64 now = 0;
    size_t answerAt = 0;
    Actions out;
    auto carryOut = [&] {
        for (size_t i = 0; i < out.size(); ++i) {
            const Action a = out[i];
            // Once the browser side has ended, only a note about the answer or closing the server
            // may still follow.
            Check(!ended || a.kind == Action::Kind::NoteAnswer ||
                  a.kind == Action::Kind::CloseServer);
            switch (a.kind) {
                case Action::Kind::Resolve:
                    Check(!a.host.isEmpty() && a.port >= 1 && a.port <= 65535);
                    // Each lookup succeeds at once with one fixed address; the loop runs to the
                    // growing size of out, so the Connect that follows is handled in this same
                    // pass.
                    exchange.onResolved({QHostAddress(QStringLiteral("192.0.2.1"))}, now, out);
                    break;
                case Action::Kind::Connect:
                    // A connect to port 8080 on loopback would reach this proxy itself.
                    Check(a.port != 8080 || !a.address->isLoopback());
                    connecting = true;
                    headNext = true;
                    break;
                case Action::Kind::SendServer:
                    Check(up || connecting);
                    // Only the first send after a connect is taken as a head, and only when it is
                    // complete and not a tunnel's; the body bytes after it go unchecked.
                    if (headNext && !a.bytes.isEmpty() && a.bytes.contains("\r\n\r\n") &&
                        !a.bytes.startsWith("CONNECT"))
                        CheckForwardedHead(a.bytes);
                    headNext = false;
                    break;
                case Action::Kind::CloseServer:
                    connecting = up = false;
                    break;
                case Action::Kind::EndBrowser:
                    ended = true;
                    break;
                default:
                    break;
            }
        }
        out.clear();
        // The connect completes right after its actions are carried out, unless the browser has
        // ended; the actions it produces wait in out for the next call, hence two calls per chunk.
        if (connecting && !ended) {
            connecting = false;
            up = true;
            exchange.onServerConnected(now, out);
        }
    };
    for (size_t at = 0; at < size && !ended; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        now += 10;
        exchange.onBrowserData(
            QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n)), now,
            out);
        carryOut();
        carryOut();
        // Answer bytes arrive three chunks at a time, and only while the server connection is up.
        if (up && answerAt < static_cast<size_t>(answer.size())) {
            const qsizetype piece = qMin<qsizetype>(chunk * 3, answer.size() - answerAt);
            exchange.onServerData(answer.mid(answerAt, piece), now, out);
            answerAt += piece;
            carryOut();
        }
    }
    if (!ended) {
        exchange.onServerEnd(now, out);
        carryOut();
        exchange.onBrowserEnd(now, out);
        carryOut();
        // A tick far later gives any timer in the exchange its chance to fire.
        exchange.onTick(now + 10'000'000, out);
        carryOut();
    }
    // The matcher on its own, against the same bytes lower-cased or not.
    PatternMatches(QByteArrayView(reinterpret_cast<const char*>(data),
                                  static_cast<qsizetype>(size < 512 ? size : 512)),
                   pattern);
    return 0;
}
