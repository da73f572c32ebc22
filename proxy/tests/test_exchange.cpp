// The exchange fed with bytes and events, without sockets: one table per
// concern (intake, routing, answer framing, order of requests, time, reuse).
#include <gtest/gtest.h>

#include <functional>

#include "core/exchange.h"
#include "core/slot_rules.h"
#include "core/target_rules.h"

namespace {

// Every name resolves here unless a test says otherwise. The address lies in a range set aside for
// documentation, and the routing table shows it treated as an ordinary public server, even for a
// remote browser.
const QHostAddress kRemoteServer(QStringLiteral("192.0.2.7"));

// One browser connection and a pretend network: names resolve to
// `addressOf` (a public address unless told), connections come up at once
// unless `holdConnect`, and everything the exchange asks for is recorded.
struct Rig {
    // Compiled from the initial policy. settings.policy points at this member, so a test that
    // assigns a new policy here changes what the exchange sees without building a new exchange.
    CompiledPolicy policy = CompiledPolicy::From(HeaderPolicy::Initial());
    ExchangeSettings settings;
    std::unique_ptr<Exchange> ex;
    // The rig's clock in milliseconds, handed to every exchange call. Only at() moves it, so time
    // never passes without a tick.
    qint64 now = 1000;
    std::function<QHostAddress(const QByteArray&)> addressOf = [](const QByteArray&) {
        return kRemoteServer;
    };
    // When set, a requested server connection stays pending until upConnection(), so a test can
    // see what happens before the server is reachable.
    bool holdConnect = false;

    // Everything sent to the browser, in order: answers, error pages and tunnel bytes alike.
    QByteArray toBrowser;
    QList<QByteArray> toServer;   // one entry per server connection
    QList<QByteArray> resolved;   // "host:port" per Resolve
    QList<QByteArray> connected;  // "address:port" per Connect
    // Counts CloseServer actions; leaving a kept connection for a new host adds one.
    int serverCloses = 0;
    bool browserEnded = false, serverShut = false, browserShut = false;
    // connecting is set by a Connect and turns into serverUp at the end of carryOut unless
    // holdConnect is set. CloseServer clears both, so serverUp is false once the exchange drops
    // its server.
    bool serverUp = false, connecting = false;
    QList<std::shared_ptr<RequestNote>> requests;
    QList<AnswerNote> answers;

    Rig() {
        // Not owned: the rig changes its policy in place between requests.
        settings.policy = std::shared_ptr<const CompiledPolicy>(std::shared_ptr<void>(), &policy);
        // The port the routing rules take as the proxy's own; the "own port" rows of the routes
        // table aim at it.
        settings.target.ownPort = 8080;
        // settings is declared before ex, so it is destroyed after the exchange that was given its
        // address.
        ex = std::make_unique<Exchange>(&settings, now);
    }
    // A fresh exchange on the same settings and clock; the recorded traffic and flags are not
    // cleared.
    void reset() { ex = std::make_unique<Exchange>(&settings, now); }

