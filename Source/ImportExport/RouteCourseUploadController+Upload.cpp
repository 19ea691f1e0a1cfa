/*
 * Sends the portal requests behind the panel's log-in and upload steps and turns each outcome into
 * a success flag and, for uploads, an error. An upload collects its fields, draws a boundary that
 * none of their values contains, builds the form text with it and posts it through sendRequest,
 * which names the same boundary in the header. GPSies takes a route in one request; EveryTrail
 * takes it in three, the second and third started from the answer to the one before. On success
 * the route's web page is stored in the import item, where the controller looks for it at the end
 * of the run.
 */
#include "RouteCourseUploadController.h"

#include "Converter/MRGPXExchange.h"
#include "Workouts/MRImportItem.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "MRRoute.h"
#include "String+Components.h"
#include "String+MRKitAdditions.h"

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextEdit>

#include <algorithm>

// The portal requests of the upload panel: the multipart form text, the log-in and the two
// uploads. Every request is sent through the download manager and answered on the main queue.

namespace RouteCourseUploadFile {

const QString CRLF = QStringLiteral("\r\n");

// EveryTrail's activity numbers of the track-type keys; made once per process, on first use.
const QHash<QString, QString> &everyTrailActivityIDs()
{
    // A key missing here gives a null number, on which classificationsForRouteItem drops its whole
    // result. A new track type in the upload pane therefore needs an entry here as well.
    static const QHash<QString, QString> table{
        {QStringLiteral("trekking"), QStringLiteral("5")},
        {QStringLiteral("racingbike"), QStringLiteral("8")},
        {QStringLiteral("jogging"), QStringLiteral("9")},
        {QStringLiteral("mountainbiking"), QStringLiteral("6")},
        {QStringLiteral("skating"), QStringLiteral("26")},
        {QStringLiteral("miscellaneous"), QStringLiteral("14")},
    };
    return table;
}

bool isPresent(const QString &text)
{
    return !text.isEmpty();
}

// A fixed prefix of 23 characters and 24 random ones from the 62 letters and digits make 47.
// Letters, digits and hyphens need no quoting in the header, where formContentType writes the
// boundary bare.
QString randomBoundary()
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString boundary = QStringLiteral("----MoravelFormBoundary");
    auto *generator = QRandomGenerator::system();
    for (int i = 0; i < 24; ++i)
        boundary += letters.at(int(generator->bounded(letters.size())));
    return boundary;
}

QString escapedHTML(const QString &text)
{
    return text.toHtmlEscaped();
}

// The text of the answer; a null text when there was none.
QString answerText(const QByteArray &data)
{
    return data.isNull() ? QString() : QString::fromUtf8(data);
}

} // namespace RouteCourseUploadFile

using namespace RouteCourseUploadFile;

// ---- Multipart form text ----

void RouteCourseUploadController::chooseFormBoundaryForValues(const QStringList &values)
{
    // A value holding the boundary would end its field early and let the rest of it pass for
    // fields of its own; a boundary is drawn until none does.
    for (;;) {
        const QString boundary = randomBoundary();
        const bool used = std::any_of(values.cbegin(), values.cend(),
                                      [&boundary](const QString &value) { return value.contains(boundary); });
        if (!used) {
            // Shared state: the append methods and formContentType read the boundary from here. It
            // has to be drawn before the first append and stay unchanged until sendRequest has
            // written the header, or header and body would name different boundaries.
            _formBoundary = boundary;
            return;
        }
    }
}

QString RouteCourseUploadController::formContentType() const
{
    return QStringLiteral("multipart/form-data; boundary=") + _formBoundary;
}

void RouteCourseUploadController::appendNewlinetoFormBody(QString &formBody) const
{
    formBody += CRLF;
}

// Writes no line end in front, so the caller must already have ended the value of the part before.
void RouteCourseUploadController::appendBoundaryToFormBody(QString &formBody) const
{
    formBody += QStringLiteral("--") + _formBoundary;
    appendNewlinetoFormBody(formBody);
}

// Begins with the line end that finishes the last value, so it has to follow a value directly.
// After a value that already has its line end, the extra one would count as part of that value.
void RouteCourseUploadController::appendCloseBoundaryToFormBody(QString &formBody) const
{
    appendNewlinetoFormBody(formBody);
    formBody += QStringLiteral("--") + _formBoundary + QStringLiteral("--");
}

