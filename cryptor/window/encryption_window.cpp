#include "window/encryption_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/file_crypto.h"
#include "core/key_quality.h"
#include "core/operation_status.h"
#include "core/output_name.h"
#include "core/text_crypto.h"
#include "window/caption_fit.h"
#include "window/classic_frame.h"
#include "window/default_key_setting.h"
#include "window/mouse_entropy_feed.h"
#include "window/progress_box.h"
#include "window/secret_field.h"
#include "window/status_text.h"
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

// The first local file among dragged data, or an empty text.
QString DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

// The bar stops short of its end while an operation runs: only an output in
// place (or a text in the box) fills it.
constexpr float kRunningBarLimit = 99;

}  // namespace

EncryptionWindow::EncryptionWindow(std::unique_ptr<WindowPrompts> prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      prompts_(prompts ? std::move(prompts) : std::make_unique<WindowPrompts>()) {
    setObjectName(QStringLiteral("Encode"));
    setWindowTitle(kWindowTitle);
    // The window's fixed layout, its status line below the progress strip included, on a
    // page that scrolls when a scaled desktop leaves less room than it needs
    // (at scale 2 it is taller than a 900-pixel screen).
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("EncodePage"));
    page_->setFixedSize(TwipsRect(0, 0, 7560, 6990).size());
    auto scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("pageScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(page_);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    QSize whole = page_->size();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At a fractional scale (1.5) the window's size in device pixels rounds
    // down, and the page would then need scroll bars although nothing is
    // missing: one pixel of slack keeps it whole.
    if (screen && screen->devicePixelRatio() != std::floor(screen->devicePixelRatio()))
        whole += QSize(1, 1);
    setMaximumSize(whole);
    resize(whole);
    if (screen) {
        // Room for the window's frame and title bar on the smallest side.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        resize(whole.boundedTo(room));
    }
    // The layout is fixed in pixels; a font sized in pixels keeps every
    // caption inside its control whatever the desktop's font settings.
    // Arial's metrics (or the closest face) at 8.25 points on 96 dots per inch
    // are what the designed widths allow for.
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setAcceptDrops(true);

    entropy_ = new MouseEntropyFeed(entropyPool_, this);
    keyFrame_ = createKeyFrame();
    textFrame_ = createTextFrame();
    fileFrame_ = createFileFrame();
    progressBox = new ProgressBox(page_);
    progressBox->setObjectName(QStringLiteral("picProgress"));
    progressBox->setGeometry(TwipsRect(120, 6360, 7335, 255));
    statusLine = new QLabel(page_);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setGeometry(TwipsRect(120, 6645, 7335, 255));
    statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Escape stops a running operation; with none running it does nothing, so
    // that a stray press never closes the window with a text in it.
    auto escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &EncryptionWindow::cancelOperation);

    for (QGroupBox* frame : {keyFrame_, fileFrame_, textFrame_})
        entropy_->Watch(frame, frame);
    entropy_->Watch(textBox->viewport(), textBox);
}

EncryptionWindow::~EncryptionWindow() {
    if (operation_)
        operation_->cancel.Request();
    SetBusyPointer(false);
}

QGroupBox* EncryptionWindow::createKeyFrame() {
    auto frame = new ClassicFrame(QStringLiteral("Encryption Key"), page_);
    frame->setObjectName(QStringLiteral("Frame0"));
    frame->setGeometry(TwipsRect(120, 120, 7335, 975));

    // "Key" needs a fraction of its designed width; the rest of its row holds
    // the key quality, right-aligned above the key box's end, since the
    // designed place of that label lies below the frame's visible part.
    createLabel(frame, "Label1", QStringLiteral("Key"), QRect(240, 240, 1815, 255));
    keyBox = createLineEdit(frame, "txtKey", QRect(240, 480, 3975, 285));
    keyBox->setText(DefaultKeySetting());
    MakeSecretField(keyBox, QStringLiteral("key"));
    createLabel(frame, "Label2", QStringLiteral("PCC - Private Crypto Code (optional)"),
                QRect(4440, 240, 2655, 255));
    pccBox = createLineEdit(frame, "txtPCC", QRect(4440, 480, 2655, 285));
    MakeSecretField(pccBox, QStringLiteral("PCC"));
    keyQualityLabel = createLabel(frame, "lblKeyQuality", QStringLiteral("Key Quality: 0 %"),
                                  QRect(2160, 240, 2055, 255));
    keyQualityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    defaultKeyNote = new QLabel(
        QStringLiteral("This default key is the same in every installation: change it."), frame);
    defaultKeyNote->setObjectName(QStringLiteral("defaultKeyNote"));
    defaultKeyNote->setGeometry(TwipsRect(240, 765, 6855, 195));
    QFont noteFont = defaultKeyNote->font();
    noteFont.setItalic(true);
    defaultKeyNote->setFont(noteFont);

    connect(keyBox, &QLineEdit::textChanged, this, &EncryptionWindow::keyChanged);
    connect(pccBox, &QLineEdit::textChanged, this, &EncryptionWindow::refreshTarget);
    keyChanged();
    return frame;
}