    void carryOut(Actions& out) {
        // Indexed rather than a range loop: onResolved appends to this same list while it is
        // walked, and the appended actions are carried out in this same pass.
        for (size_t i = 0; i < out.size(); ++i) {
            // A copy, since appending may reallocate the list and leave a reference dangling.
            const Action a = out[i];
            switch (a.kind) {
                case Action::Kind::Resolve:
                    resolved << a.host + ":" + QByteArray::number(a.port);
                    // The name is answered at once, with the single address addressOf gives.
                    ex->onResolved({addressOf(a.host)}, now, out);
                    break;
                case Action::Kind::Connect:
                    connected << a.address->toString().toLatin1() + ":" +
                                     QByteArray::number(a.port);
                    // Each connection starts an empty entry, so later SendServer bytes land on the
                    // newest one.
                    toServer << QByteArray();
                    connecting = true;
                    break;
                case Action::Kind::SendServer:
                    // A send before onServerConnected would go to a connection that is not up yet,
                    // and the test fails on it.
                    EXPECT_TRUE(serverUp) << "sent before the connection was up";
                    toServer.last() += a.bytes;
                    break;
                case Action::Kind::SendBrowser:
                    EXPECT_FALSE(browserEnded) << "sent after the end";
                    toBrowser += a.bytes;
                    break;
                case Action::Kind::SpliceToBrowser:
                    // The rig never splices; it reports that at once, from inside the same pass.
                    ex->onSpliceUnavailable();
                    break;
                case Action::Kind::CloseServer:
                    ++serverCloses;
                    serverUp = connecting = false;
                    break;
                case Action::Kind::ShutdownServer:
                    serverShut = true;
                    break;
                case Action::Kind::ShutdownBrowser:
                    browserShut = true;
                    break;
                case Action::Kind::EndBrowser:
                    browserEnded = true;
                    break;
                case Action::Kind::NoteRequest:
                    requests << a.request;
                    break;
                case Action::Kind::NoteAnswer:
                    answers << a.answer;
                    break;
            }
        }
        // Cleared before the connection comes up, so onServerConnected fills an empty list. The
        // recursive call handles what it asks for, including a further Connect.
        out.clear();
        if (connecting && !holdConnect) {
            connecting = false;
            serverUp = true;
            ex->onServerConnected(now, out);
            carryOut(out);
        }
    }
    // Each event helper gives the exchange a fresh action list and carries it out fully before
    // returning. Chained calls therefore see one event's effects before the next event.
    Rig& browser(const QByteArray& bytes) {
        Actions out;
        ex->onBrowserData(bytes, now, out);
        carryOut(out);
        return *this;
    }
    Rig& server(const QByteArray& bytes) {
        Actions out;
        ex->onServerData(bytes, now, out);
        carryOut(out);
        return *this;
    }
    Rig& serverEnd() {
        Actions out;
        ex->onServerEnd(now, out);
        carryOut(out);
        return *this;
    }
    Rig& browserEnd() {
        Actions out;
        ex->onBrowserEnd(now, out);
        carryOut(out);
        return *this;
    }
    // Carrying out an empty list only runs the connection step, which brings up a connection held
    // back by holdConnect.
    Rig& upConnection() {
        holdConnect = false;
        Actions out;
        carryOut(out);
        return *this;
    }
    // Sets the clock to an absolute time, not an offset, then ticks, so timers fire only here.
    Rig& at(qint64 ms) {
        now = ms;
        Actions out;
        ex->onTick(now, out);
        carryOut(out);
        return *this;
    }
    // The bytes of all server connections as one, for tests that don't care which connection
    // carried them.
    QByteArray allToServer() const { return toServer.join(); }
    // Reads the code of the first thing sent to the browser. A toBrowser starting "HTTP/1.1 400 "
    // gives 400; nothing sent, or an HTTP/1.0 start, gives 0. Later answers are never read, so a
    // leading 100 Continue gives 100.
    int status() const {
        return toBrowser.startsWith("HTTP/1.1 ") ? toBrowser.mid(9, 3).toInt() : 0;
    }
};

// Absolute form without a port, so the host is resolved as "s:80", as the order tests expect.
const QByteArray kGet = "GET http://s/a HTTP/1.1\r\nHost: s\r\n\r\n";
const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// ---- intake: control bytes, line ends, heads that are refused whole ----

struct IntakeCase {
    const char* name;
    QByteArray bytes;
    int status;          // the proxy's own answer; 0: forwarded
    QByteArray forward;  // what the server gets (with status 0)
};

// Takes an explicit length because the text holds a NUL, where a plain literal would be cut short.
// The lengths 43 and 35 in the table count every byte of the two literals.
QByteArray Bytes(const char* text, qsizetype n) {
    return QByteArray(text, n);
}

// Refused rows expect an empty forward. Forwarded rows show the request line turned into a path,
// with Host as the first header line. "a head over 64 KiB" never ends its head, so it is refused
// before any end arrives. The 2 GiB row's length, 3000000000, is above what a signed 32-bit
// integer holds and is expected back unchanged.
const IntakeCase kIntake[] = {
    {"bare LF head is refused, not merged into the next request",
     "GET http://s/ HTTP/1.1\nHost: s\n\n" + kGet,
     400,
     {}},
    {"bare LF inside a head cannot smuggle a line past the policy",
     "GET http://s/ HTTP/1.1\r\nAccept: */*\nCookie: secret=1\r\nHost: s\r\n\r\n",
     400,
     {}},
    {"bare CR", "GET http://s/ HTTP/1.1\r\nX: a\rb\r\nHost: s\r\n\r\n", 400, {}},
    {"NUL in a value", Bytes("GET http://s/ HTTP/1.1\r\nX: a\0b\r\nHost: s\r\n\r\n", 43), 400, {}},
    {"NUL in Host", Bytes("GET / HTTP/1.1\r\nHost: s\0.evil\r\n\r\n", 35), 400, {}},
    {"ESC", "GET http://s/ HTTP/1.1\r\nX: \x1b[2J\r\nHost: s\r\n\r\n", 400, {}},
    {"DEL", "GET http://s/ HTTP/1.1\r\nX: \x7f\r\nHost: s\r\n\r\n", 400, {}},
    {"non-ASCII Host",
     "GET / HTTP/1.1\r\nHost: b\xfc"
     "cher.example\r\n\r\n",
     400,
     {}},
    {"folded line", "GET http://s/ HTTP/1.1\r\nX: a\r\n b\r\nHost: s\r\n\r\n", 400, {}},
    {"blank before the colon", "POST http://s/ HTTP/1.1\r\nContent-Length : 3\r\n\r\nabc", 400, {}},
    {"TAB in a value is fine", "GET http://s/ HTTP/1.1\r\nX: a\tb\r\n\r\n", 0,
     "GET / HTTP/1.1\r\nHost: s\r\nX: a\tb\r\n\r\n"},
    {"leading line ends are skipped", "\r\n\r\n" + kGet, 0, "GET /a HTTP/1.1\r\nHost: s\r\n\r\n"},
    {"Host without a blank keeps its first character", "GET /p HTTP/1.1\r\nhost:x\r\n\r\n", 0,
     "GET /p HTTP/1.1\r\nhost:x\r\n\r\n"},
    {"the URL's authority wins over Host", "GET http://a:81/p HTTP/1.1\r\nHost: b\r\n\r\n", 0,
     "GET /p HTTP/1.1\r\nHost: a:81\r\n\r\n"},
    {"proxy credentials are never forwarded",
     "GET http://s/ HTTP/1.1\r\nHost: s\r\nproxy-authorization: Basic dTpw\r\n\r\n", 0,
     "GET / HTTP/1.1\r\nHost: s\r\n\r\n"},
    {"a body over 2 GiB is forwarded as it comes",
     "PUT http://s/f HTTP/1.1\r\nHost: s\r\nContent-Length: 3000000000\r\n\r\nabc", 0,
     "PUT /f HTTP/1.1\r\nHost: s\r\nContent-Length: 3000000000\r\n\r\nabc"},
    {"a head over 64 KiB", "GET http://s/ HTTP/1.1\r\nX: " + QByteArray(70000, 'a'), 400, {}},
};

class Intake : public ::testing::TestWithParam<IntakeCase> {};

// A refused head must not even start a name lookup, and the browser's connection must be ended
// after the page.
TEST_P(Intake, RefusedWholeOrForwardedClean) {
    const IntakeCase& c = GetParam();
    Rig rig;
    rig.browser(c.bytes);
    EXPECT_EQ(rig.status(), c.status) << rig.toBrowser.left(80).toStdString();
    EXPECT_EQ(rig.allToServer(), c.forward);
    if (c.status) {
        EXPECT_TRUE(rig.resolved.isEmpty());
        EXPECT_TRUE(rig.browserEnded);
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_':
// "bare CR" runs as "bare_CR". The other tables use the same lambda.
INSTANTIATE_TEST_SUITE_P(Table, Intake, ::testing::ValuesIn(kIntake), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Byte by byte gives the same as all at once.
TEST(Intake, EverySplitForwardsTheSame) {
    // A chunked body, so the splits also fall inside the chunk size, the chunk data and the final
    // empty chunk.
    const QByteArray bytes =
        "POST http://s/f HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\n"
        "\r\n3\r\nabc\r\n0\r\n\r\n";
    Rig whole;
    whole.browser(bytes);
    // Every split from 1 to size - 1 is fed as two events, and the forwarded bytes must match the
    // single delivery.
    for (qsizetype split = 1; split < bytes.size(); ++split) {
        Rig rig;
        rig.browser(bytes.left(split)).browser(bytes.mid(split));
        EXPECT_EQ(rig.allToServer(), whole.allToServer()) << split;
    }
    // Also confirms that the single delivery passes the body on with its ending zero-size chunk.
    EXPECT_TRUE(whole.allToServer().endsWith("\r\n\r\n3\r\nabc\r\n0\r\n\r\n"));
}

// Under "Only allow these headers." a chunked upload keeps its framing line.
TEST(Intake, AllowListKeepsTheBodyFraming) {
    Rig rig;
    HeaderPolicy p = HeaderPolicy::Initial();
    // With allowAll off, only headers matching allowText pass. X: y goes, while Host and
    // Transfer-Encoding are still expected to be sent although neither is on the list.
    p.allowAll = false;
    p.allowText = "Accept: *";
    rig.policy = CompiledPolicy::From(p);
    rig.browser(
        "POST http://s/ HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\nX: y\r\n\r\n"
        "0\r\n\r\n");
    EXPECT_EQ(rig.allToServer(),
              "POST / HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
}

// ---- routing: this proxy itself, other computers, CONNECT ports ----

struct RouteCase {
    const char* name;
    const char* address;  // what the name resolves to
    bool clientRemote;
    QByteArray request;
    int status;  // 0: connected
};

const RouteCase kRoutes[] = {
    {"own port on loopback", "127.0.0.1", false, "GET http://127.0.0.1:8080/ HTTP/1.1\r\n\r\n",
     400},
    {"own port by name", "127.0.0.1", false, "GET http://localhost:8080/ HTTP/1.1\r\n\r\n", 400},
    {"own port on ::1", "::1", false, "GET / HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", 400},
    {"own port on 0.0.0.0", "0.0.0.0", false, "GET http://0.0.0.0:8080/ HTTP/1.1\r\n\r\n", 400},
    {"own port on this machine's address", "198.51.100.5", false,
     "GET http://me:8080/ HTTP/1.1\r\n\r\n", 400},
    {"another local port for a local browser", "127.0.0.1", false,
     "GET http://127.0.0.1:631/ HTTP/1.1\r\n\r\n", 0},
    {"loopback for another computer", "127.0.0.1", true,
     "GET http://127.0.0.1:631/ HTTP/1.1\r\n\r\n", 403},
    {"a name that resolves to loopback", "127.0.0.1", true,
     "GET http://sneaky.example:631/ HTTP/1.1\r\n\r\n", 403},
    {"mapped loopback", "::ffff:127.0.0.1", true, "GET http://x:631/ HTTP/1.1\r\n\r\n", 403},
    {"link-local", "169.254.169.254", true, "GET http://x/ HTTP/1.1\r\n\r\n", 403},
    {"v6 link-local", "fe80::1", true, "GET http://x/ HTTP/1.1\r\n\r\n", 403},
    {"this machine by its address", "198.51.100.5", true, "GET http://x:22/ HTTP/1.1\r\n\r\n", 403},
    {"CONNECT to loopback", "127.0.0.1", true, "CONNECT 127.0.0.1:443 HTTP/1.1\r\n\r\n", 403},
    {"a public server for another computer", "192.0.2.7", true, "GET http://x/ HTTP/1.1\r\n\r\n",
     0},
    {"CONNECT to 443", "192.0.2.7", false, "CONNECT x:443 HTTP/1.1\r\n\r\n", 200},
    {"CONNECT to another port", "192.0.2.7", false, "CONNECT x:22 HTTP/1.1\r\n\r\n", 403},
    {"CONNECT to another port, remote", "192.0.2.7", true, "CONNECT x:25 HTTP/1.1\r\n\r\n", 403},
};

class Routes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routes, GoWhereAllowedOnly) {
    const RouteCase& c = GetParam();
    Rig rig;
    rig.settings.target.clientRemote = c.clientRemote;
    rig.settings.target.ownAddresses = {QHostAddress(QStringLiteral("198.51.100.5"))};
    const QHostAddress address{QString::fromLatin1(c.address)};
    // The lambda holds address by reference; the address lives until the test ends, after the last
    // request.
    rig.addressOf = [&](const QByteArray&) { return address; };
    rig.browser(c.request);
    EXPECT_EQ(rig.status(), c.status) << rig.toBrowser.left(80).toStdString();
    // A server connection is opened exactly when the request passes (status 0, or 200 for
    // CONNECT); a refusal opens none.
    EXPECT_EQ(rig.connected.isEmpty(), c.status != 0 && c.status != 200);
}

INSTANTIATE_TEST_SUITE_P(Table, Routes, ::testing::ValuesIn(kRoutes), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(Routes, JudgeTargetTable) {
    TargetContext local{8080, {QHostAddress(QStringLiteral("10.0.0.2"))}, false};
    TargetContext remote = local;
    remote.clientRemote = true;
    const struct {
        const char* address;
        int port;
        TargetVerdict forLocal, forRemote;
    } cases[] = {
        {"127.0.0.1", 8080, TargetVerdict::Loop, TargetVerdict::Loop},
        {"127.5.5.5", 8080, TargetVerdict::Loop, TargetVerdict::Loop},
        {"10.0.0.2", 8080, TargetVerdict::Loop, TargetVerdict::Loop},
        {"10.0.0.2", 80, TargetVerdict::Allowed, TargetVerdict::Forbidden},
        {"127.0.0.1", 80, TargetVerdict::Allowed, TargetVerdict::Forbidden},
        {"::1", 80, TargetVerdict::Allowed, TargetVerdict::Forbidden},
        {"169.254.1.1", 80, TargetVerdict::Allowed, TargetVerdict::Forbidden},
        {"10.0.0.3", 8080, TargetVerdict::Allowed, TargetVerdict::Allowed},
        {"192.0.2.1", 443, TargetVerdict::Allowed, TargetVerdict::Allowed},
    };
    for (const auto& c : cases) {
        const QHostAddress a{QString::fromLatin1(c.address)};
        EXPECT_EQ(JudgeTarget(a, c.port, local), c.forLocal) << c.address << ":" << c.port;
        EXPECT_EQ(JudgeTarget(a, c.port, remote), c.forRemote) << c.address << ":" << c.port;
    }
}

// ---- answers: framing, what follows them, and servers that fail ----

struct AnswerCase {
    const char* name;
    QByteArray request;
    QList<QByteArray> server;  // pieces the server sends
    bool serverEnds;           // then closes
    QByteArray browserGets;    // exactly
    bool serverKept;           // the connection stays for the next request
    bool browserEnded;
};

// kOk as a browser gets it when the proxy closes its connection afterwards.
const QByteArray kOkClosing = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Bytes that follow a complete answer (after its length, after the last chunk, after a 204) are
// dropped, and the server connection is not kept. An answer without a length runs until the server
// closes and gains "Connection: close". A browser that asked to close, or speaks HTTP/1.0, gets
// "Connection: close" in place of the server's own connection line.
const AnswerCase kAnswers[] = {
    {"length, bytes after it dropped",
     kGet,
     {kOk + "HTTP/1.1 200 OK\r\n\r\nforged"},
     false,
     kOk,
     false,
     false},
    {"length in pieces",
     kGet,
     {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 5\r\n\r\nab", "cde"},
     false,
     "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde",
     true,
     false},
    {"chunked, bytes after it dropped",
     kGet,
     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\njunk"},
     false,
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
     false,
     false},
    {"HEAD has no body",
     "HEAD http://s/ HTTP/1.1\r\nHost: s\r\n\r\n",
     {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
     false,
     "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
     true,
     false},
    {"204 has no body",
     kGet,
     {"HTTP/1.1 204 No Content\r\n\r\nextra"},
     false,
     "HTTP/1.1 204 No Content\r\n\r\n",
     false,
     false},
    {"304 has no body",
     kGet,
     {"HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n"},
     false,
     "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n",
     true,
     false},
    {"interim answers pass before the real one",
     kGet,
     {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n", kOk},
     false,
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n" + kOk,
     true,
     false},
    {"until the server closes",
     kGet,
     {"HTTP/1.0 200 OK\r\n\r\nall", " of it"},
     true,
     "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nall of it",
     false,
     true},
    {"Connection: close ends the browser too",
     kGet,
     {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"},
     false,
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
     false,
     true},
    {"a length answer cut short ends the browser",
     kGet,
     {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
     true,
     "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
     false,
     true},
    {"a browser asking to close gets it, and is told",
     "GET http://s/ HTTP/1.1\r\nHost: s\r\nConnection: close\r\n\r\n",
     {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok"},
     false,
     kOkClosing,
     false,
     true},
    {"an HTTP/1.0 browser is closed after its answer",
     "GET http://s/ HTTP/1.0\r\nHost: s\r\n\r\n",
     {kOk},
     false,
     kOkClosing,
     false,
     true},
    {"the server's own connection lines stay with the server",
     kGet,
     {"HTTP/1.1 200 OK\r\nConnection: keep-alive, X-Hop\r\nKeep-Alive: timeout=5\r\nX-Hop: 1\r\n"
      "proxy-connection: keep-alive\r\nX-Kept: 2\r\nContent-Length: 2\r\n\r\nok"},
     false,
     "HTTP/1.1 200 OK\r\nX-Kept: 2\r\nContent-Length: 2\r\n\r\nok",
     true,
     false},
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AreFramed) {
    const AnswerCase& c = GetParam();
    Rig rig;
    rig.browser(c.request);
    for (const QByteArray& piece : c.server)
        rig.server(piece);
    if (c.serverEnds)
        rig.serverEnd();
    EXPECT_EQ(rig.toBrowser, c.browserGets);
    EXPECT_EQ(rig.serverUp, c.serverKept);
    EXPECT_EQ(rig.browserEnded, c.browserEnded);
    // Exactly one answer is noted, even when interim 100 and 103 answers pass first.
    ASSERT_EQ(rig.answers.size(), 1);
    // Its byte count is what the browser received, so an added "Connection: close" line counts
    // too.
    EXPECT_EQ(rig.answers[0].bytes, c.browserGets.size());
}

INSTANTIATE_TEST_SUITE_P(Table, Answers, ::testing::ValuesIn(kAnswers), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

struct FailureCase {
    const char* name;
    QList<QByteArray> server;
    bool serverEnds;
    int status;
    const char* says;  // in the page
};

// Every row ends in a 502 page from the proxy. says is a phrase the page must contain, which tells
// the server's faults apart.
const FailureCase kFailures[] = {
    {"closes before answering", {}, true, 502, "without answering"},
    {"closes in the middle of the head",
     {"HTTP/1.1 200 OK\r\nConte"},
     true,
     502,
     "without answering"},
    {"asks for proxy credentials",
     {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"},
     false,
     502,
     "proxy credentials (407)"},
    {"switches protocols unasked",
     {"HTTP/1.1 101 Switching Protocols\r\n\r\n"},
     false,
     502,
     "switched protocols"},
    {"is not HTTP", {"SSH-2.0-OpenSSH\r\n\r\n"}, false, 502, "not an HTTP/1.x answer"},
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, GiveTheErrorPageAtOnce) {
    const FailureCase& c = GetParam();
    Rig rig;
    rig.browser(kGet);
    for (const QByteArray& piece : c.server)
        rig.server(piece);
    if (c.serverEnds)
        rig.serverEnd();
    EXPECT_EQ(rig.status(), c.status);
    EXPECT_TRUE(rig.toBrowser.contains(c.says)) << rig.toBrowser.toStdString();
    // Both ends are dropped: the browser is ended after the page, and the server connection is not
    // kept.
    EXPECT_TRUE(rig.browserEnded);
    EXPECT_FALSE(rig.serverUp);
}

INSTANTIATE_TEST_SUITE_P(Table, Failures, ::testing::ValuesIn(kFailures), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// ---- upgrades and tunnels ----

TEST(Upgrade, After101TheConnectionIsATunnelBothWays) {
    Rig rig;
    // The frame bytes arrive in the same delivery as the head.
    rig.browser(
        "GET http://s/ws HTTP/1.1\r\nHost: s\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "\r\n\x81\x02hi");
    // Before the 101, the server gets only the head, with Connection listed after Upgrade; the
    // frame is held back.
    EXPECT_EQ(rig.allToServer(),
              "GET /ws HTTP/1.1\r\nHost: s\r\nUpgrade: websocket\r\n"
              "Connection: Upgrade\r\n\r\n");
    rig.server("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n\x81\x03you");
    EXPECT_EQ(rig.toBrowser,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n"
              "\x81\x03you");
    // Once the 101 has come, the held frame follows the head.
    EXPECT_TRUE(rig.allToServer().endsWith("\r\n\r\n\x81\x02hi"));  // the frame sent early
    rig.browser("GET / HTTP/1.1\r\n\r\n");  // no longer HTTP: passed on as it is
    EXPECT_TRUE(rig.allToServer().endsWith("\x81\x02hiGET / HTTP/1.1\r\n\r\n"));
    // Each side's end is passed on; the tunnel ends when both have ended.
    rig.browserEnd();
    // The browser's end only shuts down the server side. The browser itself is not ended, so the
    // server's later bytes still reach it.
    EXPECT_TRUE(rig.serverShut);
    EXPECT_FALSE(rig.browserEnded);
    rig.server("last");
    EXPECT_TRUE(rig.toBrowser.endsWith("last"));
    rig.serverEnd();
    EXPECT_TRUE(rig.browserEnded);
}

TEST(Upgrade, ConnectTunnelAnswers200AndCarriesEarlyBytes) {
    Rig rig;
    // Held, so the test can see that the 200 waits for the server connection.
    rig.holdConnect = true;
    rig.browser("CONNECT x:443 HTTP/1.1\r\nHost: x:443\r\n\r\n\x16\x03\x01");
    EXPECT_TRUE(rig.toBrowser.isEmpty());
    rig.upConnection();
    EXPECT_EQ(rig.toBrowser, "HTTP/1.1 200 Connection established\r\n\r\n");
    // The bytes sent behind the CONNECT head are kept while connecting and then go to the server.
    EXPECT_EQ(rig.allToServer(), "\x16\x03\x01");
    // The proxy's own 200 is the tunnel's answer, for whoever watches the requests.
    ASSERT_EQ(rig.answers.size(), 1);
    EXPECT_EQ(rig.answers[0].status, 200);
    EXPECT_TRUE(rig.answers[0].fromProxy);
    rig.serverEnd();
    EXPECT_TRUE(rig.browserShut);  // the browser may still send
    // Bytes from the browser still reach the server after the server's end.
    rig.browser("more");
    EXPECT_TRUE(rig.allToServer().endsWith("more"));
}

// ---- requests in order, pipelined and half-closed ----

TEST(Order, PipelinedRequestsAreAnsweredInOrderOnOneServerConnection) {
    Rig rig;
    // Six requests in one delivery, each for the same host.
    QByteArray six;
    for (int i = 1; i <= 6; ++i)
        six += "GET http://s/p" + QByteArray::number(i) + " HTTP/1.1\r\nHost: s\r\n\r\n";
    rig.browser(six);
    EXPECT_EQ(rig.allToServer(), "GET /p1 HTTP/1.1\r\nHost: s\r\n\r\n");  // one at a time
    for (int i = 1; i <= 6; ++i)
        rig.server("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n" + QByteArray::number(i));
    EXPECT_EQ(rig.toBrowser.count("200 OK"), 6);
    EXPECT_TRUE(rig.toBrowser.endsWith("\r\n\r\n6"));
    // After all six answers, one lookup and one connection have served every request, and the
    // browser's connection stays open.
    EXPECT_EQ(rig.resolved.size(), 1);
    EXPECT_EQ(rig.toServer.size(), 1);
    EXPECT_EQ(rig.toServer[0].count("GET /p"), 6);
    EXPECT_FALSE(rig.browserEnded);
}

TEST(Order, HalfClosedBrowserGetsItsAnswers) {
    Rig rig;
    // Two requests, then the browser's end, all before any answer.
    rig.browser(kGet + kGet).browserEnd();
    EXPECT_FALSE(rig.browserEnded);
    EXPECT_TRUE(rig.toBrowser.startsWith("HTTP/1.1 100 Continue\r\n\r\n"));  // the probe
    rig.server(kOk);
    // After the first answer the browser is still open, because a request is left; it is ended
    // only after the second answer.
    EXPECT_FALSE(rig.browserEnded);
    rig.server(kOk);
    EXPECT_TRUE(rig.toBrowser.endsWith(kOk + kOk));
    EXPECT_TRUE(rig.browserEnded);
}

TEST(Order, NextHostGetsItsOwnConnectionAndAKeptOneIsRetriedOnce) {
    Rig rig;
    // The first request leaves its connection kept. A request for another host closes it and
    // resolves anew, hence one close and "other:80".
    rig.browser(kGet).server(kOk);
    rig.browser("GET http://other/ HTTP/1.1\r\nHost: other\r\n\r\n").server(kOk);
    EXPECT_EQ(rig.resolved, (QList<QByteArray>{"s:80", "other:80"}));
    EXPECT_EQ(rig.serverCloses, 1);
    // The kept connection turns out closed by the server: the request goes
    // once more on a new one, and the browser sees nothing of it.
    rig.browser("GET http://other/again HTTP/1.1\r\nHost: other\r\n\r\n").serverEnd();
    // The third entry carries only the repeated request, on its own connection.
    EXPECT_EQ(rig.toServer.size(), 3);
    EXPECT_EQ(rig.toServer[2], "GET /again HTTP/1.1\r\nHost: other\r\n\r\n");
    rig.server(kOk);
    // The browser sees three whole answers and no error page for the lost attempt.
    EXPECT_EQ(rig.toBrowser, kOk + kOk + kOk);
}

TEST(Order, EarlyAnswerToAnUnfinishedUploadEndsTheBrowser) {
    Rig rig;
    // Only 3 of the 1000 announced body bytes are sent before the server answers.
    rig.browser("POST http://s/ HTTP/1.1\r\nHost: s\r\nContent-Length: 1000\r\n\r\nabc");
    rig.server("HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n");
    // Both ends are expected to go: the browser's connection is ended and the server's is not
    // kept.
    EXPECT_TRUE(rig.browserEnded);
    EXPECT_FALSE(rig.serverUp);
}

// ---- time ----

struct TimeCase {
    const char* name;
    std::function<void(Rig&)> setUp;
    qint64 quietMs;  // still served this long after the set-up
    qint64 endsMs;   // ended by then
    int status;      // the page it gets then (0: closed without one)
};

// Each limit is checked one millisecond before it and exactly at it. The slow-server and connect
// rows give 504 and the unfinished head 408. The idle browser is closed without a page. The
// tunnel's 200 only skips the page check.
const TimeCase kTimes[] = {
    {"unfinished head: 30 s from its first byte",
     [](Rig& r) { r.browser("GET http://s/ HTTP/1.1\r\nHo"); }, 29999, 30000, 408},
    {"idle browser between requests: 2 minutes", [](Rig& r) { r.browser(kGet).server(kOk); },
     119999, 120000, 0},
    {"slow server: 5 minutes, not the browser's 2", [](Rig& r) { r.browser(kGet); }, 299999, 300000,
     504},
    {"server that does not connect: 30 s",
     [](Rig& r) {
         r.holdConnect = true;
         r.browser(kGet);
     },
     29999, 30000, 504},
    {"quiet tunnel: an hour", [](Rig& r) { r.browser("CONNECT x:443 HTTP/1.1\r\n\r\n"); }, 3599999,
     3600000, 200},
};

class Times : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Times, LimitsFitWhatIsGoingOn) {
    const TimeCase& c = GetParam();
    Rig rig;
    c.setUp(rig);
    const qint64 start = rig.now;
    const QByteArray before = rig.toBrowser;
    // Ticks step by quietMs / 7. For 29999 that step is 4285, so the loop ticks at start + 0,
    // 4285, ..., 29995 before the exact edge below.
    for (qint64 t = start; t < start + c.quietMs; t += c.quietMs / 7)
        rig.at(t);
    rig.at(start + c.quietMs);
    EXPECT_FALSE(rig.browserEnded);
    // Nothing at all may be sent before the limit.
    EXPECT_EQ(rig.toBrowser, before);
    rig.at(start + c.endsMs);
    EXPECT_TRUE(rig.browserEnded);
    if (c.status != 200) {
        // Only bytes sent at the limit are read as a page; when none were sent, the status counts
        // as 0.
        EXPECT_EQ(rig.toBrowser.size() > before.size() ? rig.status() : 0, c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Times, ::testing::ValuesIn(kTimes), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A head trickling in a byte now and then still has 30 s in all.
TEST(Times, TrickledHeadDoesNotRenewItsTime) {
    // The first byte comes at 1000. After 29 one-second steps the clock reads 30000 and the head
    // is still served, even with a byte each second. One more second is 30 s from the first byte,
    // and the head is refused with 408.
    Rig rig;
    rig.browser("G");
    for (int i = 0; i < 29; ++i) {
        rig.at(rig.now + 1000);
        rig.browser("X");
    }
    EXPECT_FALSE(rig.browserEnded);
    rig.at(rig.now + 1000);
    EXPECT_TRUE(rig.browserEnded);
    EXPECT_EQ(rig.status(), 408);
}

// ---- slots ----

TEST(SlotRules, AdmitTable) {
    using K = Admission::Kind;
    // Busy and slow views differ only in their second flag. The since value of a slow view decides
    // which one is evicted; busy() defaults it to 0.
    const auto busy = [](qint64 since = 0) { return SlotView{true, false, since}; };
    const auto slow = [](qint64 since) { return SlotView{true, true, since}; };
    const SlotView free{};
    // The lowest free slot is taken first. With none free but room below the limit, a new slot
    // gets the next index. At the limit, the slow view with the smallest since gives way: 20, at
    // index 2. A free slot is still preferred to eviction. With no slow view the answer is Wait,
    // with slot -1.
    const struct {
        const char* name;
        std::vector<SlotView> views;
        int limit;
        Admission expected;
    } cases[] = {
        {"first", {}, 254, {K::Take, 0}},
        {"lowest free", {busy(), free, busy(), free}, 254, {K::Take, 1}},
        {"new above the existing", {busy(), busy()}, 254, {K::Take, 2}},
        {"limit reached, all requests in progress", {busy(), busy()}, 2, {K::Wait, -1}},
        {"oldest unfinished head gives way",
         {busy(), slow(50), slow(20), slow(90)},
         4,
         {K::Evict, 2}},
        {"a free slot beats eviction", {slow(1), free}, 2, {K::Take, 1}},
        {"one slot only", {busy()}, 1, {K::Wait, -1}},
    };
    for (const auto& c : cases) {
        const Admission a = Admit(c.views, c.limit);
        EXPECT_EQ(a.kind, c.expected.kind) << c.name;
        EXPECT_EQ(a.slot, c.expected.slot) << c.name;
    }
    // The limit is one below the number given, never under 1. Text that is not a number gives 1.
    EXPECT_EQ(SlotLimit("255"), 254);
    EXPECT_EQ(SlotLimit("2"), 1);
    EXPECT_EQ(SlotLimit("1"), 1);
    EXPECT_EQ(SlotLimit("many"), 1);
}

TEST(SlotRules, OnlyAConnectionWithoutARequestInProgressYields) {
    Rig rig;
    // A new exchange, and one holding only part of a head, may give way. Once the head is complete
    // it may not, until its answer is through.
    EXPECT_TRUE(rig.ex->yields());
    rig.browser("GET http://s/ HTTP/1.1\r\n");
    EXPECT_TRUE(rig.ex->yields());
    rig.browser("\r\n");
    EXPECT_FALSE(rig.ex->yields());
    rig.server(kOk);
    EXPECT_TRUE(rig.ex->yields());
    // After the answer, it has been waiting since the rig's current time.
    EXPECT_EQ(rig.ex->waitingSince(), rig.now);
    Actions out;
    // Evicting a yielding exchange ends the browser's connection.
    rig.ex->evict(out);
    rig.carryOut(out);
    EXPECT_TRUE(rig.browserEnded);
}

}  // namespace
