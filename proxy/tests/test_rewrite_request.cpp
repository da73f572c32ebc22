// RewriteRequest and the allow-list patterns, without sockets: a policy and a
// head in, the forwarded request, host and port out.
#include <gtest/gtest.h>

#include <functional>

#include "core/header_policy.h"
#include "core/pattern_match.h"
#include "core/rewrite_request.h"

namespace {

using Tweak = std::function<void(HeaderPolicy&)>;

struct RewriteCase {
    const char* name;
    Tweak tweak;
    QByteArray head;  // lines joined with CR LF, no blank line
    QByteArray body;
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
    {"worked example",
     kInitial,
     Head({"GET http://server:8080/a/b.html HTTP/1.1", "Host: server:8080", "User-Agent: Test",
           "Accept: */*", "Cookie: a=1", "Proxy-Connection: keep-alive"}),
     {},
     Req({"GET /a/b.html HTTP/1.1", "Host: server:8080", "Accept: */*"}),
     "server",
     8080},
    {"host without port gives port 80",
     kInitial,
     Head({"GET http://server/ HTTP/1.0", "Host: server"}),
     {},
     Req({"GET / HTTP/1.0", "Host: server"}),
     "server",
     80},
    {"www host",
     kInitial,
     Head({"GET http://www.server/x HTTP/1.1", "Host: www.server"}),
     {},
     Req({"GET /x HTTP/1.1", "Host: www.server"}),
     "www.server",
     80},
    {"remove list in any case, others kept in order",
     kInitial,
     Head({"GET http://s/ HTTP/1.1", "X-A: 1", "COOKIE: b", "referer: r", "Host: s", "From: f",
           "Date: d", "user-agent: u", "Accept-Language: en"}),
     {},
     Req({"GET / HTTP/1.1", "X-A: 1", "Host: s", "Accept-Language: en"}),
     "s",
     80},
    {"allow list passes listed names only",
     kAllowList,
     Head({"GET http://s/ HTTP/1.1", "Accept: text/html", "Accept-Language: en",
           "Connection: keep-alive", "User-Agent: X", "Host: s", "Accept:text/html"}),
     {},
     Req({"GET / HTTP/1.1", "Accept: text/html", "Accept-Language: en", "Host: s"}),
     "s",
     80},
    {"allow step comes before replace",
     [](HeaderPolicy& p) {
         p.allowAll = false;
         p.changeOn = true;
     },
     Head({"GET http://s/ HTTP/1.1", "User-Agent: X", "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "Host: s"}),
     "s",
     80},
    {"allow patterns are lower-cased",
     [](HeaderPolicy& p) {
         p.allowAll = false;
         p.allowText = "\r\nX-[A-C]#: ?\r\nHOST: *\r\n";
     },
     Head({"GET http://s/ HTTP/1.1", "x-b7: z", "X-D7: z", "X-B7: zz", "host: s"}),
     {},
     Req({"GET http://s/ HTTP/1.1", "x-b7: z", "host: s"}).replace("http://s/", "/"),
     "s",
     80},
    {"Host line without blank loses a character",
     kInitial,
     Head({"GET http://server/ HTTP/1.1", "Host:server"}),
     {},
     Req({"GET / HTTP/1.1", "Host:server"}),
     "erver",
     80},
    {"Host line dropped by the allow list still routes",
     kAllowList,
     Head({"GET http://server/ HTTP/1.1", "Host:server"}),
     {},
     Req({"GET / HTTP/1.1"}),
     "erver",
     80},
    {"Host line removed still routes",
     [](HeaderPolicy& p) { p.removeText = "Host"; },
     Head({"GET http://server:81/ HTTP/1.1", "Host: server:81", "Accept: */*"}),
     {},
     Req({"GET / HTTP/1.1", "Accept: */*"}),
     "server",
     81},
    {"replaced Host line does not change the server",
     [](HeaderPolicy& p) {
         p.changeOn = true;
         p.changeText = "Host: other";
     },
     Head({"GET http://server/ HTTP/1.1", "host: server", "Host: server"}),
     {},
     Req({"GET / HTTP/1.1", "Host: other", "Host: other"}),
     "server",
     80},
    {"replace spells the name as the entry",
     [](HeaderPolicy& p) {
         p.changeOn = true;
         p.changeText = "User-Agent: Y\r\nX-Missing: 1";
         p.removeOn = false;
     },
     Head({"GET http://s/ HTTP/1.1", "user-agent: X", "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "User-Agent: Y", "Host: s"}),
     "s",
     80},
    {"replaced and removed is removed",
     [](HeaderPolicy& p) {
         p.changeOn = true;
         p.changeText = "User-Agent: Y";
     },
     Head({"GET http://s/ HTTP/1.1", "user-agent: X", "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "Host: s"}),
     "s",
     80},
    {"remove entries compare whole names",
     [](HeaderPolicy& p) { p.removeText = "cookie\r\nAccept \r\n"; },
     Head({"GET http://s/ HTTP/1.1", "Cookie: a=1", "COOKIE: b", "Accept: x", "Cookies: c",
           "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "Accept: x", "Cookies: c", "Host: s"}),
     "s",
     80},
    {"Proxy-Connection only in its own spelling",
     [](HeaderPolicy& p) { p.removeOn = false; },
     Head({"GET http://s/ HTTP/1.1", "Proxy-Connection: keep-alive", "proxy-connection: close",
           "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "proxy-connection: close", "Host: s"}),
     "s",
     80},
    {"added lines follow the received ones",
     [](HeaderPolicy& p) { p.addOn = true; },
     Head({"GET http://s/ HTTP/1.1", "Via: 1.1 a", "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "Via: 1.1 a", "Host: s", "Via: Ombrix 1.0"}),
     "s",
     80},
    {"no Host line: the target's authority",
     kInitial,
     Head({"GET http://server:81/p?q HTTP/1.1", "Accept: a"}),
     {},
     Req({"GET /p?q HTTP/1.1", "Accept: a"}),
     "server",
     81},
    {"scheme in any case, authority without path",
     kInitial,
     Head({"GET HTTP://Server:8080?x=1 HTTP/1.1"}),
     {},
     Req({"GET /?x=1 HTTP/1.1"}),
     "Server",
     8080},
    {"path and query pass byte for byte",
     kInitial,
     Head({"GET http://server/img/server/x.png?u=http://www.a HTTP/1.1", "Host: server"}),
     {},
     Req({"GET /img/server/x.png?u=http://www.a HTTP/1.1", "Host: server"}),
     "server",
     80},
    {"origin-form target kept",
     kInitial,
     Head({"GET  /p  HTTP/1.1 ", "Host: s:8000"}),
     {},
     Req({"GET /p HTTP/1.1", "Host: s:8000"}),
     "s",
     8000},
    {"body follows the blank line", kInitial,
     Head({"POST http://s/f HTTP/1.1", "Host: s", "Content-Length: 10", "Content-Type: a/b"}),
     "0123456789",
     Req({"POST /f HTTP/1.1", "Host: s", "Content-Length: 10", "Content-Type: a/b"}, "0123456789"),
     "s", 80},
    {"IPv6 literal with port",
     kInitial,
     Head({"GET http://[::1]:8080/ HTTP/1.1", "Host: [::1]:8080"}),
     {},
     Req({"GET / HTTP/1.1", "Host: [::1]:8080"}),
     "::1",
     8080},
    {"IPv6 literal without port",
     kInitial,
     Head({"GET / HTTP/1.1", "Host: [::1]"}),
     {},
     Req({"GET / HTTP/1.1", "Host: [::1]"}),
     "::1",
     80},
    {"ports above 32767",
     kInitial,
     Head({"GET / HTTP/1.1", "Host: s:65535"}),
     {},
     Req({"GET / HTTP/1.1", "Host: s:65535"}),
     "s",
     65535},
    {"empty value after the colon",
     kInitial,
     Head({"GET / HTTP/1.1", "X-Empty:", "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "X-Empty:", "Host: s"}),
     "s",
     80},
    {"empty header lines are skipped",
     kInitial,
     Head({"GET / HTTP/1.1", "", "Host: s"}),
     {},
     Req({"GET / HTTP/1.1", "Host: s"}),
     "s",
     80},
};

class RewriteTable : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, ForwardsAsThePolicySays) {
    const RewriteCase& c = GetParam();
    HeaderPolicy policy = HeaderPolicy::Initial();
    c.tweak(policy);
    ConnSlot slot;
    slot.strHeader = c.head;
    slot.strBody = c.body;
    const RewriteResult result = RewriteRequest(slot, policy, nullptr);
    ASSERT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_EQ(slot.strRequest, c.request);
    EXPECT_EQ(slot.strHost, c.host);
    EXPECT_EQ(slot.intPort, c.port);
    EXPECT_FALSE(slot.isTunnel);
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(RewriteRequest, ConnectNamesTheTunnelServer) {
    ConnSlot slot;
    slot.strHeader = Head({"CONNECT server:443 HTTP/1.1", "Host: elsewhere:80", "Cookie: a"});
    slot.strBody = "early";
    ASSERT_TRUE(RewriteRequest(slot, HeaderPolicy::Initial(), nullptr).ok);
    EXPECT_TRUE(slot.isTunnel);
    EXPECT_EQ(slot.strHost, "server");
    EXPECT_EQ(slot.intPort, 443);
    EXPECT_EQ(slot.strRequest, "early");
}

// A head that cannot be rewritten goes nowhere: no host is left behind, not
// even the one of the slot's previous request.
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
    };
    for (const QByteArray& head : heads) {
        ConnSlot slot;
        slot.strHost = "stale";
        slot.intPort = 1;
        slot.strHeader = head;
        const RewriteResult result = RewriteRequest(slot, HeaderPolicy::Initial(), nullptr);
        EXPECT_FALSE(result.ok) << head.toStdString();
        EXPECT_FALSE(result.reason.isEmpty());
        EXPECT_TRUE(slot.strHost.isEmpty()) << head.toStdString();
    }
}

TEST(RewriteRequest, ListsSplitAtCrLfOnly) {
    EXPECT_EQ(SplitList("a\r\nb\r\n"), (QList<QString>{"a", "b", ""}));
    EXPECT_EQ(SplitList("a\nb\rc"), (QList<QString>{"a\nb\rc"}));
    // A lone LF is part of the entry, so "Cookie\n" names no header.
    HeaderPolicy policy = HeaderPolicy::Initial();
    policy.removeText = "Cookie\nReferer";
    ConnSlot slot;
    slot.strHeader = Head({"GET / HTTP/1.1", "Host: s", "Cookie: a", "Referer: r"});
    ASSERT_TRUE(RewriteRequest(slot, policy, nullptr).ok);
    EXPECT_EQ(slot.strRequest, Req({"GET / HTTP/1.1", "Host: s", "Cookie: a", "Referer: r"}));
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