QGroupBox* EncryptionWindow::createTextFrame() {
    auto frame = new ClassicFrame(QStringLiteral("Text Encryption"), page_);
    frame->setObjectName(QStringLiteral("Frame2"));
    frame->setGeometry(TwipsRect(120, 1200, 7335, 2895));

    textBox = new QPlainTextEdit(frame);
    textBox->setObjectName(QStringLiteral("txtBox"));
    textBox->setGeometry(TwipsRect(120, 240, 7095, 2055));
    textBox->setFont(TextBoxFont());
    textBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on like everywhere else in the window; Ctrl+Tab types a tab.
    textBox->setTabChangesFocus(true);
    textBox->installEventFilter(this);

    textCancelButton = createButton(frame, "cmdCancelText", QStringLiteral("Ca&ncel"),
                                    QRect(4680, 2400, 1215, 375));
    textCancelButton->setEnabled(false);
    textCryptButton =
        createButton(frame, "cmdText", QStringLiteral("Text Crypto"), QRect(6000, 2400, 1215, 375));
    connect(textCancelButton, &QPushButton::clicked, this, &EncryptionWindow::cancelOperation);
    connect(textCryptButton, &QPushButton::clicked, this, &EncryptionWindow::cryptText);
    return frame;
}

QGroupBox* EncryptionWindow::createFileFrame() {
    auto frame = new ClassicFrame(QStringLiteral("File Encryption"), page_);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(TwipsRect(120, 4200, 7335, 2055));

    createLabel(frame, "Label3", QStringLiteral("Source file"), QRect(240, 240, 2535, 255));
    sourceBox = createLineEdit(frame, "txtSource", QRect(240, 480, 6375, 285));
    // A file dropped on the box goes to the window, which takes it as the source.
    sourceBox->setAcceptDrops(false);
    sourcePickButton =
        createButton(frame, "cmdSource", QStringLiteral("..."), QRect(6720, 480, 375, 255));
    createLabel(frame, "Label4", QStringLiteral("Target file"), QRect(240, 840, 1215, 255));
    targetBox = createLineEdit(frame, "txtTarget", QRect(240, 1080, 6375, 285));
    targetPickButton =
        createButton(frame, "cmdTarget", QStringLiteral("..."), QRect(6720, 1080, 375, 255));
    fileCancelButton = createButton(frame, "cmdCancelFile", QStringLiteral("&Cancel"),
                                    QRect(4680, 1560, 1215, 375));
    fileCancelButton->setEnabled(false);
    fileCryptButton = createButton(frame, "cmdCrypto", QStringLiteral("File Crypto"),
                                   QRect(6000, 1560, 1215, 375));

    connect(sourcePickButton, &QPushButton::clicked, this, &EncryptionWindow::pickSource);
    connect(targetPickButton, &QPushButton::clicked, this, &EncryptionWindow::pickTarget);
    connect(fileCancelButton, &QPushButton::clicked, this, &EncryptionWindow::cancelOperation);
    connect(fileCryptButton, &QPushButton::clicked, this, &EncryptionWindow::cryptFile);
    // A source typed by hand is taken as the picker takes one.
    connect(sourceBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        inPlace_ = true;
        targetBox->setText(text);
        refreshTarget();
    });
    // A target typed by hand ends working in place; its name is corrected
    // once the typing is done, not under the user's fingers.
    connect(targetBox, &QLineEdit::textEdited, this, [this] {
        inPlace_ = false;
        showPlan();
    });
    connect(targetBox, &QLineEdit::editingFinished, this, &EncryptionWindow::refreshTarget);
    for (QLineEdit* box : {sourceBox, targetBox})
        connect(box, &QLineEdit::returnPressed, this, [this] {
            if (!busy_)
                cryptFile();
        });
    return frame;
}

QPushButton* EncryptionWindow::createButton(QWidget* frame, const char* name,
                                            const QString& caption, QRect twips) {
    auto button = new QPushButton(caption, frame);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    button->setAutoDefault(false);
    return button;
}

QLineEdit* EncryptionWindow::createLineEdit(QWidget* frame, const char* name, QRect twips) {
    auto edit = new QLineEdit(frame);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return edit;
}

