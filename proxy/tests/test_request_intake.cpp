// Head gathering and request body framing as plain functions: every split of
// the bytes into chunks must give the same head, body and remainder.
#include <gtest/gtest.h>

#include "core/body_framing.h"
#include "core/head_intake.h"

namespace {

// The head limit passed to every GatherHead call below; the limit cases sit just over it (kMax +
// 1, kMax + 10) and just under it (kMax - 10).
constexpr qsizetype kMax = 64 * 1024;

TEST(GatherHead, EverySplitGivesTheSameHead) {
    // The input opens with a stray CRLF before the request line, which the expected head leaves
    // out, and ends with four body bytes after the blank line.
    const QByteArray bytes = "\r\nGET http://s/ HTTP/1.1\r\nHost: s\r\nX: y\r\n\r\nBODY";
    // Splits run from 0 to bytes.size() inclusive, so an empty first chunk and the whole input in
    // one chunk are both tried.
    for (qsizetype split = 0; split <= bytes.size(); ++split) {
        QByteArray pending, head, rest;
        qsizetype scanned = 0;
        pending += bytes.left(split);
        // pending and scanned carry state between calls; on Complete the test expects pending
        // emptied, scanned back at 0 and the bytes after the blank line moved into rest.
        HeadStatus status = GatherHead(pending, scanned, kMax, &head, &rest);
        if (status != HeadStatus::Complete) {
            ASSERT_EQ(status, HeadStatus::NeedMore) << split;
            pending += bytes.mid(split);
            status = GatherHead(pending, scanned, kMax, &head, &rest);
        } else {
            // When the first chunk already held the whole head, the second chunk never goes
            // through GatherHead, so the test appends it to rest itself; both paths must give
            // "BODY".
            rest += bytes.mid(split);  // the head was whole already: the rest is body
        }
        ASSERT_EQ(status, HeadStatus::Complete) << split;
        // The head that comes back leaves out the blank line and the CRLF that ends its last
        // header line.
        EXPECT_EQ(head, "GET http://s/ HTTP/1.1\r\nHost: s\r\nX: y") << split;
        EXPECT_EQ(rest, "BODY") << split;
        EXPECT_TRUE(pending.isEmpty());
        EXPECT_EQ(scanned, 0);
    }
}

TEST(GatherHead, ByteByByteAndLimits) {
    QByteArray pending, head, rest;
    qsizetype scanned = 0;
    const QByteArray bytes = "GET / HTTP/1.1\r\nHost: s\r\n\r\n";
    HeadStatus status = HeadStatus::NeedMore;
    // The status is asserted before each byte is appended, so a Complete reported before the final
    // LF fails the test.
    for (char c : bytes) {
        ASSERT_EQ(status, HeadStatus::NeedMore);
        pending += c;
        status = GatherHead(pending, scanned, kMax, &head, &rest);
    }
    EXPECT_EQ(status, HeadStatus::Complete);
    EXPECT_EQ(head, "GET / HTTP/1.1\r\nHost: s");

    // Only blank lines: nothing to do yet, and nothing kept.
    pending = "\r\n\r\n\n";
    EXPECT_EQ(GatherHead(pending, scanned, kMax, &head, &rest), HeadStatus::NeedMore);
    EXPECT_TRUE(pending.isEmpty());

    // A head beyond the limit, with or without its blank line.
    pending = QByteArray(kMax + 1, 'a');
    // kMax + 1 bytes with no blank line already exceed the limit, so TooLarge comes back without
    // waiting for more bytes.
    EXPECT_EQ(GatherHead(pending, scanned, kMax, &head, &rest), HeadStatus::TooLarge);
    pending = QByteArray(kMax + 10, 'a') + "\r\n\r\n";
    // scanned is reset before each fresh pending buffer because it belongs to the buffer it was
    // scanned in.
    scanned = 0;
    EXPECT_EQ(GatherHead(pending, scanned, kMax, &head, &rest), HeadStatus::TooLarge);
    // The head with its blank line is 10 bytes under the limit, and only the trailing body pushes
    // the buffer past kMax; Complete shows that only the head counts against the limit.
    pending = QByteArray(kMax - 10, 'a') + "\r\n\r\nbody beyond the limit is not head";
    scanned = 0;
    EXPECT_EQ(GatherHead(pending, scanned, kMax, &head, &rest), HeadStatus::Complete);
}

// One table row: a head, the kind expected, and the length, which is checked only when the kind is
// Length.
struct LengthCase {
    const char* head;
    BodyLength::Kind kind;
    qint64 length;
};

TEST(ParseBodyLength, Table) {
    using K = BodyLength::Kind;
    // 9223372036854775807 is the largest qint64 and parses, while one more is Invalid; equal
    // repeated Content-Length values pass but different ones do not, and Transfer-Encoding must
    // list chunked and cannot come with Content-Length.
    const LengthCase cases[] = {
        {"GET / HTTP/1.1\r\nHost: s", K::None, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 10", K::Length, 10},
        {"POST / HTTP/1.1\r\ncontent-LENGTH:7  ", K::Length, 7},
        {"POST / HTTP/1.1\r\nContent-Length: 0", K::Length, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 2147483648", K::Length, 2147483648},
        {"POST / HTTP/1.1\r\nContent-Length: 9223372036854775807", K::Length, 9223372036854775807},
        {"POST / HTTP/1.1\r\nContent-Length: 9223372036854775808", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nContent-Length: -1", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nContent-Length: ten", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nContent-Length: ", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5", K::Length, 5},
        {"POST / HTTP/1.1\r\nContent-Length : 5", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nCONTENT-length: 7", K::Length, 7},
        // A line without a colon names nothing, whatever the next line holds.
        {"POST / HTTP/1.1\r\nContent-Length\r\nX: 5", K::None, 0},
        {"POST / HTTP/1.1\r\nno colon\r\nContent-Length: 4", K::Length, 4},
        // The name must be the whole header name, not part of a URL or another name.
        {"GET /?content-length=5 HTTP/1.1\r\nX-Content-Length: 5", K::None, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked", K::Chunked, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, Chunked", K::Chunked, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip", K::Invalid, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3", K::Invalid, 0},
    };
    for (const LengthCase& c : cases) {
        const BodyLength r = ParseBodyLength(c.head);
        EXPECT_EQ(r.kind, c.kind) << c.head;
        if (c.kind == K::Length) {
            EXPECT_EQ(r.length, c.length) << c.head;
        }
        // An Invalid result must carry a non-empty reason as well as the kind.
        if (c.kind == K::Invalid) {
            EXPECT_FALSE(r.reason.isEmpty()) << c.head;
        }
    }
}

// Feeds `bytes` in two pieces split at every point; returns how many bytes
// the framing took as body and whether it completed.
std::pair<qint64, bool> TakeSplit(BodyFraming framing, const QByteArray& bytes, qsizetype split) {
    // framing is a copy, so each split starts fresh; the second chunk is fed only if the first was
    // taken whole and the body is still open, since take returns fewer bytes once the body ends.
    qint64 used = framing.take(bytes.constData(), split);
    if (used == split && !framing.complete())
        used += framing.take(bytes.constData() + split, bytes.size() - split);
    // A failed framing reports -1, which can never equal a body size.
    return {framing.failed() ? -1 : used, framing.complete()};
}

TEST(BodyFraming, ChunkedBodyEndsAtItsLastChunkForEverySplit) {
    // The sizes are hex: E is 14 bytes, " in\r\n\r\nchunks.", whose CRLFs are data, so chunks must
    // be measured by size and not by lines.
    const QByteArray body =
        "4\r\nWiki\r\n5;ext=1\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\n";
    // "GET /next" follows the body, so at every split the count must stop at body.size() and leave
    // the next request's bytes untaken.
    const QByteArray bytes = body + "GET /next";
    for (qsizetype split = 0; split <= bytes.size(); ++split) {
        BodyFraming framing;
        framing.startChunked();
        const auto [used, complete] = TakeSplit(framing, bytes, split);
        EXPECT_EQ(used, body.size()) << split;
        EXPECT_TRUE(complete) << split;
    }
}

TEST(BodyFraming, LengthAndBrokenChunks) {
    BodyFraming framing;
    framing.startLength(10);
    EXPECT_EQ(framing.take("0123", 4), 4);
    EXPECT_FALSE(framing.complete());
    // Only 6 of the 9 bytes offered complete the 10-byte body; "GET" is left for whatever follows.
    EXPECT_EQ(framing.take("456789GET", 9), 6);
    EXPECT_TRUE(framing.complete());

    framing.startLength(0);
    EXPECT_TRUE(framing.complete());
    // A zero length is complete at once and takes nothing from later bytes.
    EXPECT_EQ(framing.take("x", 1), 0);

    for (const char* broken :
         {"zz\r\n", "4\r\nWikiXX", "\r\n", "4\nWiki", "FFFFFFFFFFFFFFFF\r\n"}) {
        framing.startChunked();
        framing.take(broken, static_cast<qint64>(strlen(broken)));
        EXPECT_TRUE(framing.failed()) << broken;
    }
}

}  // namespace
