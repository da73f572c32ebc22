// The history behind the Requests view: its bound, answers paired with their
// requests per slot, hidden values, refusals, pausing.
#include <gtest/gtest.h>

#include "core/request_history.h"

namespace {

RequestNote Note(const QByteArray& method, const QByteArray& target, const QByteArray& host = "h",
                 int port = 80) {
    RequestNote n;
    n.method = method;
    n.target = target;
    n.host = host;
    n.port = port;
    n.forwarded = true;
    return n;
}

RequestNote Get(const QByteArray& path) {
    return Note("GET", path);
}

TEST(RequestHistory, KeepsTheNewestUpToItsCapacity) {
    RequestHistory history(3);
    for (int i = 1; i <= 5; ++i)
        history.addRequest(i, i, QStringLiteral("127.0.0.1"), Get("/" + QByteArray::number(i)));
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history.at(0).path(), "/3");
    EXPECT_EQ(history.at(2).path(), "/5");
    EXPECT_EQ(history.at(2).timeMs, 5);
    // The answers of requests pushed out find nothing; the others their own row.
    EXPECT_EQ(history.addAnswer(1, {200, 10, false}), -1);
    EXPECT_EQ(history.addAnswer(4, {404, 20, false}), 1);
    EXPECT_EQ(history.at(1).status, 404);
    EXPECT_EQ(history.at(1).bytes, 20);
    EXPECT_FALSE(history.at(0).answered);
    EXPECT_EQ(RequestHistory().capacity(), 5000);
}

TEST(RequestHistory, AnswersGoToTheRequestInProgressOnTheirSlot) {
    RequestHistory history;
    history.addRequest(1, 0, "a", Get("/one"));
    history.addRequest(2, 0, "b", Get("/two"));
    EXPECT_EQ(history.addAnswer(2, {204, 5, false}), 1);
    EXPECT_EQ(history.addAnswer(1, {200, 7, false}), 0);
    // A kept connection's next request on slot 1 gets the next answer there.
    history.addRequest(1, 0, "a", Get("/three"));
    EXPECT_EQ(history.addAnswer(1, {301, 9, false}), 2);
    // A second answer with no new request changes nothing already answered.
    EXPECT_EQ(history.addAnswer(1, {500, 1, true}), -1);
    EXPECT_EQ(history.addAnswer(7, {500, 1, true}), -1);
    EXPECT_EQ(history.at(0).status, 200);
    EXPECT_EQ(history.at(1).status, 204);
    EXPECT_EQ(history.at(2).status, 301);
    EXPECT_EQ(history.at(2).bytes, 9);
    EXPECT_EQ(history.at(0).client, "a");

    history.clear();
    EXPECT_EQ(history.size(), 0);
    history.addRequest(3, 0, "c", Get("/four"));
    EXPECT_EQ(history.addAnswer(2, {200, 1, false}), -1);  // its row was cleared
    EXPECT_EQ(history.addAnswer(3, {200, 1, false}), 0);
}

TEST(RequestHistory, ProxyRefusalsAreKeptWithTheirAnswer) {
    RequestHistory history;
    RequestNote refused = Note("CONNECT", "h:25", "h", 25);
    refused.forwarded = false;
    refused.status = 403;
    refused.reason = "CONNECT may only go to the ports allowed in the settings.";
    history.addRequest(4, 0, "c", refused);
    history.addRequest(5, 0, "c", RequestNote());  // a head that could not be read
    EXPECT_EQ(history.addAnswer(4, {403, 312, true}), 0);
    EXPECT_EQ(history.addAnswer(5, {400, 280, true}), 1);
    const RequestEntry& e = history.at(0);
    EXPECT_FALSE(e.forwarded);
    EXPECT_TRUE(e.answerFromProxy);
    EXPECT_EQ(e.status, 403);
    EXPECT_EQ(e.reason, refused.reason);
    EXPECT_EQ(e.path(), "");
    EXPECT_EQ(HostText(e), "h:25");
    EXPECT_EQ(history.at(1).methodText(), "");
    EXPECT_EQ(HostText(history.at(1)), "");
    EXPECT_EQ(history.at(1).status, 400);
}

