#include "window/encryption_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/file_crypto.h"
#include "core/key_quality.h"
#include "core/operation_status.h"
#include "core/text_crypto.h"
#include "window/caption_fit.h"
#include "window/classic_frame.h"
#include "window/default_key_setting.h"
#include "window/mouse_entropy_feed.h"
#include "window/progress_box.h"
#include "window/secret_field.h"
#include "window/twips.h"
#include "window/window_prompts.h"
#include "window/window_title.h"

namespace cryptor {

namespace {

// The text box holds lines separated by CR LF, as the armoured messages do and
// as a text typed on another system arrives; the editor itself keeps blocks.
std::string TextBoxText(const QPlainTextEdit* box) {
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text.toStdString();
}

QFont TextBoxFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(11);  // 8.25 points at 96 dots per inch
    return font;
}

}  // namespace

Encode::Encode(std::unique_ptr<WindowPrompts> prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      prompts_(prompts ? std::move(prompts) : std::make_unique<WindowPrompts>()) {
    setObjectName(QStringLiteral("Encode"));
    setWindowTitle(kWindowTitle);
    setFixedSize(TwipsRect(0, 0, 7560, 6720).size());
    // The layout is fixed in pixels; a font sized in pixels keeps every
    // caption inside its control whatever the desktop's font settings.
    // Arial's metrics (or the closest face) at 8.25 points on 96 dots per inch
    // are what the designed widths allow for.
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPixelSize(11);
    setFont(windowFont);

    entropy_ = new MouseEntropyFeed(entropyPool_, this);
    frameKey_ = createKeyFrame();
    frameText_ = createTextFrame();
    frameFile_ = createFileFrame();
    picProgress = new ProgressBox(this);
    picProgress->setObjectName(QStringLiteral("picProgress"));
    picProgress->setGeometry(TwipsRect(120, 6360, 7335, 255));

    for (QGroupBox* frame : {frameKey_, frameFile_, frameText_}) entropy_->Watch(frame, frame);
    entropy_->Watch(txtBox->viewport(), txtBox);
}

Encode::~Encode() {
    if (operation_) operation_->cancel.Request();
    SetBusyPointer(false);
}

QGroupBox* Encode::createKeyFrame() {
    auto frame = new ClassicFrame(QStringLiteral("Encryption Key"), this);
    frame->setObjectName(QStringLiteral("Frame0"));
    frame->setGeometry(TwipsRect(120, 120, 7335, 975));

    // "Key" needs a fraction of its designed width; the rest of its row holds
    // the key quality, right-aligned above the key box's end, since the
    // designed place of that label lies below the frame's visible part.
    createLabel(frame, "Label1", QStringLiteral("Key"), QRect(240, 240, 1815, 255));
    txtKey = createLineEdit(frame, "txtKey", QRect(240, 480, 3975, 285));
    txtKey->setText(DefaultKeySetting());
    MakeSecretField(txtKey, QStringLiteral("key"));
    createLabel(frame, "Label2", QStringLiteral("PCC - Private Crypto Code (optional)"), QRect(4440, 240, 2655, 255));
    txtPCC = createLineEdit(frame, "txtPCC", QRect(4440, 480, 2655, 285));
    MakeSecretField(txtPCC, QStringLiteral("PCC"));
    lblKeyQuality = createLabel(frame, "lblKeyQuality", QStringLiteral("Key Quality: 0 %"), QRect(2160, 240, 2055, 255));
    lblKeyQuality->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Connected after the default key is in, so that the label keeps its
    // designed caption until the key first changes.
    connect(txtKey, &QLineEdit::textChanged, this, &Encode::txtKey_Change);
    return frame;
}

QGroupBox* Encode::createTextFrame() {
    auto frame = new ClassicFrame(QStringLiteral("Text Encryption"), this);
    frame->setObjectName(QStringLiteral("Frame2"));
    frame->setGeometry(TwipsRect(120, 1200, 7335, 2895));

    txtBox = new QPlainTextEdit(frame);
    txtBox->setObjectName(QStringLiteral("txtBox"));
    txtBox->setGeometry(TwipsRect(120, 240, 7095, 2055));
    txtBox->setFont(TextBoxFont());
    txtBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    cmdCancelText = createButton(frame, "cmdCancelText", QStringLiteral("&Cancel"), QRect(4680, 2400, 1215, 375));
    cmdCancelText->setEnabled(false);
    cmdText = createButton(frame, "cmdText", QStringLiteral("Text Crypto"), QRect(6000, 2400, 1215, 375));
    connect(cmdCancelText, &QPushButton::clicked, this, &Encode::cmdCancel_Click);
    connect(cmdText, &QPushButton::clicked, this, &Encode::cmdText_Click);
    return frame;
}

QGroupBox* Encode::createFileFrame() {
    auto frame = new ClassicFrame(QStringLiteral("File Encryption"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(TwipsRect(120, 4200, 7335, 2055));

    createLabel(frame, "Label3", QStringLiteral("Source file"), QRect(240, 240, 2535, 255));
    txtSource = createLineEdit(frame, "txtSource", QRect(240, 480, 6375, 285));
    cmdSource = createButton(frame, "cmdSource", QStringLiteral("..."), QRect(6720, 480, 375, 255));
    createLabel(frame, "Label4", QStringLiteral("Target file"), QRect(240, 840, 1215, 255));
    txtTarget = createLineEdit(frame, "txtTarget", QRect(240, 1080, 6375, 285));
    cmdTarget = createButton(frame, "cmdTarget", QStringLiteral("..."), QRect(6720, 1080, 375, 255));
    cmdCancelFile = createButton(frame, "cmdCancelFile", QStringLiteral("&Cancel"), QRect(4680, 1560, 1215, 375));
    cmdCancelFile->setEnabled(false);
    cmdCrypto = createButton(frame, "cmdCrypto", QStringLiteral("File Crypto"), QRect(6000, 1560, 1215, 375));

    connect(cmdSource, &QPushButton::clicked, this, &Encode::cmdSource_Click);
    connect(cmdTarget, &QPushButton::clicked, this, &Encode::cmdTarget_Click);
    connect(cmdCancelFile, &QPushButton::clicked, this, &Encode::cmdCancel_Click);
    connect(cmdCrypto, &QPushButton::clicked, this, &Encode::cmdCrypto_Click);
    return frame;
}

QPushButton* Encode::createButton(QWidget* frame, const char* name, const QString& caption, QRect twips) {
    auto button = new QPushButton(caption, frame);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    button->setAutoDefault(false);
    return button;
}

QLineEdit* Encode::createLineEdit(QWidget* frame, const char* name, QRect twips) {
    auto edit = new QLineEdit(frame);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return edit;
}

QLabel* Encode::createLabel(QWidget* frame, const char* name, const QString& caption, QRect twips) {
    auto label = new QLabel(caption, frame);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    FitCaption(label);
    return label;
}

void Encode::txtKey_Change() {
    // Number with the place for its sign, as "Key Quality:  62%".
    lblKeyQuality->setText(QStringLiteral("Key Quality:  %1%").arg(KeyQuality(txtKey->text().toStdString())));
}

void Encode::cmdText_Click() {
    LockControls();
    const Outcome outcome = CryptText(TextBoxText(txtBox), txtKey->text().toStdString(),
                                      txtPCC->text().toStdString(), *operation_);
    // On failure the result is the old text: leave the box alone rather than
    // reset its scroll position and undo history.
    if (outcome.ok()) txtBox->setPlainText(QString::fromStdString(outcome.output));
    UnlockControls();
    ReportFailure(outcome);
}

void Encode::cmdCrypto_Click() {
    LockControls();
    const QString source = txtSource->text();
    const QString target = txtTarget->text();
    const Outcome outcome = CryptFile(source.toStdString(), target.toStdString(),
                                      txtKey->text().toStdString(), txtPCC->text().toStdString(),
                                      *operation_);
    if (outcome.ok()) {
        const QString result = QString::fromStdString(outcome.output);
        // In place, the source is gone and the new file takes its role in both boxes.
        if (source == target) txtSource->setText(result);
        txtTarget->setText(result);
    }
    UnlockControls();
    ReportFailure(outcome);
}

void Encode::cmdCancel_Click() {
    if (operation_) operation_->cancel.Request();
}

void Encode::cmdSource_Click() {
    QString path;
    if (!PickFile(QStringLiteral(" Select source name"), &path)) return;
    // Proposing the source as the target makes working in place the default.
    txtSource->setText(path);
    txtTarget->setText(path);
}

void Encode::cmdTarget_Click() {
    QString path;
    if (!PickFile(QStringLiteral(" Select output name"), &path)) return;
    txtTarget->setText(path);
}

bool Encode::PickFile(const QString& title, QString* path) {
    const std::optional<QString> chosen = prompts_->PickFile(this, title, lastFolder_);
    if (!chosen) return false;
    *path = *chosen;
    lastFolder_ = QFileInfo(*chosen).absolutePath();
    return true;
}

void Encode::LockControls() {
    busy_ = true;
    for (QPushButton* button : {cmdCancelFile, cmdCancelText}) button->setEnabled(true);
    // The clicked button is about to be disabled; left to itself the focus
    // would wander to the key box with its text selected, where a stray key
    // press would replace the key. The frame's Cancel button takes it instead.
    focusBefore_ = QApplication::focusWidget();
    if (focusBefore_ == cmdCrypto || focusBefore_ == cmdSource || focusBefore_ == cmdTarget)
        cmdCancelFile->setFocus();
    else if (focusBefore_ == cmdText)
        cmdCancelText->setFocus();
    for (QPushButton* button : {cmdCrypto, cmdSource, cmdTarget, cmdText}) button->setEnabled(false);

    // The core reaches the window only while one of its operations runs.
    pump_.Restart();
    operation_ = std::make_unique<OperationContext>();
    operation_->entropy = &entropyPool_;
    operation_->processEvents = [this] { pump_.Pump(); };
    operation_->progress = [this](const Progress& p) { picProgress->DrawProgress(p.percent); };
    operation_->setBusy = [this](bool busy) { SetBusyPointer(busy); };
    operation_->confirmReplace = [this](const std::string& path) {
        // A window that is closing asks nothing more and replaces nothing.
        return !closeRequested_ && prompts_->ConfirmReplace(this, QString::fromStdString(path));
    };
}

void Encode::UnlockControls() {
    operation_.reset();
    SetBusyPointer(false);
    for (QPushButton* button : {cmdCrypto, cmdSource, cmdTarget, cmdText}) button->setEnabled(true);
    const QWidget* focused = QApplication::focusWidget();
    if (focusBefore_ && (focused == cmdCancelFile || focused == cmdCancelText)) focusBefore_->setFocus();
    focusBefore_ = nullptr;
    for (QPushButton* button : {cmdCancelFile, cmdCancelText}) button->setEnabled(false);
    busy_ = false;
}

void Encode::ReportFailure(const Outcome& outcome) {
    if (closeRequested_) {
        // The user closed the window during the operation, which cancelled it:
        // finish the close instead of reporting the cancel.
        closeRequested_ = false;
        close();
        return;
    }
    if (!outcome.ok()) prompts_->ShowError(this, QString::fromStdString(outcome.message));
}

void Encode::SetBusyPointer(bool busy) {
    if (busy == busyPointer_) return;
    busyPointer_ = busy;
    if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else QGuiApplication::restoreOverrideCursor();
}

void Encode::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Closing in the middle of an operation cancels it; the window closes
        // once the operation has stopped and cleaned up after itself.
        closeRequested_ = true;
        if (operation_) operation_->cancel.Request();
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace cryptor
