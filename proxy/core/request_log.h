#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

// The request log: a text file that each run appends to. A run writes a start
// record, one record for each new request with the browser's address and the
// request line, the request's header lines when header logging is on, and a
// stop record followed by an empty line. Writes while no file is open are
// skipped silently.
//
// Credential values (Authorization, Proxy-Authorization, Cookie) never reach
// the file: such a line keeps its name and shows "[hidden]" as its value.
// A log file that does not exist yet is created readable by its owner only.
class RequestLog {
public:
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    ~RequestLog();

    // False when it cannot be opened; openError() then says why. Only a
    // regular file (or a new one) is opened: a FIFO would hang the proxy
    // until someone reads it, and a device is nobody's log.
    bool OpenFile(const QString& strFilename);
    QString openError() const { return openError_; }
    bool isOpen() const;
    void writeStart();  // date, TAB, "Ombrix Started"
    void writeStop();   // date, TAB, "Ombrix Stopped", then an empty line
    // Date, TAB, "New Request Received From", TAB, address; then, when the
    // request line could be read, TAB, method, a blank and the target with the
    // query's values hidden (see HiddenTarget). Readers that split the record
    // at TABs find the older fields where they always were.
    void writeRequest(const QString& browserAddress, const QByteArray& method = {},
                      const QByteArray& target = {});
    void writeHeaderLine(const QByteArray& line);  // three TABs, four spaces, the line
    void close();

    // The local date and time in the general date format: short date, a blank
    // and the long time; at exactly midnight the time is left out.
    static QString GeneralDate(const QDateTime& when);

    // Text as it goes into the log: control bytes (below 32, and DEL) become
    // \xHH and a backslash becomes two, so no received byte can start a line
    // of its own or reach a terminal raw.
    static QByteArray Escaped(const QByteArray& text);

    // The header line as it goes into the log: credential values hidden.
    static QByteArray MaskedHeaderLine(const QByteArray& line);

private:
    void writeRecord(const QByteArray& strLogLine);
    QFile file_;
    QString openError_;
};
