/*
 * Runs the upload panel: the stored logins, the log-in pane, the pane with the routes and the run
 * that sends the checked ones in turn. Opening the panel loads the login and the routes; advance
 * stores the login, has the portal check it and swaps in the upload pane; uploadCheckedRoutes
 * validates the checked rows and starts the run. _busy keeps a second log-in or run from starting
 * while one is under way. _updatingDetails marks changes the code itself makes to the widgets, so
 * that their signals are not written back into the import items.
 */
#include "RouteCourseUploadController.h"

#include "Workouts/MRImportItem.h"

#include "Application+UXKit.h"
#include "GeoServiceSettings.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "MRRoute.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace RouteCourseUploadControllerFile {

// The track types the upload pane offers, in the order of its check boxes.
const QStringList TrackTypeKeys{
    QStringLiteral("trekking"), QStringLiteral("racingbike"), QStringLiteral("jogging"),
    QStringLiteral("mountainbiking"), QStringLiteral("skating"), QStringLiteral("miscellaneous"),
};

// One opener for the whole process, empty until setURLOpener fills it. As a local static it is
// made on first use, whatever the order in which other statics are set up.
RouteCourseUploadController::URLOpener &urlOpener()
{
    static RouteCourseUploadController::URLOpener opener;
    return opener;
}

// A null key stands for a community without a stored login; the callers test for it before they
// read or write one.
QString loginKeyForCommunity(std::uint64_t community)
{
    switch (community) {
    case RouteCourseUploadController::CommunityGPSies:
        return RouteCourseUploadController::GPSiesLoginDefaultsKey;
    case RouteCourseUploadController::CommunityEveryTrail:
        return RouteCourseUploadController::EveryTrailLoginDefaultsKey;
    default:
        return QString();
    }
}

QString clearPasswordKeyForCommunity(std::uint64_t community)
{
    switch (community) {
    case RouteCourseUploadController::CommunityGPSies:
        return RouteCourseUploadController::GPSiesPasswordDefaultsKey;
    case RouteCourseUploadController::CommunityEveryTrail:
        return RouteCourseUploadController::EveryTrailPasswordDefaultsKey;
    default:
        return QString();
    }
}

QProgressBar *makeIndicator(QWidget *parent)
{
    auto *indicator = new QProgressBar(parent);
    // A busy bar: the portal tells nothing of its progress.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setVisible(false);
    return indicator;
}

} // namespace RouteCourseUploadControllerFile

using namespace RouteCourseUploadControllerFile;

RouteCourseUploadController::RouteCourseUploadController(HVWindowControllerDelegate *delegate)
    : MRRouteItemBrowser(delegate)
{
    registerDefaults();
}

RouteCourseUploadController::~RouteCourseUploadController() = default;

void RouteCourseUploadController::registerDefaults()
{
    // The addresses and keys ship with the other web services' settings.
    GeoServiceSettings::registerDefaults();
}

QString RouteCourseUploadController::webSiteURLStringForCommunity(std::uint64_t community)
{
    // Registered before the read, so the result does not depend on an earlier call having done it.
    // An unknown community gives a null text, on which visitWebsite opens nothing.
    registerDefaults();
    switch (community) {
    case CommunityGPSies:
        return platform::UserDefaults::standard().stringForKey(GPSiesWebSiteDefaultsKey);
    case CommunityEveryTrail:
        return platform::UserDefaults::standard().stringForKey(EveryTrailWebSiteDefaultsKey);
    default:
        return QString();
    }
}

QString RouteCourseUploadController::gpsiesWebAPIURLString()
{
    registerDefaults();
    return platform::UserDefaults::standard().stringForKey(GPSiesWebAPIDefaultsKey);
}

QString RouteCourseUploadController::everyTrailAPIURLString()
{
    registerDefaults();
    return platform::UserDefaults::standard().stringForKey(EveryTrailAPIDefaultsKey);
}

QString RouteCourseUploadController::secretServiceForCommunity(std::uint64_t community)
{
    switch (community) {
    case CommunityGPSies:
        return GPSiesSecretService;
    case CommunityEveryTrail:
        return EveryTrailSecretService;
    default:
        return QString();
    }
}

