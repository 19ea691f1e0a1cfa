#include "UXDispatchingAlertView.h"

#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "UXLocalizer.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"

#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Named after the file, so that it can share a unity batch with other files' helpers.
namespace UXDispatchingAlertViewDetail {

const auto registration =
    platform::ClassRegistration<UXDispatchingAlertView>(QStringLiteral("UXDispatchingAlertView"))
        .operation(QStringLiteral("delayedShow"), &UXDispatchingAlertView::delayedShow)
        .operation(QStringLiteral("alertShowHelp:"), &UXDispatchingAlertView::alertShowHelp);

// Every presented alert until it is disposed; membership keeps it alive. The list is never
// destroyed: alerts still shown at exit hold widgets, which must not be deleted after the
// application object is gone.
QList<std::shared_ptr<UXDispatchingAlertView>> &alertsStore()
{
    static auto *__alertsStore = new QList<std::shared_ptr<UXDispatchingAlertView>>();
    return *__alertsStore;
}

// The character that carries a key equivalent: Return for the default button, Escape for cancel.
const QChar kReturnKeyEquivalent(0x000D);
const QChar kEscapeKeyEquivalent(0x001B);

} // namespace UXDispatchingAlertViewDetail

std::shared_ptr<UXDispatchingAlertView> UXDispatchingAlertView::alertViewWithTitle(const QString &title,
                                                                                  const QString &message)
{
    auto alert = std::make_shared<UXDispatchingAlertView>();
    alert->initWithTitle(title, message);
    return alert;
}

std::shared_ptr<UXDispatchingAlertView> UXDispatchingAlertView::alertViewWithError(const platform::Error &error)
{
    const QVariantMap &userInfo = error.userInfo();
    const QVariant storedDescription = userInfo.value(platform::Error::LocalizedDescriptionKey);
    QString title = userInfo.contains(platform::Error::LocalizedDescriptionKey)
                        ? (platform::isNull(storedDescription) ? QString() : storedDescription.toString())
                        : error.localizedDescription();
    QStringList parts;
    if (const QString reason = error.localizedFailureReason(); !reason.isEmpty())
        parts.append(reason);
    if (const QString suggestion = error.localizedRecoverySuggestion(); !suggestion.isEmpty())
        parts.append(suggestion);
    const UXLocalizer &localizer = UXLocalizer::sharedInstance();
    if (title.isEmpty()) {
        title = localizer.localizedStringForKey(QStringLiteral("errorOccured"), QString(), nullptr);
        if (!userInfo.isEmpty())
            parts.append(hvdebug::describeValue(QVariant(userInfo)));
    }
    auto alert = alertViewWithTitle(title, parts.join(QStringLiteral("\n\n")));
    alert->addDefaultButtonWithTitle(localizer.localizedStringForKey(QStringLiteral("OK"), QString(), nullptr));
    return alert;
}

UXDispatchingAlertView::UXDispatchingAlertView() = default;

UXDispatchingAlertView::~UXDispatchingAlertView()
{
    if (_alert)
        delete _alert.data();
}

namespace {
// From this many lines or characters on, an alert's text may not fit on the screen.
constexpr qsizetype LongInformativeTextLines = 20;
constexpr qsizetype LongInformativeTextLength = 2000;
} // namespace

void UXDispatchingAlertView::initWithTitle(const QString &title, const QString &message)
{
    if (_alert)
        delete _alert.data();
    auto *dialog = new QDialog;
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    _messageText = new QLabel(title, dialog);
    _messageText->setObjectName(QStringLiteral("messageText"));
    QFont bold = _messageText->font();
    bold.setBold(true);
    _messageText->setFont(bold);
    _messageText->setWordWrap(true);
    _informativeText = new QLabel(message, dialog);
    _informativeText->setObjectName(QStringLiteral("informativeText"));
    _informativeText->setWordWrap(true);
    _informativeText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(_messageText);
    // A long text (a report, a list of files) scrolls within the alert: squeezed into a window
    // no taller than the screen, a plain label would run under the title.
    if (message.count(QLatin1Char('\n')) >= LongInformativeTextLines || message.size() >= LongInformativeTextLength) {
        auto *informativeScroller = new QScrollArea(dialog);
        informativeScroller->setFrameShape(QFrame::NoFrame);
        informativeScroller->setWidgetResizable(true);
        informativeScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        informativeScroller->setWidget(_informativeText);
        layout->addWidget(informativeScroller);
    } else {
        layout->addWidget(_informativeText);
    }
    _accessoryLayout = new QVBoxLayout;
    layout->addLayout(_accessoryLayout);
    _suppressionButton = new QCheckBox(QObject::tr("Do not show this message again"), dialog);
    _suppressionButton->setObjectName(QStringLiteral("suppressionButton"));
    _suppressionButton->setVisible(false);
    layout->addWidget(_suppressionButton);
    _buttonLayout = new QHBoxLayout;
    _buttonLayout->addStretch(1);
    layout->addLayout(_buttonLayout);
    // The answer of the dialog. Escape and the window's close button reject it; that is the
    // user's answer too, so it takes the same road as a button (the cancel button's when there
    // is one), and the completion block runs. Only the stop response ends it without blocks.
    std::weak_ptr<UXDispatchingAlertView> weakSelf = selfAlert();
    QObject::connect(dialog, &QDialog::finished, dialog, [weakSelf](int result) {
        if (auto self = weakSelf.lock())
            self->alertViewDidEnd(result == QDialog::Rejected ? self->dismissalResponse() : result);
    });
    // A sheet is deleted with its window. The window's owner has ended the alert from outside,
    // so it ends as with the stop response, and the class forgets it instead of keeping it
    // presented for good. An alert that disposed itself has deleted its dialog already.
    QObject::connect(dialog, &QObject::destroyed, [weakSelf] {
        if (auto self = weakSelf.lock(); self && !self->isDisposed())
            self->alertViewDidEnd(StopResponse);
    });
    _alert = dialog;
    _platformButtonCount = 0;
}