QLabel* EncryptionWindow::createLabel(QWidget* frame, const char* name, const QString& caption,
                                      QRect twips) {
    auto label = new QLabel(caption, frame);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    FitCaption(label);
    return label;
}

void EncryptionWindow::keyChanged() {
    // Number with the place for its sign, as "Key Quality:  62%".
    const QString key = keyBox->text();
    keyQualityLabel->setText(
        QStringLiteral("Key Quality:  %1%").arg(KeyQuality(key.toStdString())));
    defaultKeyNote->setVisible(!key.isEmpty() && key == DefaultKeySetting());
    refreshTarget();
}

void EncryptionWindow::refreshTarget() {
    if (!sourceBox || !targetBox)
        return;  // still being built
    const QString target = inPlace_ ? sourceBox->text() : targetBox->text();
    if (target.isEmpty()) {
        showPlan();
        return;
    }
    const std::string forecast =
        ForecastOutput(sourceBox->text().toStdString(), target.toStdString(),
                       keyBox->text().toStdString(), pccBox->text().toStdString());
    const QString shown = QString::fromStdString(forecast);
    if (targetBox->text() != shown)
        targetBox->setText(shown);
    showPlan();
}

void EncryptionWindow::showPlan() {
    if (busy_ || !statusLine)
        return;
    const QString source = sourceBox->text();
    const QString target = targetBox->text();
    // Only a change of the boxes replaces what the line says (the result of
    // the last operation stays until then).
    const QString boxes = source + QLatin1Char('\n') + target;
    if (boxes == planFor_)
        return;
    planFor_ = boxes;
    if (source.isEmpty() || target.isEmpty() || !QFileInfo(source).isFile()) {
        statusLine->clear();
        return;
    }
    const QString name = QFileInfo(target).fileName();
    if (inPlace_ && target != source)
        statusLine->setText(QStringLiteral("File Crypto writes %1, then deletes %2.")
                                .arg(name, QFileInfo(source).fileName()));
    else
        statusLine->setText(QStringLiteral("File Crypto writes %1.").arg(name));
}

void EncryptionWindow::cryptText() {
    LockControls();
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = CryptText(TextBoxText(textBox), keyBox->text().toStdString(),
                                      pccBox->text().toStdString(), *operation_);
    // On failure the result is the old text: leave the box alone rather than
    // reset its scroll position and undo history.
    QString success;
    if (outcome.ok()) {
        const QString result = QString::fromStdString(outcome.output);
        const bool encrypted =
            result.startsWith(QLatin1String(ARMOUR_HEAD.data(), ARMOUR_HEAD.size()));
        textBox->setPlainText(result);
        success = TextStatusText(encrypted, outcome.outputSize, timer.elapsed());
    }
    UnlockControls();
    ReportOutcome(outcome, success);
}

void EncryptionWindow::cryptFile() {
    LockControls();
    QElapsedTimer timer;
    timer.start();
    const QString source = sourceBox->text();
    // Working in place hands the source itself as the target: the engine then
    // deletes the source once the output is in place.
    const bool inPlace = inPlace_ || targetBox->text() == source;
    const QString target = inPlace ? source : targetBox->text();
    const bool encrypting = ClassifyFile(source.toStdString()) == 0;
    statusLine->setText(
        (encrypting ? QStringLiteral("Encrypting %1...") : QStringLiteral("Decrypting %1..."))
            .arg(QFileInfo(source).fileName()));
    const Outcome outcome =
        CryptFile(source.toStdString(), target.toStdString(), keyBox->text().toStdString(),
                  pccBox->text().toStdString(), *operation_);
    QString success;
    if (outcome.ok()) {
        const QString result = QString::fromStdString(outcome.output);
        // In place, the source is gone and the new file takes its role in both boxes.
        if (inPlace)
            sourceBox->setText(result);
        inPlace_ = inPlace;
        targetBox->setText(result);
        success = FileStatusText(encrypting, result, outcome.outputSize, timer.elapsed());
    }
    UnlockControls();
    if (outcome.ok())
        refreshTarget();
    ReportOutcome(outcome, success);
}

void EncryptionWindow::cancelOperation() {
    if (operation_)
        operation_->cancel.Request();
}

void EncryptionWindow::ChooseSource(const QString& path) {
    sourceBox->setText(path);
    // Proposing the source as the target makes working in place the default.
    inPlace_ = true;
    targetBox->setText(path);
    refreshTarget();
}

void EncryptionWindow::pickSource() {
    QString path;
    if (!PickFile(QStringLiteral(" Select source name"), true, &path))
        return;
    ChooseSource(path);
}

void EncryptionWindow::pickTarget() {
    QString path;
    if (!PickFile(QStringLiteral(" Select output name"), false, &path))
        return;
    inPlace_ = path == sourceBox->text();
    targetBox->setText(path);
    refreshTarget();
}