// ---- Values ----

QString RouteCourseUploadController::username() const
{
    std::lock_guard guard(_valuesMutex);
    return _username;
}

void RouteCourseUploadController::setUsername(const QString &username)
{
    {
        // The lock covers just the member and ends before the field is touched, so code set off by
        // setText can call username() itself.
        std::lock_guard guard(_valuesMutex);
        _username = username;
    }
    // While the user types, the field already holds this text; setting it again would move the
    // cursor to the end.
    if (_usernameField && _usernameField->text() != username)
        _usernameField->setText(username);
}

QString RouteCourseUploadController::password() const
{
    std::lock_guard guard(_valuesMutex);
    return _password;
}

void RouteCourseUploadController::setPassword(const QString &password)
{
    {
        std::lock_guard guard(_valuesMutex);
        _password = password;
    }
    if (_passwordField && _passwordField->text() != password)
        _passwordField->setText(password);
}

std::shared_ptr<HVDownloadManager3> RouteCourseUploadController::downloadManager() const
{
    // A manager given to setDownloadManager serves this panel in place of the shared one.
    return _downloadManager ? _downloadManager : HVDownloadManager3::mainManager();
}

void RouteCourseUploadController::setDownloadManager(const std::shared_ptr<HVDownloadManager3> &manager)
{
    _downloadManager = manager;
}

RouteCourseUploadController::URLOpener RouteCourseUploadController::setURLOpener(URLOpener opener)
{
    // The opener replaced goes back to the caller, who can set it again later. Setting an empty
    // one brings back the system's way of opening pages.
    URLOpener previous = std::move(urlOpener());
    urlOpener() = std::move(opener);
    return previous;
}

bool RouteCourseUploadController::openURLInWebBrowser(const QUrl &url)
{
    // Addresses come from the portal's answers: only web pages are opened, never a file or a
    // program's scheme.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // Asked after the test above, so a replaced opener too gets nothing but http and https
    // addresses with a host.
    if (urlOpener())
        return urlOpener()(url);
    return UXKitApplication::openURL(url);
}

// ---- Stored logins ----

void RouteCourseUploadController::updateLoginForSelectedCommunity()
{
    // An unknown community leaves the values and the fields as they are.
    const QString loginKey = loginKeyForCommunity(_selectedCommunity);
    if (loginKey.isNull())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString service = secretServiceForCommunity(_selectedCommunity);
    const QString account = defaults.stringForKey(loginKey);
    QString secret;

    // Earlier versions kept the password in clear in the defaults: it moves into the secret
    // store and leaves the defaults in any case. Without a secret service it is used for this
    // session only, and the user types it again next time.
    const QString clearKey = clearPasswordKeyForCommunity(_selectedCommunity);
    const QVariant clear = defaults.objectForKey(clearKey);
    // A clear password in the defaults wins over the secret store and is moved there if an account
    // is known. Without one the secret store is asked for the account's password. With neither a
    // clear password nor an account, secret stays empty.
    if (clear.isValid()) {
        secret = clear.toString();
        if (!account.isEmpty() && !secret.isEmpty()) {
            platform::Error error;
            if (!platform::SecretStore::shared().writePassword(service, account, secret, &error))
                HVTrace(QStringLiteral("the stored password could not be moved into the secret store (%1 %2)")
                            .arg(error.domain())
                            .arg(error.code()));
        }
        defaults.removeObjectForKey(clearKey);
        defaults.synchronize();
    } else if (!account.isEmpty()) {
        secret = platform::SecretStore::shared().readPassword(service, account).value_or(QString());
    }
    // Both are set even when empty, or the login of the community shown before would stay in the
    // fields and be stored under the new one by the next log-in.
    setUsername(account);
    setPassword(secret);
}

