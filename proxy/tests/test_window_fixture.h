#pragma once

// Shared by the window suites: a message seam that answers from a script, a
// window under test, a little origin server, and clicks on the real controls.

#include <QAbstractButton>
#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "window/message_seam.h"
#include "window/proxy_window.h"

// Records every message and question; questions take their answers from
// `answers`, in order. A question nobody scripted fails the test and is answered No.
class ScriptedMessages : public MessageSeam {
public:
    struct Shown {
        enum Kind { Error, Question } kind;
        QString text;
        QString detail;
    };
    QList<Shown> shown;
    QList<bool> answers;

    void showError(QWidget*, const QString& text, const QString& detail) override {
        shown.append({Shown::Error, text, detail});
    }
    bool askYesNo(QWidget*, const QString& text) override {
        shown.append({Shown::Question, text, {}});
        if (answers.isEmpty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        return answers.takeFirst();
    }
};

// A caption as the user reads it: the mnemonic marker only underlines its letter.
inline QString ShownText(const QString& caption) {
    QString shown = caption;
    return shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Generous: the CI machine is small and shared.
constexpr int kWaitMs = 15000;

// A loopback port that was free a moment ago.
inline int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A user's click lands on a check box's or option button's indicator, a push
// button's middle.
inline void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled";
    QStyleOptionButton option;
    option.initFrom(button);
    QPoint at = button->rect().center();
    if (qobject_cast<QCheckBox*>(button))
        at =
            button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button).center();
    else if (qobject_cast<QRadioButton*>(button))
        at = button->style()
                 ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button)
                 .center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// The window, shown on the offscreen platform, set to a free port.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<ProxyWindow>(messages);
        form->show();
        // Focus only moves inside the active window.
        form->activateWindow();
        (void)QTest::qWaitForWindowActive(form.get());
        form->portBox->setText(QString::number(FreePort()));
    }
    void TearDown() override {
        // A test that leaves the proxy running must not be asked anything on the way out.
        form.reset();
    }

    int port() const { return form->portBox->text().toInt(); }
    bool running() const { return form->server().isListening(); }

    void start() {
        Click(form->startButton);
        ASSERT_TRUE(running()) << "the proxy did not start";
    }

    ScriptedMessages messages;
    std::unique_ptr<ProxyWindow> form;
};

// A web server of one answer: it keeps each request head it receives and
// answers "ok", closing the connection.
class OriginServer : public QObject {
public:
    OriginServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& buffer = buffers_[socket];
                    buffer += socket->readAll();
                    const int end = buffer.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    heads.append(buffer.left(end));
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    int port() const { return server_.serverPort(); }
    QList<QByteArray> heads;  // request line and header lines, CR LF separated

private:
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// Sends `request` to the proxy on `proxyPort` and returns all it answers until
// it closes (or the wait runs out).
inline QByteArray ExchangeThroughProxy(int proxyPort, const QByteArray& request) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, proxyPort);
    if (!client.waitForConnected(kWaitMs))
        return {};
    client.write(request);
    QByteArray answer;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
    (void)QTest::qWaitFor(
        [&] {
            return client.state() == QAbstractSocket::UnconnectedState || answer.endsWith("ok");
        },
        kWaitMs);
    answer += client.readAll();
    return answer;
}

// The head the origin received for a GET through the proxy, with the given header lines.
inline QByteArray ForwardedHead(int proxyPort, OriginServer& origin,
                                const QByteArray& headerLines) {
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(origin.port());
    const int before = origin.heads.size();
    ExchangeThroughProxy(proxyPort, "GET http://" + authority + "/page HTTP/1.1\r\nHost: " +
                                        authority + "\r\n" + headerLines + "\r\n");
    (void)QTest::qWaitFor([&] { return origin.heads.size() > before; }, kWaitMs);
    return origin.heads.size() > before ? origin.heads.last() : QByteArray();
}
