#pragma once

#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class HVDownloadManager3;
class HVWindowControllerDelegate;
class MRImportItem;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QWidget;

// The panel that uploads the document's routes to a route-sharing portal (GPSies or
// EveryTrail). It starts on its login pane; once the portal accepts the account it shows the
// route list, where the user checks routes, classifies them by activity, marks them public and
// comments them, and uploads every checked route as GPX. Afterwards it opens the uploaded
// route's page (or the portal's home page) in the web browser and closes.
//
// Everything runs on the main thread; the portal's answers arrive through the download manager,
// so the window stays responsive while a request is under way and the panel's indicators show.
// Credentials travel only to https addresses. The account name is kept in the user defaults,
// the password in the secret store; neither is ever written to a log.
class RouteCourseUploadController : public MRRouteItemBrowser
{
public:
    enum Community : std::uint64_t {
        CommunityGPSies = 0,
        CommunityEveryTrail = 1,
    };

    static inline const QString NibName = QStringLiteral("RouteCourseUpload");
    static inline const QString ErrorDomain = QStringLiteral("RouteCourseUploadController");
    static constexpr qint64 LoginFailedErrorCode = 1;
    static inline const QString UsageCategory = QStringLiteral("SU");

    // The stored logins: the account names, and the keys under which earlier versions kept the
    // passwords in clear (moved into the secret store when found).
    static inline const QString GPSiesLoginDefaultsKey = QStringLiteral("MRGPSiesLogin");
    static inline const QString GPSiesPasswordDefaultsKey = QStringLiteral("MRGPSiesPassword");
    static inline const QString EveryTrailLoginDefaultsKey = QStringLiteral("MREveryTrailLogin");
    static inline const QString EveryTrailPasswordDefaultsKey = QStringLiteral("MREveryTrailPassword");
    // The secret-store services of the users' passwords (the account is the account name) and
    // of the application's EveryTrail API account (the account is the API user name).
    static inline const QString GPSiesSecretService = QStringLiteral("Moravel GPSies");
    static inline const QString EveryTrailSecretService = QStringLiteral("Moravel EveryTrail");
    static inline const QString EveryTrailAPISecretService = QStringLiteral("Moravel EveryTrail API");

    // The portals' addresses ("https://host[:port]") and the application's API credentials.
    static inline const QString GPSiesWebSiteDefaultsKey = QStringLiteral("MRGPSiesWebSiteURL");
    static inline const QString GPSiesWebAPIDefaultsKey = QStringLiteral("MRGPSiesWebAPIURL");
    static inline const QString GPSiesAPIKeyDefaultsKey = QStringLiteral("MRGPSiesAPIKey");
    static inline const QString EveryTrailWebSiteDefaultsKey = QStringLiteral("MREveryTrailWebSiteURL");
    static inline const QString EveryTrailAPIDefaultsKey = QStringLiteral("MREveryTrailAPIURL");
    static inline const QString EveryTrailAPIUserDefaultsKey = QStringLiteral("MREveryTrailAPIUser");

    using ItemPtr = std::shared_ptr<MRImportItem>;
    using Completion = std::function<void(bool success)>;
    using UploadCompletion = std::function<void(bool success, const platform::Error &error)>;
    using URLOpener = std::function<bool(const QUrl &url)>;

    explicit RouteCourseUploadController(HVWindowControllerDelegate *delegate);
    ~RouteCourseUploadController() override;

    static void registerDefaults();

    // ---- Actions ----

    void open(QObject *sender) override;
    // Logs in with the account of the login pane; on success shows the route list.
    void advance(QObject *sender) override;
    void takeValueFromCommunityPopupButton(QObject *sender);
    void uploadCheckedRoutes(QObject *sender);
    // Opens the selected portal's home page.
    void visitWebsite(QObject *sender);

    // ---- Login ----

    // Asks the portal whether it knows the account; the completion runs on the main thread
    // (at once, with false, when the account name or password is missing).
    void authenticate(Completion completion);
    void storeLoginForSelectedCommunity();
    void updateLoginForSelectedCommunity();
    platform::Error errorForFailedLogin();

    // ---- Rows ----

    // The portal's classifications of the row's switched-on track types; empty when it has none.
    QStringList classificationsForRouteItem(const ItemPtr &item);
    // Whether the row has a classification; otherwise presents why not.
    bool validateRouteItem(const ItemPtr &item);

    // Uploads one row to the selected portal; the completion gets the error of a failure.
    void performUploadRouteItem(const ItemPtr &item, UploadCompletion completion);
    void performUploadRouteItemForGPSies(const ItemPtr &item, UploadCompletion completion);
    void performUploadRouteItemForEveryTrail(const ItemPtr &item, UploadCompletion completion);

    // ---- Multipart form text ----

    // The boundary of the form being built: random, and absent from every value of the form.
    const QString &formBoundary() const { return _formBoundary; }
    // Chooses a new boundary that none of the texts contains.
    void chooseFormBoundaryForValues(const QStringList &values);
    // The request header value announcing a form with the boundary.
    QString formContentType() const;
    void appendNewlinetoFormBody(QString &formBody) const;
    void appendBoundaryToFormBody(QString &formBody) const;
    void appendCloseBoundaryToFormBody(QString &formBody) const;
    void appendStringValueForKey(const QString &value, const QString &key, QString &formBody) const;
    void appendAttachementValueForName(const QByteArray &value, const QString &name, QString &formBody) const;

