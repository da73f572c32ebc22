/*
 * Builds the proxy's control window from designed positions in twips, feeds a ProxyServer its
 * settings and reflects the server's state. The constructor's order matters: controls are made and
 * placed before connectProxy binds the server to them, Form_Load fixes the default log path before
 * stored settings are applied, and centring comes last, once the fixed size is known. The server
 * reads the header policy and thread limit through callbacks, so edits made between runs reach the
 * next request. Start disables the settings, validates them, listens and opens the log, while Stop
 * and failed starts hand the settings back.
 */
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

#include "core/setting_checks.h"
#include "window/caption_fit.h"
#include "core/log_path.h"
#include "window/message_seam.h"
#include "window/policy_panel.h"
#include "window/twips.h"
#include "window/window_title.h"

namespace {

// The designed client area; the policy section is added below it.
constexpr int kDesignedWidth = 7170;
// This is measured in twips. The lower section begins at its pixel conversion.
constexpr int kDesignedHeight = 1095;

// Returning the same pointer lets one expression create, name and store a control.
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

Form1::Form1(MessageSeam& messages, QSettings* store, QWidget* parent)
    : QWidget(parent), messages_(messages), store_(store) {
    setWindowTitle(kWindowTitle);
    // A fixed single border: minimise, close, but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    createConnectionControls();
    createButtons();
    createLogControls();
    placeDesignedControls();
    createLowerSection();
    connectProxy();
    Form_Load();
    // Without a store, the controls keep their built-in values and nothing is saved.
    if (store_)
        applySettings(LoadProxySettings(*store_));
    centreOnScreen();
}

Form1::~Form1() {
    // Closing without the Exit question (tests, a session that ends) still
    // leaves a complete log behind.
    if (server_.isListening())
        StopProxy();
}

void Form1::createConnectionControls() {
    Label1 = Named(new QLabel(QStringLiteral("Port:"), this), "Label1");
    txtPort = Named(new QLineEdit(QStringLiteral("8080"), this), "txtPort");
    Label3 = Named(new QLabel(QStringLiteral("Max Threads:"), this), "Label3");
    txtMaxThr = Named(new QLineEdit(QStringLiteral("255"), this), "txtMaxThr");
    Label2 = Named(new QLabel(QStringLiteral("Current Threads:"), this), "Label2");
    lblConnections = Named(new QLabel(QStringLiteral("0"), this), "lblConnections");
}

void Form1::createButtons() {
    Command1 = Named(new QPushButton(QStringLiteral("Start"), this), "Command1");
    Command3 = Named(new QPushButton(QStringLiteral("Exit"), this), "Command3");
    Command1->setGeometry(TwipsRect(5040, 600, 735, 375));
    Command3->setGeometry(TwipsRect(5880, 600, 1215, 375));
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
}

void Form1::createLogControls() {
    chkLog = Named(new QCheckBox(QStringLiteral("Log:"), this), "chkLog");
    txtLogPath = Named(new QLineEdit(this), "txtLogPath");
    txtLogPath->setGeometry(TwipsRect(840, 720, 4095, 285));
    // The path box starts disabled to match the unticked Log box. chkLog_Click keeps the two in
    // step after that.
    txtLogPath->setEnabled(false);
    connect(chkLog, &QCheckBox::toggled, this, &Form1::chkLog_Click);
}

// Text boxes and buttons keep their designed boxes; the captions and the log check box keep
// their designed left edges and may widen into the gap before their neighbour.
void Form1::placeDesignedControls() {
    txtPort->setGeometry(TwipsRect(840, 240, 495, 285));
    txtMaxThr->setGeometry(TwipsRect(2640, 240, 495, 285));
    // A label's text ends where its box ends, so it keeps a few pixels from what follows.
    constexpr int kGap = 3;
    // The port and thread captions stop kGap pixels short of their text boxes, and Label2 stops
    // short of the count at 4680 twips. The log check box may reach the path box's edge itself.
    FitCaptions(this, {
                          {Label1, TwipsRect(120, 285, 330, 195), TwipsToPixels(840) - kGap},
                          {Label3, TwipsRect(1560, 285, 975, 195), TwipsToPixels(2640) - kGap},
                          {Label2, TwipsRect(3360, 285, 1185, 195), TwipsToPixels(4680) - kGap},
                          {chkLog, TwipsRect(120, 765, 615, 195), TwipsToPixels(840)},
                      });
    // The count is designed for one digit; give it room for five, in the row of its caption.
    const int countWidth =
        lblConnections->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 2;
    // The count takes Label2's position and height only after FitCaptions has placed Label2.
    lblConnections->setGeometry(TwipsToPixels(4680), Label2->y(), countWidth, Label2->height());
}

// Below the designed row: accepting other computers, then the header policy.
void Form1::createLowerSection() {
    auto* lower = new QWidget(this);
    lower->setObjectName(QStringLiteral("lowerSection"));
    chkRemote =
        Named(new QCheckBox(QStringLiteral("Accept connections from other computers"), lower),
              "chkRemote");
    chkRemote->setToolTip(QStringLiteral(
        "Unticked, only programs on this computer can use the proxy. Ticked, anyone who can reach "
        "this computer can send requests through it."));
    policy = new PolicyPanel(lower);
    auto* column = new QVBoxLayout(lower);
    column->setContentsMargins(TwipsToPixels(120), 0, TwipsToPixels(75), TwipsToPixels(120));
    column->setSpacing(4);
    column->addWidget(chkRemote);
    column->addWidget(policy);
    const int width = TwipsToPixels(kDesignedWidth);
    const int top = TwipsToPixels(kDesignedHeight);
    lower->setFixedWidth(width);
    // The section's height comes from its layout's size hint, and the window is fixed to the
    // designed height plus that.
    lower->setGeometry(0, top, width, lower->sizeHint().height());
    setFixedSize(width, top + lower->height());
}

void Form1::connectProxy() {
    // The server calls back for the policy and the thread limit instead of copying them at Start,
    // so it always sees the controls' current content.
    server_.setPolicySource([this] { return currentPolicy(); });
    server_.setMaxThreadsSource([this] { return txtMaxThr->text(); });
    // This label is also read back by Command1_Click and confirmExit as the number of active
    // connections.
    connect(&server_, &ProxyServer::threadCountChanged, lblConnections,
            [this](int count) { lblConnections->setText(QString::number(count)); });
}

void Form1::Form_Load() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Whether the program folder is writable decides between that folder and the data folder.
    defaultLogPath_ = ChooseDefaultLogPath(programFolder, QFileInfo(programFolder).isWritable(),
                                           LogDataFolder());
    txtLogPath->setText(defaultLogPath_);
}

