// What the log and the Requests view show of a request line: the query's
// values, fragments and URL passwords hidden, control bytes escaped.
#include <gtest/gtest.h>

#include "core/hidden_target.h"

namespace {

struct Case {
    const char* what;
    QByteArray method;
    QByteArray target;
    QByteArray shown;
};

TEST(RequestLineText, HidesValuesAndKeepsTheRest) {
    const Case cases[] = {
        {"origin form, no query", "GET", "/a/b.html", "GET /a/b.html"},
        {"origin form", "GET", "/find?q=secret&page=2", "GET /find?q=[hidden]&page=[hidden]"},
        {"absolute URL", "GET", "http://example.test:8080/p?id=7",
         "GET http://example.test:8080/p?id=[hidden]"},
        {"absolute URL without path", "GET", "http://h?x=1", "GET http://h?x=[hidden]"},
        {"CONNECT authority", "CONNECT", "example.test:443", "CONNECT example.test:443"},
        {"OPTIONS *", "OPTIONS", "*", "OPTIONS *"},
        {"empty query", "GET", "/p?", "GET /p?"},
        {"empty parts", "GET", "/p?&&a=1&", "GET /p?&&a=[hidden]&"},
        {"a part without =", "GET", "/p?token&a=1", "GET /p?[hidden]&a=[hidden]"},
        {"empty value", "GET", "/p?a=&b=2", "GET /p?a=&b=[hidden]"},
        {"= in a value", "GET", "/p?sig=a=b==", "GET /p?sig=[hidden]"},
        {"a name alone with =", "GET", "/p?=v", "GET /p?=[hidden]"},
        {"fragment", "GET", "/p#access_token=x", "GET /p#[hidden]"},
        {"query then fragment", "GET", "/p?a=1#frag", "GET /p?a=[hidden]#[hidden]"},
        {"empty fragment", "GET", "/p#", "GET /p#"},
        {"? inside a fragment", "GET", "/p#x?a=1", "GET /p#[hidden]"},
        {"percent-encoded = is no separator", "GET", "/p?a%3Dsecret", "GET /p?[hidden]"},
        {"percent-encoded names stay", "GET", "/p?n%C3%A4me=1", "GET /p?n%C3%A4me=[hidden]"},
        {"; does not split a value", "GET", "/p?a=1;b=2", "GET /p?a=[hidden]"},
        {"URL password", "GET", "http://user:pw@h/p", "GET http://user:[hidden]@h/p"},
        {"URL user alone", "GET", "http://user@h/p", "GET http://user@h/p"},
        {"@ in the password", "GET", "http://u:p@ss@h/", "GET http://u:[hidden]@h/"},
        {"? in the password", "GET", "http://u:p?s=1@h/x?a=1",
         "GET http://u:[hidden]@h/x?a=[hidden]"},
        {"@ after the path is no user", "GET", "/p/u:x@y?m=a@b", "GET /p/u:x@y?m=[hidden]"},
        {"CONNECT with a password", "CONNECT", "u:pw@h:443", "CONNECT u:[hidden]@h:443"},
        {"a redirect URL in a value", "GET", "/go?to=http://u:p@h/", "GET /go?to=[hidden]"},
        {"TAB in the path", "GET", "/a\tb", "GET /a\\x09b"},
        {"CR LF in a name", "GET", "/p?a\r\nX=1", "GET /p?a\\x0D\\x0AX=[hidden]"},
        {"escape in the method", "G\x1b", "/", "G\\x1B /"},
        {"backslash", "GET", "/a\\b", "GET /a\\\\b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestLineText(c.method, c.target), c.shown) << c.what;
}

}  // namespace