    // ---- Values ----

    QString username() const;
    void setUsername(const QString &username);
    QString password() const;
    void setPassword(const QString &password);
    std::uint64_t selectedCommunity() const { return _selectedCommunity; }
    // Whether a log-in or an upload run is waiting for the portal.
    bool isBusy() const { return _busy; }

    // The download manager of the portal requests (the main manager unless set).
    std::shared_ptr<HVDownloadManager3> downloadManager() const;
    void setDownloadManager(const std::shared_ptr<HVDownloadManager3> &manager);
    // The function through which pages open in the web browser; nullptr restores the
    // desktop's handler. Answers the one it replaced.
    static URLOpener setURLOpener(URLOpener opener);
    // Opens the address in the web browser when it is an http or https address; answers
    // whether it was handed on.
    static bool openURLInWebBrowser(const QUrl &url);

    // The layout's widgets (built with the window).
    QComboBox *communityPopUpButton() const;
    QLineEdit *usernameField() const;
    QLineEdit *passwordField() const;
    QWidget *loginPane() const;
    QWidget *uploadPane() const;
    QProgressBar *loginProgress() const;
    QProgressBar *progressIndicator() const;
    QPushButton *uploadButton() const;
    // The check box of a track-type key ("jogging"), the public flag and the comment of the
    // selected row.
    QCheckBox *trackTypeCheckBox(const QString &key) const;
    QCheckBox *publicCheckBox() const;
    QTextEdit *commentView() const;

    QString windowNibName() const override { return NibName; }
    // The route list: one checkable row per route item, in list order.
    QListWidget *routeList() const;

    void updateForImportRoutesSelectionIndexesChange(const std::shared_ptr<HVKeyValueObserverChange> &change) override;
    void updateForImportRouteCheckedStateChange(const RouteItemPtr &item) override;

    // The portal's addresses as the user defaults give them.
    static QString webSiteURLStringForCommunity(std::uint64_t community);
    static QString gpsiesWebAPIURLString();
    static QString everyTrailAPIURLString();

protected:
    void loadWindow() override;
    void setupViews() override;
    void setupLocalisation() override;

private:
    using FetchCompletion = std::function<void(const QByteArray &data, const platform::Error &error)>;

    // Builds the widgets of the two panes.
    void buildLoginPane();
    void buildUploadPane();
    void showIndicator(QProgressBar *indicator, bool shown);
    void setBusy(bool busy);
    // Shows the selected row's track types, public flag and comment.
    void updateDetailsForSelectedRouteItem();
    // Fills the route list from the items.
    void refreshRouteList();

    // Sends the request (no retries: a form must not reach the portal twice).
    void sendRequest(const QUrl &url, bool post, const QByteArray &body, FetchCompletion completion);
    // The EveryTrail API address of the path (and query), with the API account as user
    // information.
    QUrl everyTrailAPIURLWithPath(const QString &path) const;
    // Whether the address may carry credentials: an https address.
    static bool isSecureURL(const QUrl &url);
    platform::Error uploadFailedErrorWithSuggestion(const QString &suggestion);
    platform::Error insecureAddressError(const QUrl &url);
    // The row's comment as HTML, or a null text when it has none.
    static QString htmlForAttributedComment(const ItemPtr &item);
    void uploadNextRouteItem(const QList<ItemPtr> &items, qsizetype index);
    void finishUploadRun(const QList<ItemPtr> &items);
    void everyTrailAddGPX(const ItemPtr &item, const QString &tripID, UploadCompletion completion);
    void everyTrailComplete(const ItemPtr &item, const QString &tripID, UploadCompletion completion);
    QString everyTrailQuery(const QString &path, const QString &tripID) const;

    // The secret-store service of the portal's user passwords, null for other portals.
    static QString secretServiceForCommunity(std::uint64_t community);

    mutable std::mutex _valuesMutex;
    QString _username;
    QString _password;
    std::uint64_t _selectedCommunity = CommunityGPSies;
    QString _formBoundary;
    bool _busy = false;
    std::shared_ptr<HVDownloadManager3> _downloadManager;

    QPointer<QComboBox> _communityPopUpButton;
    QPointer<QLineEdit> _usernameField;
    QPointer<QLineEdit> _passwordField;
    QPointer<QPushButton> _loginButton;
    QPointer<QPushButton> _uploadButton;
    QPointer<QWidget> _loginPane;
    QPointer<QWidget> _uploadPane;
    QPointer<QProgressBar> _loginProgress;
    QPointer<QProgressBar> _progressIndicator;
    QList<QCheckBox *> _trackTypeBoxes;
    QPointer<QListWidget> _routeList;
    QPointer<QCheckBox> _publicBox;
    QPointer<QTextEdit> _commentView;
    bool _updatingDetails = false;
};
