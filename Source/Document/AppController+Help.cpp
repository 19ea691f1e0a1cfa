/*
 * Opens help pages, web pages and mail drafts for menu commands and help buttons. Each command
 * builds a URL and passes it to openURL, which drops links that are not valid. Help addresses come
 * in two forms: a query to the help dispatcher that names a target, or the path of a page in the
 * localised help book; help buttons reach one or the other through two tables keyed by tag. Texts
 * put into the URL templates are escaped first, and the finished strings are parsed strictly, so a
 * malformed one ends as an invalid URL. The last part collects menu items that share one action
 * and answers file errors.
 */
#include "AppController.h"

#include "Application+HVKitCore.h"
#include "GeoServiceSettings.h"
#include "HVApplication.h"
#include "HVApplicationLocalizer.h"
#include "HVStringLocalizer.h"
#include "HVUsageStatistic.h"
#include "MenuItemElement.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QLocale>
#include <QMenu>

namespace AppControllerHelp {

// Usage categories: tutorials, questions and forum; the online help and its pages.
const QString TutorialsUsage = QStringLiteral("HT");
const QString OnlineHelpUsage = QStringLiteral("OH");

// The language code of the current locale ("de" for de_CH).
QString currentLanguageCode()
{
    // A name without an underscore, such as "C", comes back whole.
    return QLocale().name().section(QLatin1Char('_'), 0, 0);
}

// Lets the web site setting be written with or without closing slashes and still give the same
// help book address. The loop removes several, and it ends on an empty text as well, since that
// has no slash at its end.
QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

// The text for a query value: percent-escaped as UTF-8, so that it cannot add or end a field.
QString queryEscaped(const QString &text)
{
    // For example, "a&b=c" becomes "a%26b%3Dc". The escaped text is plain ASCII, so reading it as
    // Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace AppControllerHelp

using namespace AppControllerHelp;

QString AppController::setting(const QString &key)
{
    return GeoServiceSettings::stringForKey(key);
}

void AppController::openURL(const QUrl &url)
{
    // The URL builders below do not check their results but rely on this test. The user sees no
    // message; the failure goes to the system log.
    if (!url.isValid() || url.isEmpty()) {
        platform::systemLog(QStringLiteral("not a link: %1").arg(url.toString()));
        return;
    }
    HVKitCore::env_openURL(url, {}, {});
}

// ---- Links ----

void AppController::showWebSiteWithURL(const QString &address)
{
    openURL(QUrl(address));
}

QUrl AppController::dispatcherURLForHelpTarget(const QString &target) const
{
    QString query = HelpDispatcherQuery;
    query.replace(QStringLiteral("__TARGET__"), queryEscaped(target));
    query.replace(QStringLiteral("__LANG__"), queryEscaped(currentLanguageCode()));
    QUrl url(setting(HVApplication::HelpDispatcherURLKey));
    // setQuery replaces a query that the configured address may already carry. The values are
    // escaped by now, and strict parsing takes them as they are instead of repairing stray
    // characters.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QUrl AppController::helpBookURLForPage(const QString &page)
{
    // Each localisation names the folder of its help book.
    QString path = HelpBookPath;
    // A slash in the folder or page name is escaped too, so each name stays a single path segment.
    path.replace(QStringLiteral("__LANG__"), queryEscaped(HVStringLocalizer::localize(QStringLiteral("helpBook"), this)));
    path.replace(QStringLiteral("__PAGE__"), queryEscaped(page));
    // The string is already percent-encoded, so it is parsed with fromEncoded.
    return QUrl::fromEncoded(
        (withoutTrailingSlash(setting(WebSiteURLKey)) + path + QLatin1Char('?') + HelpBookQuery).toUtf8(),
        QUrl::StrictMode);
}

// Opens its page without counting the use, as showWebSite and showNews do; tutorials, FAQ, forum
// and online help add to a usage category before they open.
void AppController::showShortcuts(QObject *)
{
    openURL(dispatcherURLForHelpTarget(QStringLiteral("keyboardShortcuts")));
}

void AppController::showTutorials(QObject *)
{
    HVUsageStatistic::addSharedCountForCategory(TutorialsUsage);
    openURL(dispatcherURLForHelpTarget(QStringLiteral("tutorial")));
}

void AppController::showFAQ(QObject *)
{
    HVUsageStatistic::addSharedCountForCategory(TutorialsUsage);
    openURL(dispatcherURLForHelpTarget(QStringLiteral("faq")));
}

void AppController::showForum(QObject *)
{
    HVUsageStatistic::addSharedCountForCategory(TutorialsUsage);
    openURL(dispatcherURLForHelpTarget(QStringLiteral("supportForum")));
}

void AppController::showWebSite(QObject *)
{
    openURL(dispatcherURLForHelpTarget(QStringLiteral("homeMRV")));
}

void AppController::showNews(QObject *)
{
    openURL(dispatcherURLForHelpTarget(QStringLiteral("news")));
}

void AppController::showOnlineHelp(QObject *)
{
    HVUsageStatistic::addSharedCountForCategory(OnlineHelpUsage);
    openURL(dispatcherURLForHelpTarget(QStringLiteral("index")));
}

// The anchor serves as dispatcher target, just like the fixed words above. It counts as online
// help, whereas showFAQ counts with the tutorials.
void AppController::showHelpForFAQAnchor(const QString &anchor)
{
    HVUsageStatistic::addSharedCountForCategory(OnlineHelpUsage);
    openURL(dispatcherURLForHelpTarget(anchor));
}

// Goes straight to the help book, not through the dispatcher, so the argument has to be the name
// of a help book page.
void AppController::showHelpForHelpAnchor(const QString &page)
{
    HVUsageStatistic::addSharedCountForCategory(OnlineHelpUsage);
    openURL(helpBookURLForPage(page));
}

// Maps a help button's tag, written as a decimal number, to a help book page. Several tags may
// share a page: 1000, 1001 and 1004 all lead to "maps". The table is built on the first call and
// the same one is returned each time, which showHelpForHelpButton needs, since it compares
// iterators taken from separate calls.
const QHash<QString, QString> &AppController::helpPageForTag()
{
    static const QHash<QString, QString> pages{
        {QStringLiteral("0"), QStringLiteral("index")},        {QStringLiteral("1000"), QStringLiteral("maps")},
        {QStringLiteral("1001"), QStringLiteral("maps")},      {QStringLiteral("1002"), QStringLiteral("layers")},
        {QStringLiteral("1003"), QStringLiteral("align")},     {QStringLiteral("1004"), QStringLiteral("maps")},
        {QStringLiteral("1100"), QStringLiteral("diary")},     {QStringLiteral("1200"), QStringLiteral("routes")},
        {QStringLiteral("1300"), QStringLiteral("goals")},     {QStringLiteral("1400"), QStringLiteral("gps")},
        {QStringLiteral("1401"), QStringLiteral("index")},     {QStringLiteral("1500"), QStringLiteral("fitness")},
        {QStringLiteral("1600"), QStringLiteral("editTracks")}, {QStringLiteral("5000"), QStringLiteral("weblog")},
        {QStringLiteral("6000"), QStringLiteral("preferences")},
    };
    return pages;
}

// Holds the tags that lead to an FAQ entry instead of a help book page. It is asked second, so a
// tag present in both tables would open the page.
const QHash<QString, QString> &AppController::faqAnchorForTag()
{
    static const QHash<QString, QString> anchors{
        {QStringLiteral("9100"), QStringLiteral("supportedDevices")},
    };
    return anchors;
}

void AppController::showHelpForHelpButton(QObject *sender)
{
    if (!sender)
        return;
    const QVariant tag = sender->property("tag");
    if (!tag.isValid())
        return;
    // The tag is turned into a number and back to match the keys, whatever type the property has.
    // Tag 1600 opens the page "editTracks", 9100 the FAQ anchor "supportedDevices", and a number
    // in neither table does nothing. A tag that cannot be read as a number becomes 0 and opens
    // "index".
    const QString key = QString::number(tag.toLongLong());
    if (const auto page = helpPageForTag().constFind(key); page != helpPageForTag().cend())
        showHelpForHelpAnchor(*page);
    else if (const auto anchor = faqAnchorForTag().constFind(key); anchor != faqAnchorForTag().cend())
        showHelpForFAQAnchor(*anchor);
}

// ---- Mail ----

QUrl AppController::sendToFriendURL()
{
    // Both texts are filled in by one arg call, so a "%2" inside the localised text would not be
    // taken for a placeholder.
    const QString body = QStringLiteral("%1\n\n    %2").arg(HVStringLocalizer::localize(QStringLiteral("sendToFriendURLBody"), this),
                                                          setting(WebSiteURLKey));
    QString query = QStringLiteral("Subject=Moravel&Body=__BODY__");
    // Escaping carries the line breaks and blanks of the body through the query, as %0A and %20.
    query.replace(QStringLiteral("__BODY__"), queryEscaped(body));
    // The "@" is exempt from escaping, so the recipient keeps its usual form in the mailto link.
    return QUrl::fromEncoded(
        (QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(RecommendationMailRecipient, "@"))
         + QLatin1Char('?') + query)
            .toUtf8(),
        QUrl::StrictMode);
}

QUrl AppController::sendFeedbackURL()
{
    const QString version =
        platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::ShortVersionKey).toString();
    // If the bundle has no version entry, the subject still ends in an empty pair of brackets.
    const QString subject =
        QStringLiteral("%1 (%2)").arg(HVStringLocalizer::localize(QStringLiteral("mailtoURLSubject"), this), version);
    QString query = QStringLiteral("Subject=__SUBJECT__");
    query.replace(QStringLiteral("__SUBJECT__"), queryEscaped(subject));
    const QString address = setting(FeedbackMailAddressKey);
    return QUrl::fromEncoded(
        (QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@")) + QLatin1Char('?') + query)
            .toUtf8(),
        QUrl::StrictMode);
}

void AppController::sendToFriend(QObject *)
{
    openURL(sendToFriendURL());
}

void AppController::sendFeedback(QObject *)
{
    openURL(sendFeedbackURL());
}

QUrl AppController::updaterFeedURL() const
{
    return QUrl(setting(UpdaterFeedURLKey));
}

void AppController::showVersionHistory(QObject *)
{
    // Version history and release notes both open the updater feed's address, so changing that
    // setting moves both commands.
    openURL(updaterFeedURL());
}

void AppController::showReleaseNotes(QObject *)
{
    openURL(updaterFeedURL());
}

// ---- Menu wiring and texts ----

void AppController::recursiveCollectMenuItemActions(QMenu *menu)
{
    // Without the dictionary there is nowhere to collect, so it must exist before the first call;
    // the items are added to what it already holds.
    if (!menu || !_menuItemActions)
        return;
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (platform::ResponderChain::itemAction(item) == HandleMenuItemAction) {
            // The title as it stands names the action: no "_" is cut, no letter lowered.
            auto element = std::make_shared<MenuItemElement>();
            element->setMenuItem(item);
            // An item titled "Show Map" gets the action "Show Map:", so the name follows the
            // title's language and wording.
            element->setAction(item->text() + QLatin1Char(':'));
            // The current count is the key, so an empty dictionary fills from 0 upwards in menu
            // order. Removing entries between calls could make a new key hit an existing one.
            _menuItemActions->setObject(element, _menuItemActions->count());
        }
        // Submenus are searched whether or not their own item matched, and their entries come
        // before the items that follow in this menu.
        if (QMenu *submenu = item->menu())
            recursiveCollectMenuItemActions(submenu);
    }
}

bool AppController::fileManagerShouldProceedAfterError(const QVariantMap &errorInfo)
{
    // False answers that the file operation should not go on, so it is given for every error.
    // Without an "Error" entry the logged text is just empty after the colon.
    platform::systemLog(QStringLiteral("error: %1").arg(errorInfo.value(QStringLiteral("Error")).toString()));
    return false;
}
