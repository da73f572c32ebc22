// Feeds arbitrary browser bytes through the head intake, the body framing and
// RewriteRequest, in chunks and under a policy both taken from the input, and
// checks what must hold for anything that would be forwarded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/body_framing.h"
#include "core/head_intake.h"
#include "core/header_policy.h"
#include "core/pattern_match.h"
#include "core/rewrite_request.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    const size_t chunk = 1 + data[1] % 64;  // the size of the pieces the bytes arrive in
    const size_t patternLength = data[2] % 32;
    data += 3;
    size -= 3;
    const size_t take = patternLength < size ? patternLength : size;
    const QByteArray pattern(reinterpret_cast<const char*>(data), static_cast<qsizetype>(take));
    data += take;
    size -= take;

    HeaderPolicy policy = HeaderPolicy::Initial();
    policy.allowAll = flags & 1;
    policy.changeOn = flags & 2;
    policy.removeOn = flags & 4;
    policy.addOn = flags & 8;
    if (flags & 16)
        policy.allowText += QStringLiteral("\r\n") + QString::fromLatin1(pattern);
    if (flags & 32)
        policy.changeText += QStringLiteral("\r\n") + QString::fromLatin1(pattern);
    const CompiledPolicy compiled = CompiledPolicy::From(policy);

    QByteArray pending;
    qsizetype scanned = 0;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        pending.append(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
        QByteArray head, rest;
        const HeadStatus status = GatherHead(pending, scanned, 4096, &head, &rest);
        if (status == HeadStatus::TooLarge)
            return 0;
        if (status == HeadStatus::NeedMore) {
            Check(scanned <= pending.size());
            continue;
        }
        Check(!head.contains("\r\n\r\n"));
        Check(head.size() <= 4096);
        const BodyLength length = ParseBodyLength(head);
        if (length.kind == BodyLength::Kind::Invalid)
            return 0;
        BodyFraming framing;
        if (length.kind == BodyLength::Kind::Length)
            framing.startLength(length.length);
        if (length.kind == BodyLength::Kind::Chunked)
            framing.startChunked();
        const qint64 used = framing.take(rest.constData(), rest.size());
        Check(used >= 0 && used <= rest.size());

        ConnSlot slot;
        slot.strHeader = head;
        slot.strBody = rest.left(used);
        const RewriteResult result = RewriteRequest(slot, compiled, nullptr);
        if (!result.ok) {
            Check(slot.strHost.isEmpty());
            continue;
        }
        Check(!slot.strHost.isEmpty());
        Check(slot.intPort >= 1 && slot.intPort <= 65535);
        if (!slot.isTunnel) {
            Check(slot.strRequest.endsWith("\r\n\r\n" + slot.strBody));
            const QByteArray requestLine = slot.strRequest.left(slot.strRequest.indexOf("\r\n"));
            Check(!requestLine.startsWith(' ') && !requestLine.endsWith(' '));
            Check(!slot.strRequest.contains("\r\nProxy-Connection:"));
        }
        pending = rest.mid(used);
        scanned = 0;
    }
    // The matcher on its own, against the same bytes lower-cased or not.
    PatternMatches(QByteArrayView(reinterpret_cast<const char*>(data),
                                  static_cast<qsizetype>(size < 512 ? size : 512)),
                   pattern);
    return 0;
}
