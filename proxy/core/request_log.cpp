/*
 * Writes the request log through a QFile opened for unbuffered appending, so each record reaches
 * the file as it is written, and every write method first checks that a file is open and otherwise
 * does nothing. Header lines pass through MaskedHeaderLine and then Escaped on their way in.
 * Escaped and MaskedHeaderLine are static and are also used by the request history to build the
 * text a view shows.
 */
#include "core/request_log.h"

#include <QFileInfo>
#include <QLocale>

#include "core/byte_text.h"
#include "core/hidden_target.h"

namespace {

// Compared in place: the Requests view masks every line of every request.
bool IsCredentialHeader(QByteArrayView name) {
    return EqualsLower(name, "authorization") || EqualsLower(name, "proxy-authorization") ||
           EqualsLower(name, "cookie");
}

}  // namespace

QByteArray RequestLog::Escaped(const QByteArray& text) {
    qsizetype i = 0;
    // The first pass finds the first byte needing an escape; text with none is returned as it
    // came, without building a new buffer.
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f || c == '\\')
            break;
    }
    if (i == text.size())
        return text;
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out = text.left(i);
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out.append("\\\\");
        } else if (c < 0x20 || c == 0x7f) {
            // Each control byte becomes four bytes, high nibble then low: 0x1b becomes "\x1B", and
            // a NUL becomes "\x00".
            const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            out.append(escape, 4);
        } else {
            out.append(static_cast<char>(c));
        }
    }
    return out;
}

RequestLog::~RequestLog() {
    close();
}

bool RequestLog::OpenFile(const QString& strFilename) {
    // Any file already open is closed first, and openError_ is cleared so it describes only this
    // attempt.
    close();
    openError_.clear();
    if (strFilename.isEmpty()) {
        openError_ = QStringLiteral("No file name is given.");
        return false;
    }
    const QFileInfo info(strFilename);
    if (info.isDir()) {
        openError_ = QStringLiteral("It names a folder.");
        return false;
    }
    if (info.exists() && !info.isFile()) {
        openError_ = QStringLiteral("It is not a regular file.");
        return false;
    }
    file_.setFileName(strFilename);
    // Appending keeps every earlier run's records; the owner-only permissions
    // apply when the file is created here, since the log names the sites visited.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        openError_ = file_.errorString();
        return false;
    }
    return true;
}

bool RequestLog::isOpen() const {
    return file_.isOpen();
}

void RequestLog::close() {
    if (file_.isOpen())
        file_.close();
}

QString RequestLog::GeneralDate(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(when.time(), QLocale::LongFormat);
    return text;
}

QByteArray RequestLog::MaskedHeaderLine(const QByteArray& line) {
    // Most lines are ruled out by their first letter.
    if (line.isEmpty())
        return line;
    const auto first = static_cast<unsigned char>(line[0]);
    // A line starting with a blank, tab or other whitespace is not ruled out, since the name is
    // trimmed before the comparison below.
    const bool space = first == ' ' || (first >= '\t' && first <= '\r');
    // Setting bit 0x20 lower-cases an ASCII letter: 'A' (0x41) and 'a' (0x61) both give 'a'; a, p
    // and c begin the three credential names.
    const char lower = static_cast<char>(first | 0x20);
    if (!space && lower != 'a' && lower != 'p' && lower != 'c')
        return line;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return line;
    if (!IsCredentialHeader(QByteArrayView(line).first(colon).trimmed()))
        return line;
    // Everything after the colon is replaced, so "Cookie: a=1" becomes "Cookie: [hidden]" with the
    // received name's spelling kept.
    return line.left(colon) + ": [hidden]";
}

void RequestLog::writeRecord(const QByteArray& strLogLine) {
    if (!file_.isOpen())
        return;
    file_.write(strLogLine);
}

void RequestLog::writeStart() {
    writeRecord(ToByteText(GeneralDate(QDateTime::currentDateTime())) + "\tOmbrix Started\r\n");
}

void RequestLog::writeStop() {
    writeRecord(ToByteText(GeneralDate(QDateTime::currentDateTime())) + "\tOmbrix Stopped\r\n\r\n");
}

void RequestLog::writeRequest(const QString& browserAddress, const QByteArray& method,
                              const QByteArray& target) {
    if (!file_.isOpen())
        return;
    QByteArray record = ToByteText(GeneralDate(QDateTime::currentDateTime())) +
                        "\tNew Request Received From\t" + Escaped(ToByteText(browserAddress));
    // A head too long or too damaged to read has no request line to show.
    if (!method.isEmpty() || !target.isEmpty())
        record += '\t' + RequestLineText(method, target);
    writeRecord(record + "\r\n");
}

void RequestLog::writeHeaderLine(const QByteArray& line) {
    if (!file_.isOpen())
        return;
    writeRecord("\t\t\t    " + Escaped(MaskedHeaderLine(line)) + "\r\n");
}