ProxySettings Form1::settings() const {
    ProxySettings s;
    s.port = txtPort->text();
    s.maxThreads = txtMaxThr->text();
    s.logOn = chkLog->isChecked();
    // The default place is kept as "the default", so that a program moved or
    // installed elsewhere logs where it can.
    s.logPath = txtLogPath->text() == defaultLogPath_ ? QString() : txtLogPath->text();
    s.acceptRemote = chkRemote->isChecked();
    s.connectPorts = connectPorts_;
    s.policy = policy->policy();
    // Header logging follows the Log check box, not the panel, just as in currentPolicy.
    s.policy.logHeaders = s.logOn;
    return s;
}

void Form1::applySettings(const ProxySettings& s) {
    txtPort->setText(s.port);
    txtMaxThr->setText(s.maxThreads);
    chkLog->setChecked(s.logOn);
    // This reverses settings(): an empty saved path means the default chosen by Form_Load for this
    // run.
    txtLogPath->setText(s.logPath.isEmpty() ? defaultLogPath_ : s.logPath);
    // setChecked emits toggled only when the state changes, so this call also brings the path box
    // in line when the state did not change.
    chkLog_Click();
    chkRemote->setChecked(s.acceptRemote);
    connectPorts_ = s.connectPorts;
    policy->setPolicy(s.policy);
}

void Form1::saveSettings() {
    if (store_)
        SaveProxySettings(*store_, settings());
}

void Form1::centreOnScreen() {
    // With no primary screen, the window stays where it was placed.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
}

// Read at every rewrite, so the policy in force is always what the controls show.
HeaderPolicy Form1::currentPolicy() const {
    HeaderPolicy current = policy->policy();
    current.logHeaders = chkLog->isChecked();
    return current;
}

void Form1::chkLog_Click() {
    txtLogPath->setEnabled(chkLog->isChecked());
}

