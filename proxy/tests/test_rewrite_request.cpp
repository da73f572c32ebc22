// RewriteRequest and the allow-list patterns, without sockets: a policy and a
// head in, forward (the request head, host and port) or refuse out.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "core/header_policy.h"
#include "core/pattern_match.h"
#include "core/rewrite_request.h"

namespace {

using Tweak = std::function<void(HeaderPolicy&)>;

struct RewriteCase {
    const char* name;
    Tweak tweak;
    QByteArray head;     // lines joined with CR LF, no blank line
    QByteArray request;  // expected strRequest
    QByteArray host;
    int port;
};

const Tweak kInitial = [](HeaderPolicy&) {};
const Tweak kAllowList = [](HeaderPolicy& p) { p.allowAll = false; };

QByteArray Head(std::initializer_list<const char*> lines) {
    QByteArray out;
    for (const char* line : lines) {
        if (!out.isEmpty())
            out += "\r\n";
        out += line;
    }
    return out;
}

QByteArray Req(std::initializer_list<const char*> lines, const QByteArray& body = {}) {
    QByteArray out;
    for (const char* line : lines)
        out += QByteArray(line) + "\r\n";
    return out + "\r\n" + body;
}

const RewriteCase kCases[] = {
    {"initial policy: absolute URL cut, User-Agent and Cookie removed", kInitial,
     Head({"GET http://server:8080/a/b.html HTTP/1.1", "Host: server:8080", "User-Agent: Test",
           "Accept: */*", "Cookie: a=1", "Proxy-Connection: keep-alive"}),
     Req({"GET /a/b.html HTTP/1.1", "Host: server:8080", "Accept: */*"}), "server", 8080},
    {"host without port gives port 80", kInitial,
     Head({"GET http://server/ HTTP/1.0", "Host: server"}), Req({"GET / HTTP/1.0", "Host: server"}),
     "server", 80},
    {"www host", kInitial, Head({"GET http://www.server/x HTTP/1.1", "Host: www.server"}),
     Req({"GET /x HTTP/1.1", "Host: www.server"}), "www.server", 80},
    {"remove list in any case, others kept in order", kInitial,
     Head({"GET http://s/ HTTP/1.1", "X-A: 1", "COOKIE: b", "referer: r", "Host: s", "From: f",
           "Date: d", "user-agent: u", "Accept-Language: en"}),
     Req({"GET / HTTP/1.1", "X-A: 1", "Host: s", "Accept-Language: en"}), "s", 80},
    {"allow list passes listed names only", kAllowList,
     Head({"GET http://s/ HTTP/1.1", "Accept: text/html", "Accept-Language: en",
           "Connection: keep-alive", "User-Agent: X", "Host: s", "Accept:text/html"}),
     Req({"GET / HTTP/1.1", "Accept: text/html", "Accept-Language: en", "Host: s"}), "s", 80},
    {"allow step comes before replace",
     [](HeaderPolicy& p) {
         p.allowAll = false;
         p.changeOn = true;
     },
     Head({"GET http://s/ HTTP/1.1", "User-Agent: X", "Host: s"}),
     Req({"GET / HTTP/1.1", "Host: s"}), "s", 80},
    {"allow patterns are lower-cased",
     [](HeaderPolicy& p) {
         p.allowAll = false;
         p.allowText = "\r\nX-[A-C]#: ?\r\nHOST: *\r\n";
     },
     Head({"GET http://s/ HTTP/1.1", "x-b7: z", "X-D7: z", "X-B7: zz", "host: s"}),
     Req({"GET http://s/ HTTP/1.1", "x-b7: z", "host: s"}).replace("http://s/", "/"), "s", 80},
    {"Host value without a blank, trimmed", kInitial, Head({"GET / HTTP/1.1", "Host:server \t"}),
     Req({"GET / HTTP/1.1", "Host:server \t"}), "server", 80},
    {"the absolute URL wins over Host and replaces its value", kInitial,
     Head({"GET http://server:81/ HTTP/1.1", "HOST: elsewhere"}),
     Req({"GET / HTTP/1.1", "HOST: server:81"}), "server", 81},
    {"the allow list cannot drop Host", kAllowList,
     Head({"GET http://server/ HTTP/1.1", "Host:server"}), Req({"GET / HTTP/1.1", "Host: server"}),
     "server", 80},
    {"the remove list cannot drop Host, Content-Length or Transfer-Encoding",
     [](HeaderPolicy& p) { p.removeText = "Host\r\nContent-Length\r\nTransfer-Encoding"; },
     Head({"POST http://server:81/ HTTP/1.1", "Host: server:81", "content-length: 3"}),
     Req({"POST / HTTP/1.1", "Host: server:81", "content-length: 3"}), "server", 81},
    {"the replace and add lists cannot touch them either",
     [](HeaderPolicy& p) {
         p.changeOn = true;
         p.changeText = "Host: other\r\nTransfer-Encoding: gzip";
         p.addOn = true;
         p.addText = "Content-Length: 0\r\nHost: x\r\nConnection: close\r\nVia: v";
     },
     Head({"POST http://server/ HTTP/1.1", "Host: server", "Transfer-Encoding: chunked"}),
     Req({"POST / HTTP/1.1", "Host: server", "Transfer-Encoding: chunked", "Via: v"}), "server",
     80},
    {"replace spells the name as the entry",
     [](HeaderPolicy& p) {
         p.changeOn = true;
         p.changeText = "User-Agent: Y\r\nX-Missing: 1";
         p.removeOn = false;
     },
     Head({"GET http://s/ HTTP/1.1", "user-agent: X", "Host: s"}),
     Req({"GET / HTTP/1.1", "User-Agent: Y", "Host: s"}), "s", 80},
    {"replaced and removed is removed",
     [](HeaderPolicy& p) {
         p.changeOn = true;
         p.changeText = "User-Agent: Y";
     },
     Head({"GET http://s/ HTTP/1.1", "user-agent: X", "Host: s"}),
     Req({"GET / HTTP/1.1", "Host: s"}), "s", 80},
    {"remove entries compare whole names",
     [](HeaderPolicy& p) { p.removeText = "cookie\r\nAccept \r\n"; },
     Head({"GET http://s/ HTTP/1.1", "Cookie: a=1", "COOKIE: b", "Accept: x", "Cookies: c",
           "Host: s"}),
     Req({"GET / HTTP/1.1", "Accept: x", "Cookies: c", "Host: s"}), "s", 80},
    {"lines for this connection only are never forwarded, in any case",
     [](HeaderPolicy& p) { p.removeOn = false; },
     Head({"GET http://s/ HTTP/1.1", "Proxy-Connection: keep-alive", "proxy-connection: close",
           "CONNECTION: keep-alive, X-Hop", "x-hop: 1", "Keep-Alive: 300", "TE: trailers",
           "Upgrade: websocket", "HTTP2-Settings: AAA", "X-Stay: 1", "Host: s"}),
     Req({"GET / HTTP/1.1", "X-Stay: 1", "Host: s"}), "s", 80},
    {"proxy credentials never reach the server", kInitial,
     Head({"GET http://s/ HTTP/1.1", "Proxy-Authorization: Basic dTpw", "Authorization: A",
           "Host: s"}),
     Req({"GET / HTTP/1.1", "Authorization: A", "Host: s"}), "s", 80},
    {"an upgrade request keeps its Upgrade line", kInitial,
     Head({"GET http://s/chat HTTP/1.1", "Host: s", "Connection: keep-alive, Upgrade",
           "Upgrade: websocket", "Sec-WebSocket-Key: k"}),
     Req({"GET /chat HTTP/1.1", "Host: s", "Upgrade: websocket", "Sec-WebSocket-Key: k",
          "Connection: Upgrade"}),
     "s", 80},
    {"an h2c upgrade keeps its settings", kInitial,
     Head({"GET http://s/ HTTP/1.1", "Host: s", "Connection: Upgrade, HTTP2-Settings",
           "Upgrade: h2c", "HTTP2-Settings: AAMAAABkAAQCAAAAAAIAAAAA"}),
     Req({"GET / HTTP/1.1", "Host: s", "Upgrade: h2c", "HTTP2-Settings: AAMAAABkAAQCAAAAAAIAAAAA",
          "Connection: Upgrade, HTTP2-Settings"}),
     "s", 80},
    {"added lines follow the received ones", [](HeaderPolicy& p) { p.addOn = true; },
     Head({"GET http://s/ HTTP/1.1", "Via: 1.1 a", "Host: s"}),
     Req({"GET / HTTP/1.1", "Via: 1.1 a", "Host: s", "Via: Ombrix 1.0"}), "s", 80},
    {"no Host line: the target's authority, which becomes the Host line", kInitial,
     Head({"GET http://server:81/p?q HTTP/1.1", "Accept: a"}),
     Req({"GET /p?q HTTP/1.1", "Host: server:81", "Accept: a"}), "server", 81},
    {"scheme in any case, authority without path", kInitial,
     Head({"GET HTTP://Server:8080?x=1 HTTP/1.1"}),
     Req({"GET /?x=1 HTTP/1.1", "Host: Server:8080"}), "Server", 8080},
    {"path and query pass byte for byte", kInitial,
     Head({"GET http://server/img/server/x.png?u=http://www.a HTTP/1.1", "Host: server"}),
     Req({"GET /img/server/x.png?u=http://www.a HTTP/1.1", "Host: server"}), "server", 80},
    {"origin-form target kept", kInitial, Head({"GET /p HTTP/1.1", "Host: s:8000"}),
     Req({"GET /p HTTP/1.1", "Host: s:8000"}), "s", 8000},
    {"the head ends with the blank line", kInitial,
     Head({"POST http://s/f HTTP/1.1", "Host: s", "Content-Length: 10", "Content-Type: a/b"}),
     Req({"POST /f HTTP/1.1", "Host: s", "Content-Length: 10", "Content-Type: a/b"}), "s", 80},
    {"IPv6 literal with port", kInitial,
     Head({"GET http://[::1]:8080/ HTTP/1.1", "Host: [::1]:8080"}),
     Req({"GET / HTTP/1.1", "Host: [::1]:8080"}), "::1", 8080},
    {"IPv6 literal without port", kInitial, Head({"GET / HTTP/1.1", "Host: [::1]"}),
     Req({"GET / HTTP/1.1", "Host: [::1]"}), "::1", 80},
    {"ports above 32767", kInitial, Head({"GET / HTTP/1.1", "Host: s:65535"}),
     Req({"GET / HTTP/1.1", "Host: s:65535"}), "s", 65535},
    {"empty value after the colon", kInitial, Head({"GET / HTTP/1.1", "X-Empty:", "Host: s"}),
     Req({"GET / HTTP/1.1", "X-Empty:", "Host: s"}), "s", 80},
    {"empty header lines are skipped", kInitial, Head({"GET / HTTP/1.1", "", "Host: s"}),
     Req({"GET / HTTP/1.1", "Host: s"}), "s", 80},
};

class RewriteTable : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, ForwardsAsThePolicySays) {
    const RewriteCase& c = GetParam();
    HeaderPolicy policy = HeaderPolicy::Initial();
    c.tweak(policy);
    const RewriteResult result = RewriteRequest(c.head, policy);
    ASSERT_TRUE(result.forward()) << result.reason.toStdString();
    EXPECT_EQ(result.strRequest, c.request);
    EXPECT_EQ(result.strHost, c.host);
    EXPECT_EQ(result.intPort, c.port);
    EXPECT_FALSE(result.isTunnel);
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(RewriteRequest, ConnectNamesTheTunnelServer) {
    const RewriteResult r =
        RewriteRequest(Head({"CONNECT server:443 HTTP/1.1", "Host: elsewhere:80", "Cookie: a"}),
                       HeaderPolicy::Initial());
    ASSERT_TRUE(r.forward());
    EXPECT_TRUE(r.isTunnel);
    EXPECT_EQ(r.strHost, "server");
    EXPECT_EQ(r.intPort, 443);
    EXPECT_TRUE(r.strRequest.isEmpty());
}

// A head that cannot be rewritten goes nowhere: the verdict is refuse, with a
// reason for the page and no server.
TEST(RewriteRequest, RefusedHeadsLeaveNoServer) {
    const QByteArray heads[] = {
        "",
        Head({"GET http://s/ HTTP/1.1", "Host: s", "Bogus line"}),
        Head({"GET /", "Host: s"}),
        "GET",
        Head({"GET / HTTP/1.1", "Host: s:70000"}),
        Head({"GET / HTTP/1.1", "Host: s:0"}),
        Head({"GET / HTTP/1.1", "Host: s:"}),
        Head({"GET / HTTP/1.1", "Host: s:8o"}),
        Head({"GET / HTTP/1.1", "Host: :80"}),
        Head({"GET / HTTP/1.1", "Host: [::1"}),
        Head({"GET / HTTP/1.1", "Accept: */*"}),
        Head({"GET http:///x HTTP/1.1"}),
        Head({"CONNECT server:99999 HTTP/1.1"}),
        Head({"CONNECT :443 HTTP/1.1"}),
        Head({"GET  /p  HTTP/1.1", "Host: s"}),
        Head({"GET /a b HTTP/1.1", "Host: s"}),
        Head({"GET / HTTP/1.1", "Host: s", "Host: t"}),
        Head({"GET / HTTP/1.1", "Host: s", "X-Long: a", " folded"}),
        Head({"GET / HTTP/1.1", "Host: s", "Content-Length : 5"}),
        Head({"GET / HTTP/1.1", "Host: ex\xe4mple"}),
        Head({"GET / HTTP/1.1", "Host: a b"}),
        Head({"GET https://s/ HTTP/1.1", "Host: s"}),
        Head({"GET http://user:pw@s/ HTTP/1.1", "Host: s"}),
        Head({"GET / HTTP/2.0", "Host: s"}),
        Head({"GET ftp://s/ HTTP/1.1", "Host: s"}),
    };
    for (const QByteArray& head : heads) {
        const RewriteResult result = RewriteRequest(head, HeaderPolicy::Initial());
        EXPECT_FALSE(result.forward()) << head.toStdString();
        EXPECT_FALSE(result.reason.isEmpty());
        EXPECT_TRUE(result.strHost.isEmpty()) << head.toStdString();
        EXPECT_TRUE(result.strRequest.isEmpty()) << head.toStdString();
    }
}

TEST(RewriteRequest, ListsSplitAtCrLfOnly) {
    EXPECT_EQ(SplitList("a\r\nb\r\n"), (QList<QString>{"a", "b", ""}));
    EXPECT_EQ(SplitList("a\nb\rc"), (QList<QString>{"a\nb\rc"}));
    // A lone LF is part of the entry, so "Cookie\n" names no header.
    HeaderPolicy policy = HeaderPolicy::Initial();
    policy.removeText = "Cookie\nReferer";
    const RewriteResult r =
        RewriteRequest(Head({"GET / HTTP/1.1", "Host: s", "Cookie: a", "Referer: r"}), policy);
    ASSERT_TRUE(r.forward());
    EXPECT_EQ(r.strRequest, Req({"GET / HTTP/1.1", "Host: s", "Cookie: a", "Referer: r"}));
}

// What became of each received line, for the log and for a view of requests.
TEST(RewriteRequest, NotesSayWhatBecameOfEachLine) {
    HeaderPolicy policy = HeaderPolicy::Initial();
    policy.changeOn = true;
    policy.changeText = "Accept: x/y";
    policy.addOn = true;
    const RewriteResult r =
        RewriteRequest(Head({"GET http://s:81/ HTTP/1.1", "Host: t", "Accept: a", "Cookie: c",
                             "Proxy-Authorization: p", "X-A: 1"}),
                       policy, true);
    ASSERT_TRUE(r.forward());
    using F = LineFate;
    const QList<std::tuple<QByteArray, LineFate, QByteArray>> expected = {
        {"Host: t", F::Rewritten, "Host: s:81"}, {"Accept: a", F::Replaced, "Accept: x/y"},
        {"Cookie: c", F::Removed, {}},           {"Proxy-Authorization: p", F::HopByHop, {}},
        {"X-A: 1", F::Kept, "X-A: 1"},
    };
    ASSERT_EQ(r.lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.lines[i].received, std::get<0>(expected[i]));
        EXPECT_EQ(r.lines[i].fate, std::get<1>(expected[i])) << i;
        EXPECT_EQ(r.lines[i].forwarded, std::get<2>(expected[i]));
    }
    EXPECT_EQ(r.added, QList<QByteArray>{"Via: Ombrix 1.0"});
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "http://s:81/");
    // Without notes asked for (and no header logging), none are made.
    EXPECT_TRUE(RewriteRequest(Head({"GET / HTTP/1.1", "Host: s"}), policy).lines.isEmpty());
}