TEST(RequestHistory, PathsAndHostsAreShownAsTheServerGetsThem) {
    const struct {
        RequestNote note;
        QByteArray path;
        QString host;
    } cases[] = {
        {Note("GET", "http://h/a?q=secret", "h", 80), "/a?q=[hidden]", "h"},
        {Note("GET", "HTTP://h:8080?x=1", "h", 8080), "/?x=[hidden]", "h:8080"},
        {Note("GET", "http://u:pw@h/", "h", 80), "/", "h"},
        {Note("GET", "/local?t", "h", 80), "/local?[hidden]", "h"},
        {Note("GET", "http://[::1]:81/", "::1", 81), "/", "[::1]:81"},
        {Note("CONNECT", "h:443", "h", 443), "", "h:443"},
        {Note("GET", "/a\x1b", "h\x1b", 80), "/a\\x1B", "h\\x1B"},
    };
    RequestHistory history;
    for (const auto& c : cases) {
        history.addRequest(0, 0, "", c.note);
        EXPECT_EQ(history.at(history.size() - 1).path(), c.path) << c.note.target.constData();
        EXPECT_EQ(HostText(history.at(history.size() - 1)), c.host) << c.note.target.constData();
    }
}

// The lines are worked out again from the head and the policy it met, as the
// proxy saw them, with credentials hidden wherever they are (a replace or add
// list may hold one too) and control bytes escaped.
TEST(RequestHistory, LinesComeFromTheHeadAndTheirPolicyWithValuesHidden) {
    HeaderPolicy p = HeaderPolicy::Initial();
    p.changeOn = true;
    p.changeText = "X-Odd: c\r\nAuthorization: Basic c2VjcmV0";
    p.addOn = true;
    p.addText = "Cookie: added=secret\r\nVia: here";
    RequestNote n = Get("/");
    n.head =
        "GET http://h/ HTTP/1.1\r\nHost: h\r\nCookie: session=secret\r\n"
        "Authorization: Basic dXNlcjpwYXNz\r\nProxy-Authorization: Basic eA==\r\n"
        "X-Odd: a\tb";
    n.policy = std::make_shared<const CompiledPolicy>(CompiledPolicy::From(p));
    RequestHistory history;
    history.addRequest(0, 0, "", n);
    ASSERT_TRUE(history.at(0).hasLines());
    const RequestEntry::Lines shown = history.at(0).lines();
    const QList<HeaderLineNote> expected = {
        {"Host: h", LineFate::Rewritten, "Host: h"},
        {"Cookie: [hidden]", LineFate::Removed, {}},
        {"Authorization: [hidden]", LineFate::Replaced, "Authorization: [hidden]"},
        {"Proxy-Authorization: [hidden]", LineFate::HopByHop, {}},
        {"X-Odd: a\\x09b", LineFate::Replaced, "X-Odd: c"},
    };
    ASSERT_EQ(shown.lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].received.constData());
        EXPECT_EQ(shown.lines[i].received, expected[i].received);
        EXPECT_EQ(shown.lines[i].fate, expected[i].fate);
        EXPECT_EQ(shown.lines[i].forwarded, expected[i].forwarded);
    }
    EXPECT_EQ(shown.added, (QList<QByteArray>{"Cookie: [hidden]", "Via: here"}));

    // Without a head (one that could not be read) there is nothing to show.
    history.addRequest(1, 0, "", RequestNote());
    EXPECT_FALSE(history.at(1).hasLines());
    EXPECT_TRUE(history.at(1).lines().lines.isEmpty());
}

TEST(RequestHistory, PausedItCountsWhatItSkips) {
    RequestHistory history;
    history.addRequest(1, 0, "", Get("/kept"));
    history.setPaused(true);
    history.addRequest(2, 0, "", Get("/skipped"));
    history.addRequest(1, 0, "", Get("/skipped too"));
    EXPECT_EQ(history.size(), 1);
    EXPECT_EQ(history.skipped(), 2);
    // The skipped request's answer must not land on the older row of its slot.
    EXPECT_EQ(history.addAnswer(1, {200, 1, false}), -1);
    EXPECT_FALSE(history.at(0).answered);
    history.setPaused(false);
    history.addRequest(3, 0, "", Get("/after"));
    EXPECT_EQ(history.addAnswer(3, {200, 1, false}), 1);
    EXPECT_EQ(history.skipped(), 2);  // still told until the next pause
    history.setPaused(true);
    EXPECT_EQ(history.skipped(), 0);
}

}  // namespace