std::shared_ptr<UXDispatchingAlertView> UXDispatchingAlertView::selfAlert()
{
    return std::static_pointer_cast<UXDispatchingAlertView>(shared_from_this());
}

UXDispatchingAlertView::ButtonItemPtr UXDispatchingAlertView::_addButtonWithTitle(const QString &title, Block block)
{
    if (!HVEnsureNotNil(block))
        return nullptr;
    auto item = UXDispatchingAlertViewActionButtonItem::actionButtonItem();
    item->setTitle(title);
    item->setActionBlock(std::move(block));
    return item;
}

void UXDispatchingAlertView::addDefaultButtonWithTitle(const QString &title, Block block)
{
    HVEnsureNil(_defaultButton);
    _defaultButton = _addButtonWithTitle(title, std::move(block));
}

void UXDispatchingAlertView::addCancelButtonWithTitle(const QString &title, Block block)
{
    HVEnsureNil(_cancelButton);
    _cancelButton = _addButtonWithTitle(title, std::move(block));
}

void UXDispatchingAlertView::addAlternateButtonWithTitle(const QString &title, Block block)
{
    HVEnsureNil(_alternateButton);
    _alternateButton = _addButtonWithTitle(title, std::move(block));
}

void UXDispatchingAlertView::addDefaultButtonWithTitle(const QString &title)
{
    addDefaultButtonWithTitle(title, [] {});
}

void UXDispatchingAlertView::addCancelButtonWithTitle(const QString &title)
{
    addCancelButtonWithTitle(title, [] {});
}

void UXDispatchingAlertView::addAlternateButtonWithTitle(const QString &title)
{
    addAlternateButtonWithTitle(title, [] {});
}

void UXDispatchingAlertView::addHelpButtonWithBlock(Block block)
{
    if (!_alert)
        return;
    if (!_helpButton) {
        // The help button sits on the left and answers nothing: it only runs the help handler.
        _helpButton = new QPushButton(QStringLiteral("?"), _alert);
        _helpButton->setObjectName(QStringLiteral("helpButton"));
        _helpButton->setAutoDefault(false);
        _buttonLayout->insertWidget(0, _helpButton);
        std::weak_ptr<UXDispatchingAlertView> weakSelf = selfAlert();
        QObject::connect(_helpButton, &QPushButton::clicked, _alert, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->alertShowHelp();
        });
    }
    _helpHandler = std::move(block);
}

bool UXDispatchingAlertView::alertShowHelp()
{
    if (_helpHandler)
        _helpHandler();
    return true;
}

void UXDispatchingAlertView::setShowsSuppressionButton(bool shows)
{
    _showsSuppressionButton = shows;
    if (_suppressionButton)
        _suppressionButton->setVisible(shows);
}

bool UXDispatchingAlertView::showsSuppressionButton() const
{
    return _showsSuppressionButton;
}

bool UXDispatchingAlertView::suppressionButtonState() const
{
    return _showsSuppressionButton && _suppressionButton && _suppressionButton->isChecked();
}

void UXDispatchingAlertView::setAccessoryView(QWidget *view)
{
    if (!_accessoryLayout || !view)
        return;
    while (QLayoutItem *old = _accessoryLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    _accessoryLayout->addWidget(view);
}

void UXDispatchingAlertView::show()
{
    if (!(_defaultButton || _cancelButton))
        hvdebug::fail(HV_CHECK_SITE(false),
                      "#ensure failed for !(_defaultButton == ((void *)0) && _cancelButton == ((void *)0))");
    HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("delayedShow"), selfAlert(), QVariant());
}