void RouteCourseUploadController::storeLoginForSelectedCommunity()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const QString loginKey = loginKeyForCommunity(_selectedCommunity);
    if (!loginKey.isNull()) {
        const QString service = secretServiceForCommunity(_selectedCommunity);
        const QString account = username();
        const QString secret = password();
        defaults.setString(account, loginKey);
        // Never the clear key: a password left there by an earlier version goes as well.
        defaults.removeObjectForKey(clearPasswordKeyForCommunity(_selectedCommunity));
        // A password is filed under its account, so with an empty name there is nothing to write
        // or delete.
        if (!account.isEmpty()) {
            platform::Error error;
            // An emptied password field deletes the stored password instead of storing an empty
            // one. A failure is traced and goes no further: the log-in carries on with the values
            // in memory.
            const bool stored = secret.isEmpty()
                ? platform::SecretStore::shared().deletePassword(service, account, &error)
                : platform::SecretStore::shared().writePassword(service, account, secret, &error);
            if (!stored)
                HVTrace(QStringLiteral("the password was not kept in the secret store (%1 %2)")
                            .arg(error.domain())
                            .arg(error.code()));
        }
    }
    defaults.synchronize();
}

platform::Error RouteCourseUploadController::errorForFailedLogin()
{
    // userError supplies the localised texts; they are carried over into an error with
    // LoginFailedErrorCode, by which a failed log-in can be told from other errors of this domain.
    const platform::Error user = HVWindowController::userError(
        ErrorDomain, localizedStringForKey(QStringLiteral("loginFailed")),
        localizedStringForKey(QStringLiteral("loginFailedDetail")));
    return platform::Error(ErrorDomain, LoginFailedErrorCode, user.userInfo());
}

// ---- Actions ----

void RouteCourseUploadController::open(QObject *sender)
{
    MRRouteItemBrowser::open(sender);
    updateLoginForSelectedCommunity();

    const std::shared_ptr<MRModelController> model = modelController();
    const MRModelController::Routes routes = model ? model->routes() : MRModelController::Routes();
    const std::shared_ptr<MRRoute> selected = model ? model->selectedRoute() : nullptr;
    setContentForRoutes(routes, selected ? MRModelController::Routes{selected} : MRModelController::Routes());
    setSelectedRouteItemWithRoute(selected);

    // Has to follow the two calls above, since the list is filled from the route items and the
    // selection they set.
    refreshRouteList();

    // Option held while the panel opens, without Command or Control, logs in at once with the
    // stored login.
    const quint64 flags = currentModifierFlags();
    if ((flags & platform::ModifierFlagOption) && !(flags & (platform::ModifierFlagCommand | platform::ModifierFlagControl)))
        QTimer::singleShot(0, this, [this] { advance(nullptr); });
}

void RouteCourseUploadController::takeValueFromCommunityPopupButton(QObject *)
{
    if (!_communityPopUpButton)
        return;
    const std::uint64_t tag = _communityPopUpButton->currentData().toULongLong();
    // Picking the same community again keeps what the user has typed; a reload would replace it
    // with the stored login.
    if (tag == _selectedCommunity)
        return;
    _selectedCommunity = tag;
    updateLoginForSelectedCommunity();
}

void RouteCourseUploadController::advance(QObject *sender)
{
    // Return in the password field gets here even while the log-in button is disabled, so _busy
    // has to be tested as well. The second test also covers the log-in that open has put off,
    // should the panel be closed by then.
    if (_busy || isClosedOrCanceled())
        return;
    if (_usernameField)
        setUsername(_usernameField->text());
    if (_passwordField)
        setPassword(_passwordField->text());
    // Stored before the portal has answered, so a login is kept whether or not it is then
    // accepted.
    storeLoginForSelectedCommunity();
    commitEditing();

    // Has to come before authenticate, which may answer at once: set afterwards, the busy state
    // would not be lifted again.
    setBusy(true);
    showIndicator(_loginProgress, true);
    const QPointer<RouteCourseUploadController> self(this);
    const QPointer<QObject> button(sender);
    authenticate([self, button](bool authenticated) {
        if (!self)
            return;
        self->showIndicator(self->_loginProgress, false);
        self->setBusy(false);
        // If the panel was closed while the portal was being asked, neither the upload pane nor an
        // error appears.
        if (self->isClosedOrCanceled())
            return;
        if (authenticated) {
            self->installPanel(self->_uploadPane);
            // Named with its class, because a plain advance would start the log-in again. The
            // sender is held in a QPointer, as it may be gone by the time the answer comes.
            self->MRRouteItemBrowser::advance(button);
        } else {
            self->presentError(self->errorForFailedLogin());
        }
    });
}

