#include "window/proxy_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "core/log_path.h"
#include "core/setting_checks.h"
#include "window/caption_fit.h"
#include "window/message_seam.h"
#include "window/policy_panel.h"
#include "window/requests_window.h"
#include "window/twips.h"
#include "window/window_title.h"

namespace {

const QString kStartCaption = QStringLiteral("&Start");
const QString kStopCaption = QStringLiteral("&Stop");

// The client area of the top rows, in twips; the policy section is added below it.
constexpr int kTopRowsWidth = 7170;
constexpr int kTopRowsHeight = 1095;

template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    return control;
}

// Restores the arrow however the stop ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

ProxyWindow::ProxyWindow(MessageSeam& messages, QSettings* store, QWidget* parent)
    : QWidget(parent), messages_(messages), store_(store) {
    setWindowTitle(kWindowTitle);
    // A fixed single border: minimise, close, but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    createConnectionControls();
    createButtons();
    createLogControls();
    placeTopRowControls();
    createLowerSection();
    connectProxy();
    setTabOrderByLayout();
    loadDefaultLogPath();
    if (store_)
        applySettings(LoadProxySettings(*store_));
    centreOnScreen();
}

ProxyWindow::~ProxyWindow() {
    // Closing without the Exit question (tests, a session that ends) still
    // leaves a complete log behind.
    if (server_.isListening())
        StopProxy();
}

void ProxyWindow::createConnectionControls() {
    portLabel = Named(new QLabel(QStringLiteral("&Port:"), this), "Label1");
    portBox = Named(new QLineEdit(QStringLiteral("8080"), this), "txtPort");
    portLabel->setBuddy(portBox);
    maxThreadsLabel = Named(new QLabel(QStringLiteral("&Max Threads:"), this), "Label3");
    maxThreadsBox = Named(new QLineEdit(QStringLiteral("255"), this), "txtMaxThr");
    maxThreadsLabel->setBuddy(maxThreadsBox);
    threadsLabel = Named(new QLabel(QStringLiteral("Current Threads:"), this), "Label2");
    threadCount = Named(new QLabel(QStringLiteral("0"), this), "lblConnections");
    const QString portTip = QStringLiteral(
        "The port number browsers connect to, from 1 to 65535. Set the browser's HTTP proxy to "
        "this computer and this port. Press Enter to start the proxy.");
    const QString threadsTip = QStringLiteral(
        "How many connections from browsers the proxy serves at once, from 1 to 255. Browsers "
        "open several at a time, so keep it well above 10. Press Enter to start the proxy.");
    const QString countTip =
        QStringLiteral("How many connections from browsers the proxy is serving right now.");
    for (QWidget* w : std::initializer_list<QWidget*>{portLabel, portBox})
        w->setToolTip(portTip);
    for (QWidget* w : std::initializer_list<QWidget*>{maxThreadsLabel, maxThreadsBox})
        w->setToolTip(threadsTip);
    for (QWidget* w : std::initializer_list<QWidget*>{threadsLabel, threadCount})
        w->setToolTip(countTip);
    // Enter in a setting starts the proxy, as the default button of a dialog would.
    for (QLineEdit* box : {portBox, maxThreadsBox})
        connect(box, &QLineEdit::returnPressed, this, [this] {
            if (!server_.isListening() && startButton->isEnabled())
                startButton->click();
        });
}

void ProxyWindow::createButtons() {
    startButton = Named(new QPushButton(kStartCaption, this), "Command1");
    exitButton = Named(new QPushButton(QStringLiteral("E&xit"), this), "Command3");
    startButton->setGeometry(TwipsRect(5040, 600, 735, 375));
    exitButton->setGeometry(TwipsRect(5880, 600, 1215, 375));
    connect(startButton, &QPushButton::clicked, this, &ProxyWindow::startStopClicked);
    connect(exitButton, &QPushButton::clicked, this, &ProxyWindow::exitClicked);
}

void ProxyWindow::createLogControls() {
    logCheck = Named(new QCheckBox(QStringLiteral("&Log:"), this), "chkLog");
    logPathBox = Named(new QLineEdit(this), "txtLogPath");
    const QString logTip = QStringLiteral(
        "Ticked, the proxy writes each request it receives, and its header lines, to this file. "
        "Passwords and cookies in them are written as [hidden].");
    logCheck->setToolTip(logTip);
    logPathBox->setToolTip(logTip);
    logPathBox->setGeometry(TwipsRect(840, 720, 4095, 285));
    logPathBox->setEnabled(false);
    connect(logCheck, &QCheckBox::toggled, this, &ProxyWindow::logToggled);
}

