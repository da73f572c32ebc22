/*
 * Turns the user's header policy into the byte lists that rewriting reads, so the CR LF lists are
 * split and converted once per policy rather than once per header line. Initial gives the window's
 * opening values, SplitList cuts each list text, and From builds the compiled form from both.
 * Allow patterns, remove names and replacement names are lower-cased for comparison with received
 * names. Each replacement line keeps the entry's own case, and add lines stay exactly as typed.
 */
#include "core/header_policy.h"

#include "core/byte_text.h"

HeaderPolicy HeaderPolicy::Initial() {
    HeaderPolicy p;
    p.allowAll = true;
    p.allowText = QStringLiteral(
        "Accept: *\r\nAccept-Language: *\r\nAccept-Encoding: *\r\nAccept-Charset: *\r\nHost: *\r\n"
        "Keep-Alive: *\r\nRange: *\r\nCache-Control: *\r\nContent-Length: *\r\nContent-Type: *\r\n"
        "Authorization: *");
    p.changeOn = false;
    p.changeText = QStringLiteral("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
    p.removeOn = true;
    p.removeText = QStringLiteral("User-Agent\r\nCookie\r\nReferer\r\nFrom\r\nDate");
    p.addOn = false;
    p.addText = QStringLiteral("Via: Ombrix 1.0");
    p.logHeaders = false;
    return p;
}

QList<QString> SplitList(const QString& text) {
    QList<QString> entries;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1String("\r\n"), start);
        if (at < 0)
            break;
        entries.append(text.mid(start, at - start));
        start = at + 2;
    }
    // The text after the last CR LF is always appended, so "A\r\nB" gives ["A","B"], "A\r\n" gives
    // ["A",""], and an empty text gives one empty entry.
    entries.append(text.mid(start));
    return entries;
}

CompiledPolicy CompiledPolicy::From(const HeaderPolicy& policy) {
    CompiledPolicy c;
    c.allowAll = policy.allowAll;
    c.changeOn = policy.changeOn;
    c.removeOn = policy.removeOn;
    c.addOn = policy.addOn;
    c.logHeaders = policy.logHeaders;
    // Empty entries, such as the one a trailing CR LF leaves, are dropped here so that they never
    // match.
    for (const QString& e : SplitList(policy.allowText))
        if (!e.isEmpty())
            c.allowPatterns.append(LowerBytes(ToByteText(e)));
    for (const QString& e : SplitList(policy.changeText)) {
        if (e.isEmpty())
            continue;
        const QByteArray entry = ToByteText(e);
        const qsizetype colon = entry.indexOf(':');
        if (colon < 0)
            continue;  // cannot name a header: never matches
        const QByteArray name = entry.left(colon);
        // The value starts one character past the colon (the usual blank).
        const QByteArray value = entry.mid(colon + 2);
        // For example, "User-Agent: X" gives the name key "user-agent" and the line "User-Agent:
        // X".
        c.replacements.append({LowerBytes(name), name + ": " + value});
    }
    for (const QString& e : SplitList(policy.removeText))
        if (!e.isEmpty())
            c.removeNamesLower.append(LowerBytes(ToByteText(e)));
    for (const QString& e : SplitList(policy.addText))
        if (!e.isEmpty())
            c.addLines.append(ToByteText(e));
    return c;
}