// The value comes before the key in the argument list. The part is the boundary line, a header, an
// empty line and the value, which is left without a line end: the caller or
// appendCloseBoundaryToFormBody adds it.
void RouteCourseUploadController::appendStringValueForKey(const QString &value, const QString &key,
                                                          QString &formBody) const
{
    appendBoundaryToFormBody(formBody);
    formBody += QStringLiteral("Content-Disposition: form-data; name=\"%1\"").arg(key);
    appendNewlinetoFormBody(formBody);
    // This second line end makes the empty line between the part's header and its content; without
    // it the value would be read as a header.
    appendNewlinetoFormBody(formBody);
    formBody += value;
}

// Laid out like a text field, with a file name and a content type added. The bytes are decoded
// because the form is kept as text and encoded as UTF-8 when sent, so value has to be UTF-8 to
// arrive unchanged; both callers make it from a QString.
void RouteCourseUploadController::appendAttachementValueForName(const QByteArray &value, const QString &name,
                                                                QString &formBody) const
{
    appendBoundaryToFormBody(formBody);
    formBody += QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"track.gpx\"").arg(name);
    appendNewlinetoFormBody(formBody);
    formBody += QStringLiteral("Content-Type: application/x-octet-stream");
    appendNewlinetoFormBody(formBody);
    appendNewlinetoFormBody(formBody);
    formBody += QString::fromUtf8(value);
}

// ---- Requests ----