TEST(RewriteRequest, InitialPolicyIsTheDesignedOne) {
    const HeaderPolicy p = HeaderPolicy::Initial();
    EXPECT_TRUE(p.allowAll);
    EXPECT_FALSE(p.changeOn);
    EXPECT_TRUE(p.removeOn);
    EXPECT_FALSE(p.addOn);
    EXPECT_FALSE(p.logHeaders);
    EXPECT_EQ(SplitList(p.allowText).size(), 11);
    EXPECT_EQ(SplitList(p.removeText),
              (QList<QString>{"User-Agent", "Cookie", "Referer", "From", "Date"}));
    EXPECT_EQ(p.addText, "Via: Ombrix 1.0");
    EXPECT_FALSE(p.changeText.endsWith("\r\n"));
}

struct PatternCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(PatternMatches, Table) {
    const PatternCase cases[] = {
        {"accept: *", "accept: text/html", true},
        {"accept: *", "accept: ", true},
        {"accept: *", "accept-language: en", false},
        {"accept: *", "accept:text/html", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a#c", "a7c", true},
        {"a#c", "abc", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "bx", false},
        {"[!a-c]x", "dx", true},
        {"[xyz]", "y", true},
        {"[*]", "*", true},
        {"[*]", "a", false},
        {"[a-]", "-", true},
        {"*x*", "abxcd", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"**a", "a", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a[", "a[", true},
        {"[]a", "a", true},
        {"a*", "b", false},
        {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(PatternMatches(QByteArrayView(c.text), QByteArrayView(c.pattern)), c.matches)
            << c.pattern << " vs " << c.text;
    }
}

}  // namespace
