/*
 * Builds the proxy's HTML error page and the complete HTTP answer that carries it. ErrorResponse
 * takes the page from ErrorPageHtml, which passes the description through EscapeHtml, and takes
 * the status line's phrase from ReasonPhrase.
 */
#include "core/error_page.h"

namespace {

// The description is shown as text: markup characters are escaped so that a
// description can never carry markup into the page.
QByteArray EscapeHtml(const QByteArray& text) {
    // Quotes pass through unchanged: the description is placed in element text, not inside an
    // attribute.
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '&':
                out.append("&amp;");
                break;
            default:
                out.append(c);
        }
    }
    return out;
}

// Any status not listed, 502 among them, gets "Bad Gateway".
const char* ReasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 408:
            return "Request Timeout";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        case 504:
            return "Gateway Timeout";
        default:
            return "Bad Gateway";
    }
}

}  // namespace

// `number` is printed as given, so it may differ from the HTTP status; the exchange passes values
// such as -2 or 110.
QByteArray ErrorPageHtml(int number, const QByteArray& description) {
    QByteArray page;
    page.append(
        "<head><title>Error</title></head><body bgcolor=#77B8FF><table border=1 cellpadding=2 "
        "style=\"border-collapse: collapse\" bordercolor=0 width=90% cellspacing=3 "
        "align=center><tr><td "
        "width=100%><table border=1 style=\"border-collapse: collapse\" bordercolor=#0000FF "
        "width=100% "
        "bgcolor=#5BA9FF height=148><tr><td width=100% height=21><b><font face=Arial size=4 "
        "color=#FFFFFF>Error Number: ");
    page.append(QByteArray::number(number));
    page.append(
        "</font></b></td></tr><tr><td width=100% bgcolor=#AED5FF height=92><p><b><font face=Arial "
        "size=2 "
        "color=#0055B3>");
    page.append(EscapeHtml(description));
    page.append(
        "</font></b></p></td></tr><tr><td width=100% bgcolor=#AED5FF height=18><b><font face=Arial "
        "size=2 "
        "color=#E6F1FF>Ombrix 1.0</font></b></td></tr></table></td></tr></table></body>");
    return page;
}

// Content-Length is the page's byte count, so the browser knows where the page ends even though
// the connection closes right after it.
QByteArray ErrorResponse(int status, int number, const QByteArray& description) {
    const QByteArray body = ErrorPageHtml(number, description);
    QByteArray out;
    // The 128 extra bytes leave room for the status and header lines in front of the body.
    out.reserve(body.size() + 128);
    out.append("HTTP/1.1 ")
        .append(QByteArray::number(status))
        .append(' ')
        .append(ReasonPhrase(status));
    out.append("\r\nContent-Type: text/html\r\nContent-Length: ")
        .append(QByteArray::number(body.size()));
    // Only 503 carries Retry-After, which asks the browser to wait five seconds.
    if (status == 503)
        out.append("\r\nRetry-After: 5");
    out.append("\r\nConnection: close\r\n\r\n").append(body);
    return out;
}