// Text boxes and buttons keep their places in twips; the captions and the log check box keep
// their left edges and may widen into the gap before their neighbour.
void ProxyWindow::placeTopRowControls() {
    // The box in twips shows four digits; a port may have five. It widens into
    // the gap before "Max Threads:" as far as the digits need.
    QStyleOptionFrame frame;
    frame.initFrom(portBox);
    const QSize digits(portBox->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 4,
                       portBox->fontMetrics().height());
    const int portWidth =
        std::min(std::max(TwipsToPixels(495),
                          portBox->style()
                              ->sizeFromContents(QStyle::CT_LineEdit, &frame, digits, portBox)
                              .width()),
                 TwipsToPixels(1560 - 840) - 4);
    portBox->setGeometry(TwipsToPixels(840), TwipsToPixels(240), portWidth, TwipsToPixels(285));
    maxThreadsBox->setGeometry(TwipsRect(2640, 240, 495, 285));
    // A label's text ends where its box ends, so it keeps a few pixels from what follows.
    constexpr int kGap = 3;
    FitCaptions(this,
                {
                    {portLabel, TwipsRect(120, 285, 330, 195), TwipsToPixels(840) - kGap},
                    {maxThreadsLabel, TwipsRect(1560, 285, 975, 195), TwipsToPixels(2640) - kGap},
                    {threadsLabel, TwipsRect(3360, 285, 1185, 195), TwipsToPixels(4680) - kGap},
                    {logCheck, TwipsRect(120, 765, 615, 195), TwipsToPixels(840)},
                });
    // The count's place holds one digit; give it room for five, in the row of its caption.
    const int countWidth =
        threadCount->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 2;
    threadCount->setGeometry(TwipsToPixels(4680), threadsLabel->y(), countWidth,
                             threadsLabel->height());
}

// Below the top rows: accepting other computers, then the header policy.
void ProxyWindow::createLowerSection() {
    auto* lower = new QWidget(this);
    lower->setObjectName(QStringLiteral("lowerSection"));
    acceptRemoteCheck =
        Named(new QCheckBox(QStringLiteral("Accept connections from other &computers"), lower),
              "chkRemote");
    acceptRemoteCheck->setToolTip(QStringLiteral(
        "Unticked, only programs on this computer can use the proxy. Ticked, anyone who can reach "
        "this computer can send requests through it."));
    policy = new PolicyPanel(lower);
    requestsButton =
        Named(new QPushButton(QStringLiteral("&Requests..."), lower), "requestsButton");
    requestsButton->setToolTip(
        QStringLiteral("Watch the requests going through the proxy and what the policy changed."));
    connect(requestsButton, &QPushButton::clicked, this, [this] {
        if (!requestsWindow)
            requestsWindow = new RequestsWindow(server_, this);
        requestsWindow->show();
        requestsWindow->raise();
        requestsWindow->activateWindow();
    });
    auto* remoteRow = new QHBoxLayout;
    remoteRow->addWidget(acceptRemoteCheck, 1);
    remoteRow->addWidget(requestsButton);
    auto* column = new QVBoxLayout(lower);
    // Even widths and places down to the list boxes: at a scale of 1.5 an odd
    // one puts a box's edge on half a pixel, and its frame line is not drawn.
    column->setContentsMargins(TwipsToPixels(120), 0, TwipsToPixels(90), TwipsToPixels(120));
    column->setSpacing(4);
    column->addLayout(remoteRow);
    column->addWidget(policy);
    const int width = TwipsToPixels(kTopRowsWidth);
    const int top = TwipsToPixels(kTopRowsHeight);
    lower->setFixedWidth(width);
    lower->setGeometry(0, top, width, lower->sizeHint().height());
    setFixedSize(width, top + lower->height());
}

// The top-row controls were created out of reading order; Tab goes along the
// top rows left to right, then down through the lower section.
void ProxyWindow::setTabOrderByLayout() {
    const QList<QWidget*> order{portBox,           maxThreadsBox,  logCheck,
                                logPathBox,        startButton,    exitButton,
                                acceptRemoteCheck, requestsButton, policy->firstInTabOrder()};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void ProxyWindow::connectProxy() {
    server_.setPolicySource([this] { return runningPolicy_; });
    server_.setMaxThreadsSource([this] { return maxThreadsBox->text(); });
    connect(&server_, &ProxyServer::threadCountChanged, threadCount,
            [this](int count) { threadCount->setText(QString::number(count)); });
}

void ProxyWindow::loadDefaultLogPath() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    defaultLogPath_ =
        ChooseDefaultLogPath(programFolder, QFileInfo(programFolder).isWritable(), LogDataFolder());
    logPathBox->setText(defaultLogPath_);
}

ProxySettings ProxyWindow::settings() const {
    ProxySettings s;
    s.port = portBox->text();
    s.maxThreads = maxThreadsBox->text();
    s.logOn = logCheck->isChecked();
    // The default place is kept as "the default", so that a program moved or
    // installed elsewhere logs where it can.
    s.logPath = logPathBox->text() == defaultLogPath_ ? QString() : logPathBox->text();
    s.acceptRemote = acceptRemoteCheck->isChecked();
    s.connectPorts = connectPorts_;
    s.policy = policy->policy();
    s.policy.logHeaders = s.logOn;
    return s;
}

void ProxyWindow::applySettings(const ProxySettings& s) {
    portBox->setText(s.port);
    maxThreadsBox->setText(s.maxThreads);
    logCheck->setChecked(s.logOn);
    logPathBox->setText(s.logPath.isEmpty() ? defaultLogPath_ : s.logPath);
    logToggled();
    acceptRemoteCheck->setChecked(s.acceptRemote);
    connectPorts_ = s.connectPorts;
    policy->setPolicy(s.policy);
}