void RouteCourseUploadController::uploadCheckedRoutes(QObject *)
{
    if (_busy)
        return;
    commitEditing();
    const QList<ItemPtr> items = checkedRouteItems();
    if (items.isEmpty())
        return;
    // All rows are tested before the first is sent, so a missing track type in the third of three
    // does not turn up after two uploads. The first row that fails is selected, which shows its
    // check boxes; validateRouteItem has presented the error by then.
    for (const ItemPtr &item : items) {
        if (!validateRouteItem(item)) {
            setSelectedRouteItem(item);
            return;
        }
    }
    setBusy(true);
    showIndicator(_progressIndicator, true);
    uploadNextRouteItem(items, 0);
}

// Sends one row and starts the next from its completion, so one upload runs at a time; the uploads
// share _formBoundary and the progress bar. If the second of three fails, the first stays
// uploaded, the third is not sent and finishUploadRun ends the run.
void RouteCourseUploadController::uploadNextRouteItem(const QList<ItemPtr> &items, qsizetype index)
{
    if (index >= items.size()) {
        finishUploadRun(items);
        return;
    }
    const ItemPtr &item = items.at(index);
    const QString html = htmlForAttributedComment(item);
    // A row without a comment keeps the description it already has.
    if (!html.isEmpty())
        item->setHtmlDescription(html);
    const QPointer<RouteCourseUploadController> self(this);
    performUploadRouteItem(item, [self, items, index](bool success, const platform::Error &error) {
        if (!self)
            return;
        // A panel closed meanwhile sends no further row.
        if (self->isClosedOrCanceled()) {
            self->showIndicator(self->_progressIndicator, false);
            self->setBusy(false);
            return;
        }
        // A null error marks a refusal made before any request, such as a row without a route; the
        // run then ends without a message.
        if (!success) {
            if (!error.isNull())
                self->presentError(error);
            // The rows after a failed one are not sent.
            self->finishUploadRun(items);
            return;
        }
        self->uploadNextRouteItem(items, index + 1);
    });
}

void RouteCourseUploadController::finishUploadRun(const QList<ItemPtr> &items)
{
    // Reached after the last row and after a failed one alike. The usage is counted once for the
    // run, however many routes it held.
    showIndicator(_progressIndicator, false);
    setBusy(false);
    HVUsageStatistic::sharedInstance()->addCountForCategory(UsageCategory);
    if (items.size() == 1) {
        // A failed row has no page, and nothing is opened for it.
        const QString page = items.first()->urlString();
        if (!page.isEmpty())
            openURLInWebBrowser(QUrl(page));
    } else {
        // Several rows have several pages, so the community's web site is opened in their place,
        // also when the run stopped at a failed row.
        visitWebsite(nullptr);
    }
    close();
}

void RouteCourseUploadController::visitWebsite(QObject *)
{
    const QString site = webSiteURLStringForCommunity(_selectedCommunity);
    if (!site.isEmpty())
        openURLInWebBrowser(QUrl(site));
}

// ---- Layout ----

void RouteCourseUploadController::showIndicator(QProgressBar *indicator, bool shown)
{
    if (indicator)
        indicator->setVisible(shown);
}

void RouteCourseUploadController::setBusy(bool busy)
{
    _busy = busy;
    // The controls may still be null if the panes have not been built. The text fields are not in
    // the list and stay editable during a request.
    for (QWidget *control : {static_cast<QWidget *>(_loginButton), static_cast<QWidget *>(_uploadButton),
                             static_cast<QWidget *>(_communityPopUpButton)})
        if (control)
            control->setEnabled(!busy);
}