bool RouteCourseUploadController::isSecureURL(const QUrl &url)
{
    // An empty address setting leaves just a path such as /upload.do, which has neither scheme nor
    // host and is refused here too.
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

// Sends one request and hands data and error to completion. If no request can be made of the
// address, completion runs before this method returns, so callers have to finish their own
// preparations first.
void RouteCourseUploadController::sendRequest(const QUrl &url, bool post, const QByteArray &body,
                                              FetchCompletion completion)
{
    auto request = HVURLRequest::requestWithURL(url);
    if (!request) {
        completion(QByteArray(), platform::Error::withDescription(ErrorDomain, 2, QStringLiteral("invalid address")));
        return;
    }
    if (post) {
        request->setMethod(HVURLRequestMethodPOST);
        request->setHTTPBody(body, formContentType());
    }
    // Neither kept nor tried again: a form sent twice would upload the route twice.
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    configuration.setCacheDuration(0);
    configuration.setMaximumRetries(0);
    const QPointer<RouteCourseUploadController> self(this);
    // The completion moves into the answer handler, which calls it while the panel exists. The
    // completions of the upload steps rely on this and use self without testing it.
    downloadManager()->downloadURLRequest(
        request, configuration,
        [self, completion = std::move(completion)](const QByteArray &data, const platform::Error &error,
                                                   std::uint64_t *, HVDownloadResultStats) {
            // A panel gone meanwhile has nobody to tell.
            if (self)
                completion(data, error);
        });
}

// Puts the API account, if one is set, into the user part of the address, with its password from
// the secret store. It is separate from username() and password(). The path may bring its own
// query, as it does when made by everyTrailQuery.
QUrl RouteCourseUploadController::everyTrailAPIURLWithPath(const QString &path) const
{
    QUrl url(everyTrailAPIURLString() + path);
    const QString user = platform::UserDefaults::standard().stringForKey(EveryTrailAPIUserDefaultsKey);
    if (!user.isEmpty()) {
        url.setUserName(user);
        const auto secret = platform::SecretStore::shared().readPassword(EveryTrailAPISecretService, user);
        if (secret && !secret->isEmpty())
            url.setPassword(*secret);
    }
    return url;
}

platform::Error RouteCourseUploadController::uploadFailedErrorWithSuggestion(const QString &suggestion)
{
    return errorWithDescription(QStringLiteral("uploadFailed"), suggestion);
}

platform::Error RouteCourseUploadController::insecureAddressError(const QUrl &url)
{
    // Only scheme and host are shown: the address may carry the API account.
    const QString shown = url.scheme() + QStringLiteral("://") + url.host();
    return HVWindowController::userError(ErrorDomain, localizedStringForKey(QStringLiteral("uploadFailed")),
                                         localizedStringForKey(QStringLiteral("insecurePortalAddress")).arg(shown));
}

// ---- Login ----

void RouteCourseUploadController::authenticate(Completion completion)
{
    // A missing name or password, an unknown community or an address that is not https answers
    // false without a request. The caller thus has to be ready for an answer before this method
    // returns.
    const QString user = username();
    const QString secret = password();
    if (!isPresent(user) || !isPresent(secret)) {
        completion(false);
        return;
    }
    const QString query = QStringLiteral("username=%1&password=%2").arg(MRKitAdditions::encodedURLString(user), MRKitAdditions::encodedURLString(secret));
    QUrl url;
    // What counts as a yes differs by portal, so the test is chosen together with the address:
    // GPSies must answer with exactly one fixed text, EveryTrail with a user tag that has content.
    std::function<bool(const QString &)> accepted;
    switch (_selectedCommunity) {
    case CommunityGPSies:
        url = QUrl(webSiteURLStringForCommunity(CommunityGPSies) + QStringLiteral("/validateLogin.do"));
        accepted = [](const QString &answer) { return answer == QLatin1String("<AUTHENTICATED>"); };
        break;
    case CommunityEveryTrail:
        url = everyTrailAPIURLWithPath(QStringLiteral("/api/user/login"));
        accepted = [](const QString &answer) { return isPresent(Components::contentsOfTag(answer, QStringLiteral("user"))); };
        break;
    default:
        completion(false);
        return;
    }
    // Tested before the query is set, so name and password are not yet part of an address that
    // gets refused.
    if (!isSecureURL(url)) {
        HVTrace(QStringLiteral("log-in refused: the portal address is not https"));
        completion(false);
        return;
    }
    url.setQuery(query, QUrl::StrictMode);
    sendRequest(url, false, QByteArray(),
                [completion, accepted](const QByteArray &data, const platform::Error &error) {
                    // A failed transfer counts as a refused login: the caller gets one flag and
                    // cannot tell the two apart.
                    completion(error.isNull() && accepted(answerText(data)));
                });
}

// ---- Rows ----

QStringList RouteCourseUploadController::classificationsForRouteItem(const ItemPtr &item)
{
    // Turns the ticked track types into the portal's values. The map runs in key order, so with
    // trekking and jogging ticked GPSies gets jogging and trekking, EveryTrail 9 and 5. An empty
    // result means that the row cannot be sent, and validateRouteItem relies on that.
    QStringList classifications;
    if (!item)
        return classifications;
    const QVariantMap trackTypes = item->trackTypes();
    for (auto it = trackTypes.cbegin(); it != trackTypes.cend(); ++it) {
        if (!it.value().toBool())
            continue;
        if (_selectedCommunity == CommunityGPSies) {
            classifications.append(it.key());
        } else if (_selectedCommunity == CommunityEveryTrail) {
            const QString mappedActivityID = everyTrailActivityIDs().value(it.key());
            // One type without a number empties the result even if others were mapped before it,
            // so validateRouteItem stops the row instead of letting it go out with some types
            // missing.
            if (!HVEnsureNotNil(mappedActivityID))
                return {};
            classifications.append(mappedActivityID);
        }
    }
    return classifications;
}

bool RouteCourseUploadController::validateRouteItem(const ItemPtr &item)
{
    if (!classificationsForRouteItem(item).isEmpty())
        return true;
    // The message is shown from here, so a caller that gets false just has to stop.
    presentErrorWithDescription(QStringLiteral("validateUploadTrackTypesError"),
                                QStringLiteral("validateUploadTrackTypesSuggestion"));
    return false;
}

// Writes the comment run by run, each escaped and then wrapped in its styles. An empty comment
// gives a null text, which uploadNextRouteItem takes as nothing to store.
QString RouteCourseUploadController::htmlForAttributedComment(const ItemPtr &item)
{
    const platform::AttributedString comment = item->attributedComment();
    if (comment.length() == 0)
        return QString();
    // Only inline markup is written: the portal places the text inside its own page, so
    // document, paragraph, font and span elements are left out.
    QString html;
    comment.enumerateAttributesInRange({0, comment.length()}, [&](const QVariantMap &attributes,
                                                                  platform::AttributedString::Range range, bool *) {
        // Escaping comes first, or the elements added below would be escaped as well. A bold,
        // underlined run R&D gets its ampersand replaced, then a b element around it and a u
        // element around that.
        QString text = escapedHTML(comment.string().mid(range.location, range.length));
        const QFont font = attributes.value(platform::AttributedString::FontAttributeName).value<QFont>();
        // Without the attribute the conversion above yields a default font, whose weight and slant
        // must not be taken for the run's.
        const bool hasFont = attributes.contains(platform::AttributedString::FontAttributeName);
        if (hasFont && font.bold())
            text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
        if (hasFont && font.italic())
            text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
        if (attributes.value(platform::AttributedString::UnderlineStyleAttributeName).toInt() != 0)
            text = QStringLiteral("<u>") + text + QStringLiteral("</u>");
        const QVariant link = attributes.value(platform::AttributedString::LinkAttributeName);
        // A link may be stored as a QUrl or as text. With a scheme other than http or https the
        // run keeps its text and styles but gets no link.
        const QUrl linkURL = link.userType() == QMetaType::QUrl ? link.toUrl() : QUrl(link.toString());
        const QString scheme = linkURL.scheme().toLower();
        if (link.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            text = QStringLiteral("<a href=\"%1\">").arg(escapedHTML(linkURL.toString())) + text + QStringLiteral("</a>");
        html += text;
    });
    return html;
}

void RouteCourseUploadController::performUploadRouteItem(const ItemPtr &item, UploadCompletion completion)
{
    // The refusals in this method pass a null error along with false, which uploadNextRouteItem
    // treats as a failure without a message.
    if (!item || !item->route()) {
        completion(false, platform::Error());
        return;
    }
    if (!hvdebug::checkNil(username(), false, "self.username", "", HV_CHECK_SITE(false))
        || !hvdebug::checkNil(password(), false, "self.password", "", HV_CHECK_SITE(false))) {
        completion(false, platform::Error());
        return;
    }
    switch (_selectedCommunity) {
    case CommunityGPSies:
        performUploadRouteItemForGPSies(item, std::move(completion));
        return;
    case CommunityEveryTrail:
        performUploadRouteItemForEveryTrail(item, std::move(completion));
        return;
    default:
        completion(false, platform::Error());
        return;
    }
}

void RouteCourseUploadController::performUploadRouteItemForGPSies(const ItemPtr &item, UploadCompletion completion)
{
    if (!item || !item->route() || !hvdebug::checkNil(username(), false, "self.username", "", HV_CHECK_SITE(false))
        || !hvdebug::checkNil(password(), false, "self.password", "", HV_CHECK_SITE(false))) {
        completion(false, platform::Error());
        return;
    }
    const QUrl url(gpsiesWebAPIURLString() + QStringLiteral("/upload.do"));
    // Comes before the form is built and sent, since the form holds the user's password and the
    // API key.
    if (!isSecureURL(url)) {
        completion(false, insecureAddressError(url));
        return;
    }
    const std::shared_ptr<MRRoute> route = item->route();
    const QByteArray gpx = MRGPXExchange::sharedInstance().getGPXForRoute(route).toUtf8();
    const QString apiKey = platform::UserDefaults::standard().stringForKey(GPSiesAPIKeyDefaultsKey);
    const QStringList classifications = classificationsForRouteItem(item);
    const QString description = item->htmlDescription();

    // A list of pairs and not a map: trackTypes is added once for each ticked type, so two ticked
    // types give two parts of the same name, and the order of the fields is kept.
    QList<std::pair<QString, QString>> fields{
        {QStringLiteral("device"), QStringLiteral("Moravel")},
        {QStringLiteral("key"), apiKey},
        {QStringLiteral("username"), username()},
        {QStringLiteral("password"), password()},
    };
    for (const QString &classification : classifications)
        fields.append({QStringLiteral("trackTypes"), classification});
    fields.append({QStringLiteral("filename"), route->name()});
    if (isPresent(description))
        fields.append({QStringLiteral("fileDescription"), description});
    fields.append({QStringLiteral("startpointCountry"), QStringLiteral("DE")});
    fields.append({QStringLiteral("endpointCountry"), QStringLiteral("DE")});
    fields.append({QStringLiteral("status"), item->isPublic() ? QStringLiteral("1") : QStringLiteral("3")});

    // The GPX text is content of the form like the fields, so the boundary must not occur in it
    // either.
    QStringList values{QString::fromUtf8(gpx)};
    for (const auto &field : fields)
        values.append(field.second);
    chooseFormBoundaryForValues(values);

    QString formBody;
    for (const auto &[key, value] : fields) {
        appendStringValueForKey(value, key, formBody);
        appendNewlinetoFormBody(formBody);
    }
    appendAttachementValueForName(gpx, QStringLiteral("formFile"), formBody);
    appendNewlinetoFormBody(formBody);
    appendStringValueForKey(QStringLiteral("speichern"), QStringLiteral("uploadButton"), formBody);
    appendNewlinetoFormBody(formBody);
    // Written out here because the button field already has its line end;
    // appendCloseBoundaryToFormBody would put a second one in front.
    formBody += QStringLiteral("--%1--").arg(_formBoundary);
    appendNewlinetoFormBody(formBody);

    const QPointer<RouteCourseUploadController> self(this);
    sendRequest(url, true, formBody.toUtf8(),
                [self, item, completion](const QByteArray &data, const platform::Error &error) {
                    if (!error.isNull()) {
                        completion(false, error);
                        return;
                    }
                    const QString answer = answerText(data);
                    if (answer.startsWith(QLatin1String("OK"))) {
                        // The page address stands in square brackets after OK. For OK[abc] open is
                        // 2 and close is 6, so mid(3, 3) gives abc, which fromUserInput completes
                        // to an http address. Empty brackets give an invalid address and clear the
                        // item's. Without brackets the item keeps what it had, and the upload
                        // still counts as done.
                        const qsizetype open = answer.indexOf(u'[');
                        const qsizetype close = open < 0 ? -1 : answer.indexOf(u']', open + 1);
                        if (open >= 0 && close > open) {
                            const QUrl page = QUrl::fromUserInput(answer.mid(open + 1, close - open - 1).trimmed());
                            item->setUrlString(page.isValid() ? page.toString() : QString());
                        }
                        completion(true, platform::Error());
                        return;
                    }
                    completion(false, self->uploadFailedErrorWithSuggestion(answer));
                });
}

// Adds version, login and trip number to the path as parameters, so the form sent by
// everyTrailAddGPX holds nothing but the GPX part.
QString RouteCourseUploadController::everyTrailQuery(const QString &path, const QString &tripID) const
{
    QString text = path;
    text = MRKitAdditions::stringByAppendingURLParameter(text, QStringLiteral("version"), QStringLiteral("3"));
    text = MRKitAdditions::stringByAppendingURLParameter(text, QStringLiteral("username"), username());
    text = MRKitAdditions::stringByAppendingURLParameter(text, QStringLiteral("password"), password());
    text = MRKitAdditions::stringByAppendingURLParameter(text, QStringLiteral("trip_id"), tripID);
    return text;
}

// First of three steps: the trip is created here, gets its GPX in everyTrailAddGPX and is closed
// in everyTrailComplete. The completion travels along and is called once, by the step that fails
// or by the last one.
void RouteCourseUploadController::performUploadRouteItemForEveryTrail(const ItemPtr &item, UploadCompletion completion)
{
    if (!item || !item->route() || !hvdebug::checkNil(username(), false, "self.username", "", HV_CHECK_SITE(false))
        || !hvdebug::checkNil(password(), false, "self.password", "", HV_CHECK_SITE(false))) {
        completion(false, platform::Error());
        return;
    }
    const QUrl url = everyTrailAPIURLWithPath(QStringLiteral("/api/trip/create"));
    if (!isSecureURL(url)) {
        completion(false, insecureAddressError(url));
        return;
    }
    const std::shared_ptr<MRRoute> route = item->route();
    const QString description = item->htmlDescription();
    QList<std::pair<QString, QString>> fields{
        {QStringLiteral("username"), username()},
        {QStringLiteral("password"), password()},
        {QStringLiteral("title"), route->name()},
        {QStringLiteral("time"), ISO8601::stringForUTCWithFormatISO8601(route->date())},
        {QStringLiteral("visibility_id"), item->isPublic() ? QStringLiteral("1") : QStringLiteral("0")},
    };
    if (isPresent(description))
        fields.append({QStringLiteral("description"), description});
    for (const QString &classification : classificationsForRouteItem(item))
        fields.append({QStringLiteral("activity_id"), classification});

    QStringList values;
    for (const auto &field : fields)
        values.append(field.second);
    chooseFormBoundaryForValues(values);
    QString formBody;
    for (const auto &[key, value] : fields) {
        appendStringValueForKey(value, key, formBody);
        appendNewlinetoFormBody(formBody);
    }
    // The last value gets no line end, since appendCloseBoundaryToFormBody starts with one. It was
    // not among the tested values, but a single character cannot contain a boundary.
    appendStringValueForKey(QStringLiteral("3"), QStringLiteral("version"), formBody);
    appendCloseBoundaryToFormBody(formBody);

    const QPointer<RouteCourseUploadController> self(this);
    sendRequest(url, true, formBody.toUtf8(),
                [self, item, completion](const QByteArray &data, const platform::Error &error) {
                    const QString answer = answerText(data);
                    const QString tripID = Components::contentsOfTag(answer, QStringLiteral("tripID"));
                    // An answer without a trip number is a failure even when the transfer went
                    // well, since the next two steps need the number.
                    if (!error.isNull() || !isPresent(tripID)) {
                        completion(false, self->uploadFailedErrorWithSuggestion(answer));
                        return;
                    }
                    self->everyTrailAddGPX(item, tripID, completion);
                });
}

void RouteCourseUploadController::everyTrailAddGPX(const ItemPtr &item, const QString &tripID,
                                                   UploadCompletion completion)
{
    // Expects an item with a route, which performUploadRouteItemForEveryTrail tested before its
    // request. That request has been answered by now, so a new boundary can be drawn for this
    // body.
    const QByteArray gpx = MRGPXExchange::sharedInstance().getGPXForRoute(item->route()).toUtf8();
    chooseFormBoundaryForValues({QString::fromUtf8(gpx)});
    QString formBody;
    appendAttachementValueForName(gpx, QStringLiteral("gpx"), formBody);
    appendCloseBoundaryToFormBody(formBody);

    const QUrl url = everyTrailAPIURLWithPath(everyTrailQuery(QStringLiteral("/api/trip/addgpx"), tripID));

    const QPointer<RouteCourseUploadController> self(this);
    sendRequest(url, true, formBody.toUtf8(),
                [self, item, tripID, completion](const QByteArray &data, const platform::Error &error) {
                    const QString answer = answerText(data);
                    // The portal has to name the same trip again, and its answer must not contain
                    // the word error. For trip 42, an answer naming trip 43, or naming 42 along
                    // with an error text, ends the upload.
                    if (!error.isNull() || Components::contentsOfTag(answer, QStringLiteral("tripID")) != tripID
                        || answer.contains(QLatin1String("error"))) {
                        completion(false, self->uploadFailedErrorWithSuggestion(answer));
                        return;
                    }
                    self->everyTrailComplete(item, tripID, completion);
                });
}

void RouteCourseUploadController::everyTrailComplete(const ItemPtr &item, const QString &tripID,
                                                     UploadCompletion completion)
{
    const QUrl url = everyTrailAPIURLWithPath(everyTrailQuery(QStringLiteral("/api/trip/complete"), tripID));

    const QPointer<RouteCourseUploadController> self(this);
    sendRequest(url, false, QByteArray(),
                [self, item, tripID, completion](const QByteArray &data, const platform::Error &error) {
                    const QString answer = answerText(data);
                    if (!error.isNull() || Components::contentsOfTag(answer, QStringLiteral("tripID")) != tripID
                        || answer.contains(QLatin1String("error"))) {
                        completion(false, self->uploadFailedErrorWithSuggestion(answer));
                        return;
                    }
                    // Built from the web site's address and not the API's, so neither the API
                    // account nor the login gets into the stored page. Trip 42 gives an address
                    // ending in view_trip.php?trip_id=42.
                    QUrl page(webSiteURLStringForCommunity(CommunityEveryTrail) + QStringLiteral("/view_trip.php"));
                    page.setQuery(QStringLiteral("trip_id=") + MRKitAdditions::encodedURLString(tripID), QUrl::StrictMode);
                    item->setUrlString(page.toString());
                    completion(true, platform::Error());
                });
}
