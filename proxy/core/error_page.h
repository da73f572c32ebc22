#pragma once

#include <QByteArray>

// The error page's HTML for an error number and its description.
QByteArray ErrorPageHtml(int number, const QByteArray& description);

// A complete HTTP answer carrying the page: status line, Content-Type,
// Content-Length and Connection: close, then the HTML.
// `status` is 400, 403, 408, 502, 503 (with Retry-After), 504 or 505.
QByteArray ErrorResponse(int status, int number, const QByteArray& description);