void RouteCourseUploadController::loadWindow()
{
    MRRouteItemBrowser::loadWindow();
    // Both panes are built together, though the upload pane is not shown until advance installs
    // it. The route list and the details can thus be filled while the log-in pane is up.
    buildLoginPane();
    buildUploadPane();
}

void RouteCourseUploadController::buildLoginPane()
{
    // Texts are keys of the strings table; the localisation replaces them.
    _loginPane = new QWidget(this);
    auto *layout = new QVBoxLayout(_loginPane);
    auto *form = new QFormLayout;
    _communityPopUpButton = new QComboBox(_loginPane);
    _usernameField = new QLineEdit(_loginPane);
    _passwordField = new QLineEdit(_loginPane);
    _passwordField->setEchoMode(QLineEdit::Password);
    form->addRow(new QLabel(QStringLiteral("communityLabel"), _loginPane), _communityPopUpButton);
    form->addRow(new QLabel(QStringLiteral("usernameLabel"), _loginPane), _usernameField);
    form->addRow(new QLabel(QStringLiteral("passwordLabel"), _loginPane), _passwordField);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    auto *visit = new QPushButton(QStringLiteral("visitWebsiteButton"), _loginPane);
    _loginButton = new QPushButton(QStringLiteral("loginButton"), _loginPane);
    _loginButton->setDefault(true);
    buttons->addWidget(visit);
    buttons->addStretch();
    buttons->addWidget(_loginButton);
    layout->addLayout(buttons);
    _loginProgress = makeIndicator(_loginPane);
    layout->addWidget(_loginProgress);
    layout->addStretch();

    // activated comes from a choice by the user and not from setCurrentIndex, so filling the
    // pop-up in setupViews does not reload the login.
    QObject::connect(_communityPopUpButton, &QComboBox::activated, this,
                     [this] { takeValueFromCommunityPopupButton(_communityPopUpButton); });
    // textEdited and not textChanged: setText in setUsername does not send it, so value and field
    // do not set each other off.
    QObject::connect(_usernameField, &QLineEdit::textEdited, this, [this](const QString &text) { setUsername(text); });
    QObject::connect(_passwordField, &QLineEdit::textEdited, this, [this](const QString &text) { setPassword(text); });
    QObject::connect(_loginButton, &QPushButton::clicked, this, [this] { advance(_loginButton); });
    QObject::connect(_passwordField, &QLineEdit::returnPressed, this, [this] { advance(_passwordField); });
    QObject::connect(visit, &QPushButton::clicked, this, [this, visit] { visitWebsite(visit); });
}

