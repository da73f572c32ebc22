#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The user's header policy as a plain value: what the window's policy controls
// hold at the moment a request is rewritten. Lists are one entry a line, lines
// separated by CR LF; an empty entry means nothing to every step.
struct HeaderPolicy {
    bool allowAll = true;   // "Allow all headers."; false: only lines matching the allow list pass
    QString allowText;      // allow patterns
    bool changeOn = false;  // replace step on
    QString changeText;     // replacement header lines
    bool removeOn = true;   // remove step on
    QString removeText;     // header names to remove
    bool addOn = false;     // add step on
    QString addText;        // header lines to add
    bool logHeaders = false;  // every received header line goes to the request log

    // The controls as the window opens: allow all, only the remove step on,
    // each list without its final line break.
    static HeaderPolicy Initial();

    bool operator==(const HeaderPolicy&) const = default;
};

// Splits a list text at every CR LF pair, in order; a trailing CR LF yields an
// empty last entry, and a lone CR or LF stays inside its entry.
QList<QString> SplitList(const QString& text);

// The policy turned into byte text once, so that rewriting a request does not
// split and convert the lists again for every header line.
struct CompiledPolicy {
    struct Replacement {
        QByteArray nameLower;  // to compare with the received name
        QByteArray line;       // entry name, ": ", entry value
    };
    bool allowAll = true;
    QList<QByteArray> allowPatterns;  // lower-cased, empty entries left out
    bool changeOn = false;
    QList<Replacement> replacements;  // entries without a colon left out
    bool removeOn = true;
    QList<QByteArray> removeNamesLower;  // empty entries left out
    bool addOn = false;
    QList<QByteArray> addLines;  // empty entries left out
    bool logHeaders = false;

    static CompiledPolicy From(const HeaderPolicy& policy);
};
