#pragma once

#include <QWidget>

#include "core/proxy_server.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class MessageSeam;
class PolicyPanel;

// The proxy's control window: port, thread limit, logging, the header policy,
// the thread count, and Start/Stop and Exit. The proxy itself is the core's
// ProxyServer; the window only feeds it the settings and reflects its state.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(MessageSeam& messages, QWidget* parent = nullptr);
    ~Form1() override;

    ProxyServer& server() { return server_; }

    // Stops serving and gives the settings back to the user; the log, when it
    // was written, gets its stop record and is closed.
    void StopProxy();

    QLabel* Label1 = nullptr;
    QLineEdit* txtPort = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtMaxThr = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblConnections = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;
    QCheckBox* chkLog = nullptr;
    QLineEdit* txtLogPath = nullptr;
    QCheckBox* chkRemote = nullptr;
    PolicyPanel* policy = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createConnectionControls();
    void createButtons();
    void createLogControls();
    void createLowerSection();
    void placeDesignedControls();
    void connectProxy();
    void Form_Load();
    void centreOnScreen();

    void Command1_Click();
    void Command3_Click();
    void chkLog_Click();
    void startProxy();
    bool confirmExit();
    void disableSettings();
    void restoreSettings();
    HeaderPolicy currentPolicy() const;

    MessageSeam& messages_;
    ProxyServer server_;
    bool exitConfirmed_ = false;
};