void RouteCourseUploadController::buildUploadPane()
{
    _uploadPane = new QWidget(this);
    auto *layout = new QVBoxLayout(_uploadPane);
    _routeList = new QListWidget(_uploadPane);
    layout->addWidget(_routeList, 1);
    // itemChanged is sent for changes made by code as well, so _updatingDetails keeps a refresh
    // from being written back. List rows and route items belong together by position; the range
    // test covers a list that is out of step with the items.
    QObject::connect(_routeList, &QListWidget::itemChanged, this, [this](QListWidgetItem *row) {
        if (_updatingDetails)
            return;
        const RouteItemList items = routeItems();
        const int index = _routeList->row(row);
        if (index >= 0 && index < items.size())
            items.at(index)->setChecked(row->checkState() == Qt::Checked);
    });
    QObject::connect(_routeList, &QListWidget::currentRowChanged, this, [this](int index) {
        if (_updatingDetails)
            return;
        const RouteItemList items = routeItems();
        // A list without a current row reports -1, which clears the selection, and the details
        // then go blank.
        setSelectedRouteItem(index >= 0 && index < items.size() ? items.at(index) : nullptr);
        updateDetailsForSelectedRouteItem();
    });

    auto *types = new QLabel(QStringLiteral("trackTypesLabel"), _uploadPane);
    layout->addWidget(types);
    auto *typeBoxes = new QVBoxLayout;
    for (const QString &key : TrackTypeKeys) {
        // The key is the text to be localised, the object name and the item's track type in one.
        // Look-ups go by the object name, since the text changes with the language.
        auto *box = new QCheckBox(key, _uploadPane);
        box->setObjectName(key);
        _trackTypeBoxes.append(box);
        typeBoxes->addWidget(box);
        // Needs no test of _updatingDetails: updateDetailsForSelectedRouteItem blocks the signals
        // of the box while it sets the tick.
        QObject::connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            if (const ItemPtr item = selectedRouteItem())
                item->setTrackType(key, on);
        });
    }
    layout->addLayout(typeBoxes);

    _publicBox = new QCheckBox(QStringLiteral("publicCheckBox"), _uploadPane);
    layout->addWidget(_publicBox);
    QObject::connect(_publicBox, &QCheckBox::toggled, this, [this](bool on) {
        if (const ItemPtr item = selectedRouteItem())
            item->setIsPublic(on);
    });
    layout->addWidget(new QLabel(QStringLiteral("commentLabel"), _uploadPane));
    _commentView = new QTextEdit(_uploadPane);
    layout->addWidget(_commentView);
    QObject::connect(_commentView, &QTextEdit::textChanged, this, [this] {
        // Without this test, emptying the view for a newly selected row would store an empty
        // comment in that row's item.
        if (_updatingDetails)
            return;
        if (const ItemPtr item = selectedRouteItem())
            item->setAttributedComment(
                platform::AttributedString::fromTextDocumentFragment(QTextDocumentFragment(_commentView->document())));
    });

    auto *buttons = new QHBoxLayout;
    _uploadButton = new QPushButton(QStringLiteral("uploadButton"), _uploadPane);
    buttons->addStretch();
    buttons->addWidget(_uploadButton);
    layout->addLayout(buttons);
    _progressIndicator = makeIndicator(_uploadPane);
    layout->addWidget(_progressIndicator);
    QObject::connect(_uploadButton, &QPushButton::clicked, this, [this] { uploadCheckedRoutes(_uploadButton); });
}

void RouteCourseUploadController::refreshRouteList()
{
    if (!_routeList)
        return;
    // Set before clear, which changes the current row: the handler would otherwise drop the
    // selection that is read two lines further down.
    _updatingDetails = true;
    _routeList->clear();
    const RouteItemList items = routeItems();
    const ItemPtr selected = selectedRouteItem();
    for (const ItemPtr &item : items) {
        const std::shared_ptr<MRRoute> route = item->route();
        auto *row = new QListWidgetItem(route ? route->name() : item->title(), _routeList);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(item->checked() ? Qt::Checked : Qt::Unchecked);
    }
    // indexOf gives -1 when nothing is selected, which leaves the list without a current row.
    _routeList->setCurrentRow(int(items.indexOf(selected)));
    _updatingDetails = false;
    updateDetailsForSelectedRouteItem();
}

void RouteCourseUploadController::updateForImportRoutesSelectionIndexesChange(
    const std::shared_ptr<HVKeyValueObserverChange> &change)
{
    MRRouteItemBrowser::updateForImportRoutesSelectionIndexesChange(change);
    // The list follows a selection that may have changed elsewhere, and the flag keeps
    // setCurrentRow from reporting the row back as the user's choice. While the code is already
    // updating the widgets, the list is left alone and just the details are redrawn.
    if (_routeList && !_updatingDetails) {
        _updatingDetails = true;
        _routeList->setCurrentRow(int(routeItems().indexOf(selectedRouteItem())));
        _updatingDetails = false;
    }
    updateDetailsForSelectedRouteItem();
}

void RouteCourseUploadController::updateForImportRouteCheckedStateChange(const RouteItemPtr &item)
{
    MRRouteItemBrowser::updateForImportRouteCheckedStateChange(item);
    // An Option-click checks every row: the list shows what the rows hold.
    if (!_routeList || _updatingDetails)
        return;
    _updatingDetails = true;
    const RouteItemList items = routeItems();
    // Both lengths are tested, since the list matches the items just as they were when
    // refreshRouteList last ran.
    for (int i = 0; i < items.size() && i < _routeList->count(); ++i)
        _routeList->item(i)->setCheckState(items.at(i)->checked() ? Qt::Checked : Qt::Unchecked);
    _updatingDetails = false;
}