void ProxyWindow::saveSettings() {
    if (store_)
        SaveProxySettings(*store_, settings());
}

void ProxyWindow::centreOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect place = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), available);
    // On a screen too small for it (a large scale on a small screen) the title
    // bar stays on the screen, where the window can be grabbed and moved.
    place.moveTop(std::max(place.top(), available.top()));
    place.moveLeft(std::max(place.left(), available.left()));
    setGeometry(place);
}

HeaderPolicy ProxyWindow::currentPolicy() const {
    HeaderPolicy current = policy->policy();
    current.logHeaders = logCheck->isChecked();
    return current;
}

void ProxyWindow::logToggled() {
    logPathBox->setEnabled(logCheck->isChecked());
}

void ProxyWindow::startStopClicked() {
    if (!server_.isListening()) {
        startProxy();
        return;
    }
    const bool active = threadCount->text().toInt() > 0;
    if (active && !messages_.askYesNo(
                      this, QStringLiteral("There are active connections. Are you you sure you "
                                           "want to stop the proxy?")))
        return;
    StopProxy();
}

void ProxyWindow::startProxy() {
    disableSettings();
    runningPolicy_ = currentPolicy();  // again below, once the log is settled
    int port = 0;
    QString problem = CheckPort(portBox->text(), &port);
    if (problem.isEmpty())
        problem = CheckMaxThreads(maxThreadsBox->text());
    QList<int> connectPorts;
    if (problem.isEmpty())
        problem = CheckConnectPorts(connectPorts_, &connectPorts);
    if (problem.isEmpty()) {
        server_.setAllowRemote(acceptRemoteCheck->isChecked());
        server_.setConnectPorts(connectPorts);
        QString reason;
        if (!server_.listen(port, &reason))
            problem =
                QStringLiteral("The proxy cannot listen on port %1: %2").arg(port).arg(reason);
    }
    if (!problem.isEmpty()) {
        // Nothing was started: the user corrects the setting and tries again.
        messages_.showError(this, problem);
        restoreSettings();
        startButton->setFocus();
        return;
    }
    startButton->setText(kStopCaption);
    if (logCheck->isChecked())
        openLog();
    // The controls are locked while the proxy runs, so what they show now is
    // the policy of the whole run; reading four list boxes at every request
    // would cost more than the rest of its handling.
    runningPolicy_ = currentPolicy();
    startButton->setEnabled(true);
    startButton->setFocus();
    setWindowTitle(kWindowTitle + QStringLiteral(" [Working]"));
    saveSettings();
}

void ProxyWindow::openLog() {
    const QString path = logPathBox->text();
    QString reason;
    if (!PrepareLogFolder(path, LogDataFolder()))
        reason = QStringLiteral("Its folder could not be made.");
    else if (!server_.log().OpenFile(path))
        reason = server_.log().openError();
    if (reason.isEmpty()) {
        server_.log().writeStart();
        return;
    }
    messages_.showError(this, QStringLiteral("Invalid log file path.\r\nServer doesn't log."),
                        QStringLiteral("Log file: %1\nReason: %2").arg(path, reason));
    logCheck->setChecked(false);
}

void ProxyWindow::StopProxy() {
    WaitCursor wait;
    startButton->setEnabled(false);
    setWindowTitle(kWindowTitle + QStringLiteral(" [Stopping...]"));
    server_.stopProxy();
    restoreSettings();
    if (logCheck->isChecked() && server_.log().isOpen()) {
        server_.log().writeStop();
        server_.log().close();
    }
    startButton->setFocus();
    setWindowTitle(kWindowTitle + QStringLiteral(" [Stopped]"));
}

void ProxyWindow::disableSettings() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{startButton, portBox, portLabel, maxThreadsLabel, logCheck,
                                         logPathBox, maxThreadsBox, acceptRemoteCheck})
        control->setEnabled(false);
    policy->disableSettings();
}

void ProxyWindow::restoreSettings() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{portBox, portLabel, maxThreadsLabel, logCheck})
        control->setEnabled(true);
    logToggled();
    maxThreadsBox->setEnabled(true);
    acceptRemoteCheck->setEnabled(true);
    policy->restoreSettings();
    startButton->setText(kStartCaption);
    startButton->setEnabled(true);
}

bool ProxyWindow::confirmExit() {
    const bool active = threadCount->text().toInt() > 0;
    const QString question =
        active ? QStringLiteral("There are active connections. Are you sure you want to exit?")
               : QStringLiteral("Are you sure you want to exit?");
    if (!messages_.askYesNo(this, question))
        return false;
    if (server_.isListening())
        StopProxy();
    return true;
}

void ProxyWindow::exitClicked() {
    if (!confirmExit())
        return;
    exitConfirmed_ = true;
    close();
}

void ProxyWindow::closeEvent(QCloseEvent* event) {
    if (exitConfirmed_ || confirmExit()) {
        exitConfirmed_ = true;
        saveSettings();
        event->accept();
    } else {
        event->ignore();
    }
}
