#pragma once

#include <QPointer>
#include <QWidget>

#include "core/proxy_server.h"
#include "core/proxy_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class MessageSeam;
class PolicyPanel;
class RequestsWindow;
class QSettings;

// The proxy's control window: port, thread limit, logging, the header policy,
// the thread count, and Start/Stop and Exit. The proxy itself is the core's
// ProxyServer; the window only feeds it the settings and reflects its state.
class ProxyWindow : public QWidget {
    Q_OBJECT
public:
    // With a `store`, the window opens with the settings it holds and writes
    // them back when the proxy starts and when the window closes.
    explicit ProxyWindow(MessageSeam& messages, QSettings* store = nullptr,
                         QWidget* parent = nullptr);
    ~ProxyWindow() override;

    ProxyServer& server() { return server_; }

    // What the controls hold now, and the other way round.
    ProxySettings settings() const;
    void applySettings(const ProxySettings& settings);

    // Stops serving and gives the settings back to the user; the log, when it
    // was written, gets its stop record and is closed.
    void StopProxy();

    QLabel* portLabel = nullptr;
    QLineEdit* portBox = nullptr;
    QLabel* maxThreadsLabel = nullptr;
    QLineEdit* maxThreadsBox = nullptr;
    QLabel* threadsLabel = nullptr;
    QLabel* threadCount = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* exitButton = nullptr;
    QCheckBox* logCheck = nullptr;
    QLineEdit* logPathBox = nullptr;
    QCheckBox* acceptRemoteCheck = nullptr;
    PolicyPanel* policy = nullptr;
    QPushButton* requestsButton = nullptr;
    QPointer<RequestsWindow> requestsWindow;  // while it is open

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createConnectionControls();
    void createButtons();
    void createLogControls();
    void createLowerSection();
    void placeTopRowControls();
    void connectProxy();
    void setTabOrderByLayout();
    void loadDefaultLogPath();
    void centreOnScreen();

    void startStopClicked();
    void exitClicked();
    void logToggled();
    void startProxy();
    void openLog();
    bool confirmExit();
    void disableSettings();
    void restoreSettings();
    HeaderPolicy currentPolicy() const;
    HeaderPolicy runningPolicy_;

    void saveSettings();

    MessageSeam& messages_;
    QSettings* store_ = nullptr;
    QString defaultLogPath_;
    QString connectPorts_ = ProxySettings().connectPorts;  // no control of its own yet
    ProxyServer server_;
    bool exitConfirmed_ = false;
};
