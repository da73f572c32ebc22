#include "core/pattern_match.h"

namespace {

// Tests the set that starts at pattern[open] ('[') and ends at pattern[close] (']').
bool InSet(QByteArrayView pattern, qsizetype open, qsizetype close, unsigned char c) {
    qsizetype k = open + 1;
    bool negate = false;
    if (k < close && pattern[k] == '!') {
        negate = true;
        ++k;
    }
    bool found = false;
    while (k < close) {
        const auto lo = static_cast<unsigned char>(pattern[k]);
        if (k + 2 < close && pattern[k + 1] == '-') {
            const auto hi = static_cast<unsigned char>(pattern[k + 2]);
            if (c >= lo && c <= hi)
                found = true;
            k += 3;
        } else {
            if (c == lo)
                found = true;
            ++k;
        }
    }
    return found != negate;
}

}  // namespace

bool PatternMatches(QByteArrayView text, QByteArrayView pattern) {
    // Greedy match with one backtrack point: every token but '*' (and the empty
    // set) takes exactly one character, so retrying from the last '*' suffices
    // and the cost stays at most text length times pattern length.
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0;
    const qsizetype tn = text.size(), pn = pattern.size();
    while (t < tn || p < pn) {
        if (p < pn) {
            const char pc = pattern[p];
            if (pc == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == '[' && p + 1 < pn &&
                pattern[p + 1] == ']') {  // empty set: matches nothing, takes nothing
                p += 2;
                continue;
            }
            if (t < tn) {
                const auto c = static_cast<unsigned char>(text[t]);
                bool ok;
                qsizetype next = p + 1;
                if (pc == '?') {
                    ok = true;
                } else if (pc == '#') {
                    ok = c >= '0' && c <= '9';
                } else if (pc == '[') {
                    qsizetype close = -1;
                    for (qsizetype k = p + 1; k < pn; ++k) {
                        if (pattern[k] == ']') {
                            close = k;
                            break;
                        }
                    }
                    if (close < 0) {
                        ok = c == '[';
                    } else {
                        ok = InSet(pattern, p, close, c);
                        next = close + 1;
                    }
                } else {
                    ok = c == static_cast<unsigned char>(pc);
                }
                if (ok) {
                    p = next;
                    ++t;
                    continue;
                }
            }
        }
        if (starP >= 0 && starT < tn) {
            p = starP;
            t = ++starT;
            continue;
        }
        return false;
    }
    return true;
}
