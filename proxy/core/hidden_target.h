#pragma once

#include <QByteArray>

// A request target as it may be shown or logged: the query's values, any
// fragment and a URL's password can carry session keys or personal data, so
// they become "[hidden]"; names stay, so that what was asked stays readable.
//   /find?q=secret&page=2   ->  /find?q=[hidden]&page=[hidden]
//   /a?token                ->  /a?[hidden]       (a part without "=" is hidden whole)
//   http://u:pw@h/          ->  http://u:[hidden]@h/
// Empty parts and empty values stay as they are. Control bytes are escaped as
// in the log, after the hiding, so the result holds no line break or TAB.
QByteArray HiddenTarget(const QByteArray& target);

// "METHOD target" with the target hidden as above and the method escaped.
QByteArray RequestLineText(const QByteArray& method, const QByteArray& target);