void Form1::Command1_Click() {
    // The button's caption doubles as the running state: "Start" while stopped, "Stop" while
    // listening.
    if (Command1->text() == QLatin1String("Start")) {
        startProxy();
        return;
    }
    // toInt gives 0 for text that is not a number, which counts as no active connections.
    const bool active = lblConnections->text().toInt() > 0;
    if (active && !messages_.askYesNo(
                      this, QStringLiteral("There are active connections. Are you you sure you "
                                           "want to stop the proxy?")))
        return;
    StopProxy();
}

void Form1::startProxy() {
    disableSettings();
    // The checks run in order (port, threads, connect ports) and the first problem wins, so later
    // checks are skipped.
    int port = 0;
    QString problem = CheckPort(txtPort->text(), &port);
    if (problem.isEmpty())
        problem = CheckMaxThreads(txtMaxThr->text());
    QList<int> connectPorts;
    if (problem.isEmpty())
        problem = CheckConnectPorts(connectPorts_, &connectPorts);
    if (problem.isEmpty()) {
        // Remote access and CONNECT ports are set before listen, so the very first connection
        // already sees them.
        server_.setAllowRemote(chkRemote->isChecked());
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
        return;
    }
    Command1->setText(QStringLiteral("Stop"));
    // A log that cannot be opened does not stop the proxy. It keeps serving, and unticking Log
    // means StopProxy writes no stop record and currentPolicy stops header logging.
    if (chkLog->isChecked()) {
        if (PrepareLogFolder(txtLogPath->text(), LogDataFolder()) &&
            server_.log().OpenFile(txtLogPath->text())) {
            server_.log().writeStart();
        } else {
            messages_.showError(this,
                                QStringLiteral("Invalid log file path.\r\nServer doesn't log."));
            chkLog->setChecked(false);
        }
    }
    // disableSettings turned the button off; it comes back as the Stop button. Settings are saved
    // only after a successful listen.
    Command1->setEnabled(true);
    setWindowTitle(kWindowTitle + QStringLiteral(" [Working]"));
    saveSettings();
}

void Form1::StopProxy() {
    WaitCursor wait;
    // The button stays disabled until restoreSettings turns it back on.
    Command1->setEnabled(false);
    setWindowTitle(kWindowTitle + QStringLiteral(" [Stopping...]"));
    server_.stopProxy();
    restoreSettings();
    // The log is closed only if Log is still ticked, and startProxy unticks it whenever opening
    // failed.
    if (chkLog->isChecked() && server_.log().isOpen()) {
        server_.log().writeStop();
        server_.log().close();
    }
    setWindowTitle(kWindowTitle + QStringLiteral(" [Stopped]"));
}

void Form1::disableSettings() {
    // Label2, the count and Exit are left out of this list, so they stay usable while the proxy
    // runs.
    for (QWidget* control : std::initializer_list<QWidget*>{
             Command1, txtPort, Label1, Label3, chkLog, txtLogPath, txtMaxThr, chkRemote})
        control->setEnabled(false);
    policy->disableSettings();
}

void Form1::restoreSettings() {
    // txtLogPath is not in this list because chkLog_Click enables it only when Log is ticked.
    for (QWidget* control : std::initializer_list<QWidget*>{txtPort, Label1, Label3, chkLog})
        control->setEnabled(true);
    chkLog_Click();
    txtMaxThr->setEnabled(true);
    chkRemote->setEnabled(true);
    policy->restoreSettings();
    Command1->setText(QStringLiteral("Start"));
    Command1->setEnabled(true);
}

bool Form1::confirmExit() {
    const bool active = lblConnections->text().toInt() > 0;
    const QString question =
        active ? QStringLiteral("There are active connections. Are you sure you want to exit?")
               : QStringLiteral("Are you sure you want to exit?");
    if (!messages_.askYesNo(this, question))
        return false;
    // The caption tells whether the proxy is running, so only a running proxy is stopped.
    if (Command1->text() == QLatin1String("Stop"))
        StopProxy();
    return true;
}

void Form1::Command3_Click() {
    if (!confirmExit())
        return;
    // The flag is set before close() so that closeEvent does not ask a second time.
    exitConfirmed_ = true;
    close();
}

void Form1::closeEvent(QCloseEvent* event) {
    // A close from the title bar asks through confirmExit. Every accepted close saves the
    // settings.
    if (exitConfirmed_ || confirmExit()) {
        exitConfirmed_ = true;
        saveSettings();
        event->accept();
    } else {
        event->ignore();
    }
}