QComboBox *RouteCourseUploadController::communityPopUpButton() const
{
    return _communityPopUpButton;
}

QLineEdit *RouteCourseUploadController::usernameField() const
{
    return _usernameField;
}

QLineEdit *RouteCourseUploadController::passwordField() const
{
    return _passwordField;
}

QWidget *RouteCourseUploadController::loginPane() const
{
    return _loginPane;
}

QWidget *RouteCourseUploadController::uploadPane() const
{
    return _uploadPane;
}

QProgressBar *RouteCourseUploadController::loginProgress() const
{
    return _loginProgress;
}

QProgressBar *RouteCourseUploadController::progressIndicator() const
{
    return _progressIndicator;
}

QPushButton *RouteCourseUploadController::uploadButton() const
{
    return _uploadButton;
}

QCheckBox *RouteCourseUploadController::publicCheckBox() const
{
    return _publicBox;
}

QTextEdit *RouteCourseUploadController::commentView() const
{
    return _commentView;
}

QListWidget *RouteCourseUploadController::routeList() const
{
    return _routeList;
}

QCheckBox *RouteCourseUploadController::trackTypeCheckBox(const QString &key) const
{
    // A key without a box gives nullptr, and so does a call made before the panes are built.
    for (QCheckBox *box : _trackTypeBoxes)
        if (box->objectName() == key)
            return box;
    return nullptr;
}

void RouteCourseUploadController::updateDetailsForSelectedRouteItem()
{
    const ItemPtr item = selectedRouteItem();
    // The flag is a plain bool and not a count: it is false when this method returns, so a caller
    // that still needs it has to set it again.
    _updatingDetails = true;
    const QVariantMap trackTypes = item ? item->trackTypes() : QVariantMap();
    for (QCheckBox *box : std::as_const(_trackTypeBoxes)) {
        // setChecked would send toggled, and the handler would write the tick back into the item.
        const QSignalBlocker blocker(box);
        box->setEnabled(item != nullptr);
        box->setChecked(trackTypes.value(box->objectName()).toBool());
    }
    if (_publicBox) {
        const QSignalBlocker blocker(_publicBox);
        _publicBox->setEnabled(item != nullptr);
        _publicBox->setChecked(item && item->isPublic());
    }
    if (_commentView) {
        _commentView->setEnabled(item != nullptr);
        // Emptied in either case, so the comment of the row shown before goes even if this row has
        // none. The flag set above keeps this from reaching the item.
        _commentView->clear();
        if (item && item->attributedComment().length() > 0)
            _commentView->textCursor().insertFragment(item->attributedComment().toTextDocumentFragment());
    }
    _updatingDetails = false;
}

void RouteCourseUploadController::setupViews()
{
    if (_communityPopUpButton) {
        _communityPopUpButton->clear();
        _communityPopUpButton->addItem(localizedStringForKey(QStringLiteral("GPSies")),
                                       QVariant::fromValue<qulonglong>(CommunityGPSies));
        _communityPopUpButton->addItem(localizedStringForKey(QStringLiteral("EveryTrail")),
                                       QVariant::fromValue<qulonglong>(CommunityEveryTrail));
        // The community's number serves as the row here, so the entries have to be added in the
        // order of those numbers. takeValueFromCommunityPopupButton reads the number from the
        // entry's data instead.
        _communityPopUpButton->setCurrentIndex(int(_selectedCommunity));
    }
    setContentView(_loginPane);
    MRRouteItemBrowser::setupViews();
}

void RouteCourseUploadController::setupLocalisation()
{
    MRRouteItemBrowser::setupLocalisation();
    // The upload pane is not the content view until advance installs it, so both panes are handed
    // over by name. The pop-up's entries get their localised text in setupViews.
    for (QWidget *pane : {static_cast<QWidget *>(_loginPane), static_cast<QWidget *>(_uploadPane)})
        if (pane)
            HVApplicationLocalizer::localizeView(pane, NibName, &platform::Bundle::main());
}
