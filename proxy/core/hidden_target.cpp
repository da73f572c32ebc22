#include "core/hidden_target.h"

#include "core/request_log.h"

namespace {

const QByteArray kHidden = QByteArrayLiteral("[hidden]");

bool IsSchemeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Where the authority of `base` starts, or -1 when it has none: after
// "scheme://", or at 0 for the authority form that CONNECT uses.
qsizetype AuthorityStart(const QByteArray& base) {
    const qsizetype schemeEnd = base.indexOf("://");
    if (schemeEnd > 0) {
        for (qsizetype i = 0; i < schemeEnd; ++i)
            if (!IsSchemeByte(base[i]))
                return -1;
        return schemeEnd + 3;
    }
    if (base.isEmpty() || base.startsWith('/') || base == "*")
        return -1;
    return 0;
}

QByteArray HiddenPassword(const QByteArray& base) {
    const qsizetype start = AuthorityStart(base);
    if (start < 0)
        return base;
    // Only "/" ends the authority here: a password with a raw "?" or "#" in
    // it must not spill into the query unhidden.
    qsizetype end = base.indexOf('/', start);
    if (end < 0)
        end = base.size();
    // The last "@" ends the user information: a password may hold another.
    const qsizetype at = base.lastIndexOf('@', end - 1);
    if (at < start)
        return base;
    const qsizetype colon = base.indexOf(':', start);
    if (colon < 0 || colon > at)
        return base;
    return base.left(colon + 1) + kHidden + base.mid(at);
}

QByteArray HiddenQuery(const QByteArray& query) {
    QByteArray out;
    out.reserve(query.size());
    qsizetype from = 0;
    while (true) {
        qsizetype end = query.indexOf('&', from);
        if (end < 0)
            end = query.size();
        const QByteArray part = query.mid(from, end - from);
        const qsizetype eq = part.indexOf('=');
        if (!part.isEmpty()) {
            if (eq < 0)
                out += kHidden;
            else if (eq == part.size() - 1)
                out += part;
            else
                out += part.left(eq + 1) + kHidden;
        }
        if (end == query.size())
            break;
        out += '&';
        from = end + 1;
    }
    return out;
}

}  // namespace

QByteArray HiddenTarget(const QByteArray& target) {
    const QByteArray whole = HiddenPassword(target);
    const qsizetype fragmentAt = whole.indexOf('#');
    const QByteArray beforeFragment = fragmentAt < 0 ? whole : whole.left(fragmentAt);
    const qsizetype queryAt = beforeFragment.indexOf('?');
    QByteArray out = queryAt < 0 ? beforeFragment : beforeFragment.left(queryAt);
    if (queryAt >= 0)
        out += '?' + HiddenQuery(beforeFragment.mid(queryAt + 1));
    if (fragmentAt >= 0)
        out += fragmentAt + 1 < whole.size() ? "#" + kHidden : QByteArray("#");
    return RequestLog::Escaped(out);
}

QByteArray RequestLineText(const QByteArray& method, const QByteArray& target) {
    return RequestLog::Escaped(method) + ' ' + HiddenTarget(target);
}