bool EncryptionWindow::PickFile(const QString& title, bool existing, QString* path) {
    const std::optional<QString> chosen = prompts_->PickFile(this, title, lastFolder_, existing);
    if (!chosen)
        return false;
    *path = *chosen;
    lastFolder_ = QFileInfo(*chosen).absolutePath();
    return true;
}

void EncryptionWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_ && !DraggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void EncryptionWindow::dropEvent(QDropEvent* event) {
    const QString path = DraggedFile(event->mimeData());
    if (busy_ || path.isEmpty())
        return;
    ChooseSource(path);
    event->acceptProposedAction();
}

bool EncryptionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            textBox->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EncryptionWindow::LockControls() {
    busy_ = true;
    replaceDeclined_ = false;
    statusLine->clear();
    progressBox->DrawProgress(0);
    for (QPushButton* button : {fileCancelButton, textCancelButton})
        button->setEnabled(true);
    // The clicked button is about to be disabled; left to itself the focus
    // would wander to the key box with its text selected, where a stray key
    // press would replace the key. The frame's Cancel button takes it instead.
    focusBefore_ = QApplication::focusWidget();
    if (focusBefore_ == fileCryptButton || focusBefore_ == sourcePickButton ||
        focusBefore_ == targetPickButton || focusBefore_ == sourceBox || focusBefore_ == targetBox)
        fileCancelButton->setFocus();
    else if (focusBefore_ == textCryptButton)
        textCancelButton->setFocus();
    for (QPushButton* button :
         {fileCryptButton, sourcePickButton, targetPickButton, textCryptButton})
        button->setEnabled(false);

    // The core reaches the window only while one of its operations runs.
    pump_.Restart();
    operation_ = std::make_unique<OperationContext>();
    operation_->entropy = &entropyPool_;
    operation_->processEvents = [this] { pump_.Pump(); };
    operation_->progress = [this](const Progress& p) {
        progressBox->DrawProgress(std::min(p.percent, kRunningBarLimit));
    };
    operation_->setBusy = [this](bool busy) { SetBusyPointer(busy); };
    operation_->confirmReplace = [this](const std::string& path) {
        // A window that is closing asks nothing more and replaces nothing.
        const bool replace =
            !closeRequested_ && prompts_->ConfirmReplace(this, QString::fromStdString(path));
        replaceDeclined_ = !replace && !closeRequested_;
        return replace;
    };
}

void EncryptionWindow::UnlockControls() {
    operation_.reset();
    SetBusyPointer(false);
    for (QPushButton* button :
         {fileCryptButton, sourcePickButton, targetPickButton, textCryptButton})
        button->setEnabled(true);
    const QWidget* focused = QApplication::focusWidget();
    if (focusBefore_ && (focused == fileCancelButton || focused == textCancelButton))
        focusBefore_->setFocus();
    focusBefore_ = nullptr;
    for (QPushButton* button : {fileCancelButton, textCancelButton})
        button->setEnabled(false);
    busy_ = false;
}

void EncryptionWindow::ReportOutcome(const Outcome& outcome, const QString& success) {
    if (closeRequested_) {
        // The user closed the window during the operation, which cancelled it:
        // finish the close instead of reporting the cancel.
        closeRequested_ = false;
        close();
        return;
    }
    const QString message = QString::fromStdString(outcome.message);
    if (outcome.ok()) {
        progressBox->DrawProgress(100);
        statusLine->setText(success);
        planFor_ = sourceBox->text() + QLatin1Char('\n') + targetBox->text();
        if (outcome.cancelTooLate)
            prompts_->ShowInformation(
                this,
                QStringLiteral("The cancel came too late: %1 was already complete.")
                    .arg(QFileInfo(QString::fromStdString(outcome.output)).fileName()),
                {});
        return;
    }
    if (outcome.Cancelled()) {
        statusLine->setText(QStringLiteral("Cancelled: nothing was written."));
        prompts_->ShowInformation(this, message, {});
        return;
    }
    if (replaceDeclined_) {
        statusLine->setText(QStringLiteral("Nothing was written: the existing file was kept."));
        prompts_->ShowInformation(this, message, {});
        return;
    }
    statusLine->clear();
    prompts_->ShowError(this, message, QString::fromStdString(outcome.Explanation()));
}

void EncryptionWindow::SetBusyPointer(bool busy) {
    if (busy == busyPointer_)
        return;
    busyPointer_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void EncryptionWindow::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Closing in the middle of an operation cancels it; the window closes
        // once the operation has stopped and cleaned up after itself.
        closeRequested_ = true;
        if (operation_)
            operation_->cancel.Request();
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace cryptor