void UXDispatchingAlertView::showModalForWindow(QWidget *window)
{
    _window = window;
    HVTaskQueue::defaultMainQueue()->performSelector(QStringLiteral("delayedShow"), selfAlert());
}

void UXDispatchingAlertView::showModalForWindow(QWidget *window, Block completionHandler)
{
    _completionBlock = std::move(completionHandler);
    showModalForWindow(window);
}

QPushButton *UXDispatchingAlertView::addPlatformButton(const QString &title, int response)
{
    auto *button = new QPushButton(title, _alert);
    button->setAutoDefault(false);
    _buttonLayout->addWidget(button);
    QDialog *dialog = _alert;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, response] { dialog->done(response); });
    return button;
}

void UXDispatchingAlertView::delayedShow()
{
    if (isDisposed() || !_alert)
        return;
    auto self = selfAlert();
    if (UXDispatchingAlertViewDetail::alertsStore().contains(self))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([__alertsStore containsObject:self])");
    UXDispatchingAlertViewDetail::alertsStore().append(self);

    if (_defaultButton) {
        QPushButton *button = addPlatformButton(_defaultButton->title(), FirstButtonResponse + _platformButtonCount++);
        button->setObjectName(QStringLiteral("defaultButton"));
        button->setDefault(true);
        button->setProperty("keyEquivalent", QString(UXDispatchingAlertViewDetail::kReturnKeyEquivalent));
    }
    if (_cancelButton) {
        QPushButton *button = addPlatformButton(_cancelButton->title(), FirstButtonResponse + _platformButtonCount++);
        button->setObjectName(QStringLiteral("cancelButton"));
        button->setShortcut(QKeySequence(Qt::Key_Escape));
        button->setProperty("keyEquivalent", QString(UXDispatchingAlertViewDetail::kEscapeKeyEquivalent));
    }
    if (_alternateButton) {
        QPushButton *button = addPlatformButton(_alternateButton->title(), FirstButtonResponse + _platformButtonCount++);
        button->setObjectName(QStringLiteral("alternateButton"));
    }

    // Both forms return at once and answer from the event loop: a nested modal loop inside a
    // task of the main task queue would hold up every other task until the user answers.
    if (_window) {
        _alert->setParent(_window, Qt::Dialog);
        _alert->open(); // window-modal
    } else {
        _alert->setWindowModality(Qt::ApplicationModal);
        _alert->show();
    }
}

int UXDispatchingAlertView::dismissalResponse() const
{
    // The cancel button is the second platform button when there is a default one.
    if (_cancelButton)
        return FirstButtonResponse + (_defaultButton ? 1 : 0);
    return DismissedResponse;
}

void UXDispatchingAlertView::alertViewDidEnd(int returnCode)
{
    alertView(returnCode - FirstButtonResponse);
}

void UXDispatchingAlertView::alertView(int clickedButtonAtIndex)
{
    if (clickedButtonAtIndex == StopResponse - FirstButtonResponse) {
        dispose();
        return;
    }
    if (isDisposed())
        return;
    // Keeps the alert alive while its blocks run: disposal lets the class forget it.
    auto self = selfAlert();
    const ButtonItemPtr item = buttonItemForIndex(clickedButtonAtIndex);
    if (item && item->actionBlock())
        item->actionBlock()();
    if (_completionBlock)
        _completionBlock();
    dispose();
}

UXDispatchingAlertView::ButtonItemPtr UXDispatchingAlertView::buttonItemForIndex(int index) const
{
    QList<ButtonItemPtr> items;
    for (const ButtonItemPtr &item : {_defaultButton, _cancelButton, _alternateButton})
        if (item)
            items.append(item);
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

void UXDispatchingAlertView::dispose()
{
    if (isDisposed())
        return;
    HVObject::dispose();
    auto self = selfAlert();
    HVTaskQueue::defaultMainQueue()->removeTarget(this);
    for (ButtonItemPtr *item : {&_defaultButton, &_cancelButton, &_alternateButton}) {
        if (*item)
            (*item)->dispose();
        item->reset();
    }
    _completionBlock = nullptr;
    _window = nullptr;
    if (_alert) {
        QDialog *dialog = _alert;
        _alert = nullptr;
        QObject::disconnect(dialog, &QDialog::finished, dialog, nullptr);
        dialog->hide();
        dialog->deleteLater();
    }
    _helpHandler = nullptr;
    UXDispatchingAlertViewDetail::alertsStore().removeOne(self);
}

int UXDispatchingAlertView::presentedAlertCount()
{
    return int(UXDispatchingAlertViewDetail::alertsStore().size());
}
