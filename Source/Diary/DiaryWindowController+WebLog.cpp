// The diary's web log: the public, commented entries of the active diary written as a small
// static site (page, feed, style sheet, per entry a picture in two sizes and the route as GPX
// and KML) into a private folder, for publishing or for the preview.

#include "DiaryWindowController.h"
#include "WebLogMarkup.h"

#include "ASActivity.h"
#include "ASAthlete.h"
#include "ASTemporaryHistoryPeriod.h"
#include "ActivityStoreController.h"
#include "Converter/MRGPXExchange.h"
#include "Date+ISO8601.h"
#include "Date+MRKitAdditions.h"
#include "DurationFormatter.h"
#include "GeoServiceSettings.h"
#include "GeoUtils.h"
#include "HVStringLocalizer.h"
#include "HVTraceLog.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "MRRoute.h"
#include "SpeedFormatter.h"
#include "SportActivityTools.h"
#include "String+Components.h"
#include "String+MRKitAdditions.h"
#include "UXDispatchingAlertView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cmath>

namespace DiaryWindowControllerWebLogFile {

using WebLogMarkup::escaped;
using WebLogMarkup::Placeholder;

// The template text between these two tags is the pattern for one entry. replaceTemplate repeats
// it per entry and drops the tags themselves from the result.
const QString IteratorOpenTag = QStringLiteral("<weblog-entry-iterator>");
const QString IteratorCloseTag = QStringLiteral("</weblog-entry-iterator>");
// The longer side of an entry's small picture, in points.
constexpr double ReducedPictureLength = 150;


// Reads a text resource of the bundle as UTF-8. A resource that is not found or cannot be opened
// gives an empty string, so callers cannot tell it from an empty file.
QString resourceText(const QString &name, const QString &type)
{
    const QString path = platform::Bundle::named(QStringLiteral("Moravel")).pathForResource(name, type);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString defaultTableText(const QString &key)
{
    // Reads the bundle's Localizable table directly, whereas localizedStringForKey is the
    // controller's own lookup. The rows of an entry's description use this one.
    return HVStringLocalizer::localize(key, QStringLiteral("Localizable"), &platform::Bundle::named(QStringLiteral("Moravel")));
}

double numberOf(const QVariant &value)
{
    // Activity attributes may be unset. They count as 0 here, which the callers below treat as "no
    // value" when they decide about a row or a dash.
    return platform::isNilOrNull(value) ? 0.0 : value.toDouble();
}

QString valueRow(const QString &label, const QString &value)
{
    // Both texts are escaped here, so callers pass plain text; markup passed as a value would show
    // up as text. Filling both places with one arg call also keeps a "%1" inside the label from
    // being replaced by the value.
    return QStringLiteral("<tr><td>%1:</td><td>%2</td></tr>").arg(escaped(label), escaped(value));
}

QString headerRow(const QString &title)
{
    return QStringLiteral("<tr><th colspan=\"2\">%1</th></tr>").arg(escaped(title));
}

QString roundedOrDash(double value, bool dashWhenNotPositive)
{
    // Two notions of a missing value. With the flag set, zero and anything negative become a dash;
    // without it only values next to zero do, so -3 gives "-" in the first case and "-3" in the
    // second. Other values are rounded to whole numbers: 142.6 gives "143".
    const bool missing = dashWhenNotPositive ? !(value > 0) : std::fabs(value) < 0.00001;
    return missing ? QStringLiteral("-") : QString::asprintf("%.0f", value);
}

// Whether the point is still the missing point of the midpoint search.
bool isMissingPoint(const GeoPoint &point)
{
    // Compares all four coordinates exactly, which works because a missing point is a plain copy
    // of HVZeroGeoPoint and not the result of a calculation.
    return point.x == HVZeroGeoPoint.x && point.y == HVZeroGeoPoint.y && point.lon == HVZeroGeoPoint.lon
           && point.lat == HVZeroGeoPoint.lat;
}

bool isGeographic(const GeoPoint &point)
{
    // Checks both that the numbers exist and that they lie in the range of longitudes and
    // latitudes, as the bounds can also carry planar x and y values alone.
    return !std::isnan(point.lon) && !std::isnan(point.lat) && point.lon >= -180 && point.lon <= 180 && point.lat >= -90
           && point.lat <= 90;
}

// The midpoint of the first routed entry whose bounds say something: the place the page's
// geographic header names.
GeoPoint midpointOfEntries(const QList<std::shared_ptr<ASActivity>> &entries)
{
    GeoPoint midpoint = HVZeroGeoPoint;
    for (const auto &entry : entries) {
        // The check stands at the top of the loop, so the first entry that yields a point ends the
        // search when the next one comes up.
        if (!isMissingPoint(midpoint))
            break;
        const auto route = entry->route();
        if (!route)
            continue;
        const GeoRect bounds = route->geoBounds();
        // A route whose two corners are both missing has no extent to take a middle from, and the
        // search goes on with the next entry.
        if (isMissingPoint(bounds.botLeft) && isMissingPoint(bounds.topRight))
            continue;
        const bool flat = bounds.topRight.x == 0 || bounds.topRight.y == 0;
        midpoint.x = bounds.botLeft.x + (flat ? 0 : std::fabs(bounds.topRight.x - bounds.botLeft.x) / 2);
        midpoint.y = bounds.botLeft.y + (flat ? 0 : std::fabs(bounds.topRight.y - bounds.botLeft.y) / 2);
        if (isGeographic(bounds.botLeft) && isGeographic(bounds.topRight)) {
            // Bottom left plus half the extent: longitudes 8 and 9 give 8.5, and -10 and -8 give
            // -9. Longitude and latitude are set only if both corners are geographic.
            midpoint.lon = bounds.botLeft.lon + std::fabs(bounds.topRight.lon - bounds.botLeft.lon) / 2;
            midpoint.lat = bounds.botLeft.lat + std::fabs(bounds.topRight.lat - bounds.botLeft.lat) / 2;
        }
    }
    return midpoint;
}

// Writes the text atomically: the file holds its old content or the whole new one.
bool writeText(const QString &path, const QString &text, QString *reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // The commit puts the new file in place of the old one. If fewer bytes were written than
    // expected it is not reached, and QSaveFile drops its temporary file, leaving the old content
    // untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

bool writePNG(const QString &path, const QImage &image, QString *reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    // The image is encoded straight into the pending file. An encoding failure need not leave an
    // error on the file, so the reason is given in words here, and the half-written data is
    // discarded.
    if (!image.save(&file, "PNG")) {
        *reason = QStringLiteral("the picture could not be encoded as PNG");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

// The address of a folder as the entries' links use it: with a closing "/".
QString folderText(const QUrl &folderURL)
{
    // Callers append a file name directly to this text, so without the closing slash the name
    // would run into the last folder name.
    QString text = folderURL.toString(QUrl::FullyEncoded);
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

} // namespace DiaryWindowControllerWebLogFile

using namespace DiaryWindowControllerWebLogFile;

QString DiaryWindowController::encodedBlogEntryIdentifier(const std::shared_ptr<ASActivity> &entry)
{
    // An entry without a store identity has no key to derive a name from and gives an empty
    // identifier.
    if (!entry || !entry->objectID())
        return {};
    // The store's key of the entry ("p12"): the same on every export of the entry.
    const QString key = entry->objectID()->URIRepresentation().path().section(QLatin1Char('/'), -1);
    // This identifier names the entry's files in exportBlogEntriesForRemoteURL and appears in the
    // links and in the feed's guid. All of them have to come from this method, or the links no
    // longer match the files.
    return MRKitAdditions::stringAsBase24ForHash(key);
}

QSize DiaryWindowController::reducedWeblogPictureSize(const QSize &picture, double backingScaleFactor)
{
    // Rejects an empty picture before its sides are used as divisors, and a scale that is zero,
    // negative or not a number.
    if (picture.isEmpty() || !(backingScaleFactor > 0))
        return {};
    // The longer side gets this length and the other follows in proportion. At scale 1 a picture
    // of 300 x 200 becomes 150 x 100, at scale 2 it becomes 75 x 50. A square takes the second
    // branch and gets equal sides. A very flat picture such as 1000 x 1 rounds to a height of 0,
    // which makes the size empty.
    const double length = ReducedPictureLength / backingScaleFactor;
    const double width = picture.width();
    const double height = picture.height();
    if (width > height)
        return QSize(int(std::lround(length)), int(std::lround(height / width * length)));
    return QSize(int(std::lround(width / height * length)), int(std::lround(length)));
}

QString DiaryWindowController::weblogExportFolder() const
{
    // Only reports the folder and does not create one; the result is empty until
    // weblogFolderForExport has succeeded.
    return _weblogFolder && _weblogFolder->isValid() ? _weblogFolder->path() : QString();
}

// With fresh set the caller gets a new folder in any case. Otherwise the present one is used
// again, unless it is invalid or has vanished from the disk in the meantime.
QString DiaryWindowController::weblogFolderForExport(bool fresh, platform::Error *error)
{
    // A folder of this user alone (0700), made for the export: nothing another user placed in
    // a shared folder, and nothing left from an earlier publication, can be published.
    if (fresh || !_weblogFolder || !_weblogFolder->isValid() || !QFileInfo(_weblogFolder->path()).isDir()) {
        // QTemporaryDir fills the six X with random characters. Replacing the pointer destroys the
        // previous object, which by default also deletes its folder, so paths obtained earlier
        // must not be used after this.
        _weblogFolder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(WeblogFolderName + QStringLiteral("-XXXXXX")));
        if (!_weblogFolder->isValid()) {
            // The reason has to be copied before the reset, because it belongs to the object being
            // destroyed. The reset keeps an invalid folder from staying in the member.
            const QString reason = _weblogFolder->errorString();
            _weblogFolder.reset();
            if (error)
                *error = errorForKey(QStringLiteral("cannotWriteWeblog"), QDir::tempPath() + QStringLiteral(": ") + reason, {});
            return {};
        }
    }
    return _weblogFolder->path();
}

// Writes the pieces first and the page that refers to them last, and stops at the first failure.
// Files written up to then stay in the folder. The remote address is not contacted here; it only
// goes into the links of the feed and the page.
bool DiaryWindowController::exportBlogEntriesForRemoteURL(const QUrl &remoteURL, platform::Error *error)
{
    HVTrace(QStringLiteral("export web log for %1").arg(remoteURL.toString()));
    // No list at all is treated like an empty one.
    const QList<std::shared_ptr<ASActivity>> entries = weblogEntries().value_or(QList<std::shared_ptr<ASActivity>>());
    QList<std::shared_ptr<ASActivity>> exported;
    for (const auto &entry : entries)
        if (!entry->comment().isEmpty())
            exported.append(entry);
    // The user has already been told by the warning, so the method returns false and leaves the
    // caller's error unchanged, unlike the failures further down.
    if (exported.isEmpty()) {
        showNoBlogEntriesWarning();
        return false;
    }

    // Asks for the existing folder if there is one. Whoever needs a clean start must have
    // requested a fresh folder before calling this method.
    const QString folderPath = weblogFolderForExport(false, error);
    if (folderPath.isEmpty())
        return false;
    const QDir folder(folderPath);
    // A broken site must not go out as a success: the first file that cannot be written ends
    // the export, naming the file.
    const auto failed = [&](const QString &name, const QString &reason) {
        if (error)
            *error = errorForKey(QStringLiteral("cannotWriteWeblog"), QStringLiteral("%1: %2").arg(name, reason), {});
        HVTrace(QStringLiteral("web log file %1 not written: %2").arg(name, reason));
        return false;
    };

    QString reason;
    const QString stylePath = folder.filePath(WeblogStyleSheetName);
    // The style sheet is a fixed resource, so it is written only if the folder does not have it
    // yet; the entries' files, the feed and the page are written on each export.
    if (!QFileInfo::exists(stylePath) && !writeText(stylePath, resourceText(QStringLiteral("blog-styles"), QStringLiteral("css")), &reason))
        return failed(WeblogStyleSheetName, reason);

    // A ratio that is not positive would give an empty size for each reduced picture, so 1 stands
    // in for it.
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    for (const auto &entry : exported) {
        const QString identifier = encodedBlogEntryIdentifier(entry);
        const QImage picture = entry->image();
        if (!picture.isNull()) {
            // The "-zoom" file holds the picture in full size, and the file without the suffix
            // holds the small one. replaceTemplate builds its image links from the same two names.
            const QString zoomName = identifier + QStringLiteral("-zoom.png");
            if (!writePNG(folder.filePath(zoomName), picture, &reason))
                return failed(zoomName, reason);
            const QSize size = reducedWeblogPictureSize(picture.size(), scale);
            if (!size.isEmpty()) {
                const QString name = identifier + QStringLiteral(".png");
                // The size has already been worked out in proportion, so the aspect ratio is
                // ignored here to get exactly that many pixels.
                if (!writePNG(folder.filePath(name), picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), &reason))
                    return failed(name, reason);
            }
        }
        if (const auto route = entry->mergedRoute()) {
            // Written afresh every time: a route changed since the last export must not be
            // published in its old form.
            const QString gpxName = identifier + QStringLiteral(".gpx");
            if (!writeText(folder.filePath(gpxName), MRGPXExchange::sharedInstance().getGPXForRoute(route), &reason))
                return failed(gpxName, reason);
            const QString kmlName = identifier + QStringLiteral(".kml");
            if (!writeText(folder.filePath(kmlName), MRGPXExchange::sharedInstance().getKMLForRoute(route), &reason))
                return failed(kmlName, reason);
        }
    }

    // The same entries go into both documents; the markup argument decides about the extra
    // escaping and the statistics.
    const QString feed = replaceTemplate(resourceText(QStringLiteral("blog-template"), QStringLiteral("xml")), exported,
                                         remoteURL, WeblogMarkup::Feed);
    if (!writeText(folder.filePath(WeblogFeedName), feed, &reason))
        return failed(WeblogFeedName, reason);
    const QString page = replaceTemplate(resourceText(QStringLiteral("blog-template"), QStringLiteral("html")), exported,
                                         remoteURL, WeblogMarkup::Page);
    if (!writeText(folder.filePath(WeblogPageName), page, &reason))
        return failed(WeblogPageName, reason);
    return true;
}

// Fills one template for all entries. Placeholders that hold for the whole document are collected
// first, then the entry pattern is cut out and filled per entry, and at the end the text before
// and after it is filled. Without entries the result is empty.
QString DiaryWindowController::replaceTemplate(const QString &text, const QList<std::shared_ptr<ASActivity>> &entries,
                                               const QUrl &remoteURL, WeblogMarkup markup)
{
    if (entries.isEmpty())
        return {};
    const bool feed = markup == WeblogMarkup::Feed;
    // HTML put into the feed is the text of an XML element: escaped once more.
    const auto html = [feed](const QString &value) { return feed ? escaped(value) : value; };

    QString title = WebLogMarkup::settingText(WeblogTitleKey);
    QString subtitle = WebLogMarkup::settingText(WeblogSubtitleKey);
    // The default pair is used only if both settings are empty. A title without a subtitle is a
    // valid choice and keeps the subtitle blank.
    if (title.isEmpty() && subtitle.isEmpty()) {
        title = QStringLiteral("Moravel Weblog");
        subtitle = QStringLiteral("Mac OS X route planning and training software for Garmin GPS or Nike+ SportBand");
    }
    const QString description = WebLogMarkup::settingText(WeblogDescriptionKey);
    const QString customStyle = WebLogMarkup::settingText(WeblogCustomStyleLocationKey);
    // A custom style location is used only if WebLogMarkup accepts it; otherwise the page links to
    // the style sheet that the export puts into the folder.
    const QString style = WebLogMarkup::isAcceptableStyleLocation(customStyle) ? customStyle.trimmed() : WeblogStyleSheetName;
    const QString url = remoteURL.toString(QUrl::FullyEncoded);
    QString feedURL = url;
    // The feed is expected next to the page under the same name, so blog.html becomes blog.xml. An
    // address without ".html" is left as it is and then serves for both.
    feedURL.replace(QLatin1String(".html"), QLatin1String(".xml"));

    QList<Placeholder> document = {
        {QStringLiteral("@weblog-title@"), escaped(title)},
        {QStringLiteral("@weblog-subtitle@"), escaped(subtitle)},
        {QStringLiteral("@weblog-meta-description@"), escaped(QString(description).replace(QLatin1Char('"'), QLatin1Char('_')))},
        {QStringLiteral("@weblog-description@"), escaped(description)},
        {QStringLiteral("@weblog-lastPublishDate@"), escaped(ISO8601::stringForUTCWithFormatISO8601(platform::Date::now()))},
        {QStringLiteral("%aboutThisWebLog%"), escaped(localizedStringForKey(QStringLiteral("aboutThisWebLog")))},
        {QStringLiteral("%weblogCreatedWith%"), escaped(localizedStringForKey(QStringLiteral("weblogCreatedWith")))},
        {QStringLiteral("%pathto(styles.css)%"), escaped(style)},
        {QStringLiteral("%languageISOCode%"), escaped(localizedStringForKey(QStringLiteral("languageISOCode")))},
        {QStringLiteral("@weblog-url@"), escaped(url)},
        {QStringLiteral("@weblog-feed-url@"), escaped(feedURL)},
        {IteratorOpenTag, QString()},
        {IteratorCloseTag, QString()},
    };
    // The statistics are made only for the page. Their values already contain finished HTML or
    // escaped text, so they are added without further escaping.
    if (!feed)
        for (const auto &[name, value] : weblogStatisticsPlaceholders())
            document.append({name, value});

    // The template is taken apart first and every part filled once, so no inserted text is
    // looked at again: a comment that contains a placeholder keeps it as text.
    const qsizetype open = text.indexOf(IteratorOpenTag);
    // The closing tag is searched only after the opening one, so an earlier stray closing tag does
    // not count. If either is missing, the whole text is filled as a plain document, and a tag
    // that is there is replaced by nothing.
    const qsizetype close = open < 0 ? -1 : text.indexOf(IteratorCloseTag, open + IteratorOpenTag.size());
    if (open < 0 || close < 0) {
        HVTrace(QStringLiteral("web log template without entry block"));
        return WebLogMarkup::filled(text, document);
    }
    const QString inner = text.mid(open + IteratorOpenTag.size(), close - open - IteratorOpenTag.size());
    const QString block = inner.trimmed();
    // Splits off the white space around the pattern so that it appears once and not per entry. If
    // the inner text is two spaces, a word and a line break, the two spaces go before the first
    // entry, the line break after the last, and only the word is repeated.
    const qsizetype blockStart = inner.indexOf(block);
    const QString leading = inner.left(blockStart);
    const QString trailing = inner.mid(blockStart + block.size());

    // The entries' files lie next to the page, so its file name is cut off: an address ending in
    // /log/blog.html gives the folder /log/.
    const QString folder = folderText(remoteURL.adjusted(QUrl::RemoveFilename));
    QUrl folderURL(folder);
    QString rendered;
    for (const auto &entry : entries) {
        const QString identifier = encodedBlogEntryIdentifier(entry);
        // Without a picture the export writes no image files, so both image placeholders are then
        // filled with nothing instead of a link to them.
        const bool hasPicture = !entry->image().isNull();
        QList<Placeholder> values = {
            {QStringLiteral("@weblog-entry-body@"), html(WebLogMarkup::htmlForComment(entry->comment()))},
            {QStringLiteral("@weblog-entry-date@"), escaped(LocalizedShortDateFormatter::stringWithShortDateFormatForDate(entry->date()))},
            {QStringLiteral("@weblog-entry-isodate@"), escaped(ISO8601::stringForUTCWithFormatISO8601(entry->date()))},
            {QStringLiteral("@weblog-entry-zoom-image@"),
             hasPicture ? html(QStringLiteral("<a href=\"%1-zoom.png\"><img src=\"%1.png\" class=\"image-left\" alt=\"\" /></a>").arg(identifier))
                        : QString()},
            {QStringLiteral("@weblog-entry-image@"),
             hasPicture ? html(QStringLiteral("<img src=\"%1.png\" hspace=\"10\" vspace=\"10\" alt=\"\" />").arg(identifier)) : QString()},
            {QStringLiteral("@weblog-entry-footer@"), QString()},
            {QStringLiteral("@weblog-entry-route@"), html(htmlDescriptionForEntry(entry, folderURL))},
            {QStringLiteral("@weblog-entry-guid@"), escaped(identifier)},
        };
        // The document's values are added so that an entry pattern can use them too, for instance
        // the address of the web log.
        values.append(document);
        rendered += WebLogMarkup::filled(block, values) + QLatin1Char('\n');
    }

    const GeoPoint midpoint = midpointOfEntries(entries);
    // Added after the loop, so this placeholder works only outside the entry pattern. The order is
    // latitude, then longitude, with six decimals and a point in any locale: 47.5 and 8.25 give
    // "47.500000, 8.250000".
    document.append({QStringLiteral("@midpoint-coordinates@"),
                     isMissingPoint(midpoint) ? QString() : QString::asprintf("%f, %f", midpoint.lat, midpoint.lon)});
    // Only the outer parts are filled here. The rendered entries are joined in as they are, since
    // filling them again would also replace placeholders that come from a comment.
    return WebLogMarkup::filled(text.left(open), document) + leading + rendered + trailing
           + WebLogMarkup::filled(text.mid(close + IteratorCloseTag.size()), document);
}

// Builds the table below an entry's comment. Rows without a meaningful value are left out, apart
// from the title, which shows a dash. The result is HTML and is escaped once more by the caller if
// it goes into the feed.
QString DiaryWindowController::htmlDescriptionForEntry(const std::shared_ptr<ASActivity> &entry, const QUrl &folderURL)
{
    if (!entry)
        return {};
    const QString identifier = encodedBlogEntryIdentifier(entry);
    const auto route = entry->mergedRoute();
    // Escapes the label but not the value, because some values are links. Callers have to escape
    // any plain text they pass as the value.
    const auto header = [](const QString &label, const QString &value) {
        return QStringLiteral("<tr><th>%1:</th><td>%2</td></tr>").arg(escaped(label), value);
    };
    QString table = QStringLiteral("<table>");
    const QString title = entry->title();
    table += header(defaultTableText(QStringLiteral("route")), escaped(title.isEmpty() ? QStringLiteral("-") : title));
    // Download and map links depend on the merged route, the same condition under which the export
    // writes the GPX and KML files.
    if (route) {
        table += header(defaultTableText(QStringLiteral("download")),
                        QStringLiteral("<a href=\"%1.gpx\" title=\"%2\">GPX</a> <a href=\"%1.kml\" title=\"%3\">KML</a>")
                            .arg(escaped(identifier), escaped(localizedStringForKey(QStringLiteral("gpxTooltip"))),
                                 escaped(localizedStringForKey(QStringLiteral("kmlTooltip")))));
        QUrl map = GeoServiceSettings::baseAddressForKey(WeblogRouteMapBaseAddressKey);
        // Without a configured base address there is no map service to link to, and the row is
        // left out.
        if (!map.isEmpty()) {
            map.setPath(QStringLiteral("/map.do"));
            // The whole address is one query value: its own "&", "?" and "=" are encoded.
            const QString gpxAddress = folderText(folderURL) + identifier + QStringLiteral(".gpx");
            // The colon and slashes of the file's address become %3A and %2F. Strict mode takes
            // the query as already encoded, so these sequences are not corrected or encoded a
            // second time.
            map.setQuery(QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(gpxAddress)), QUrl::StrictMode);
            table += header(defaultTableText(QStringLiteral("view")),
                            QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(escaped(map.toString(QUrl::FullyEncoded)), escaped(localizedStringForKey(QStringLiteral("openMap")))));
        }
    }
    const double distance = numberOf(entry->distance());
    if (distance != 0)
        table += valueRow(defaultTableText(QStringLiteral("distance")), LocalizedDistanceFormatter::stringForDouble(distance));
    const double duration = numberOf(entry->duration());
    if (duration > 0)
        table += valueRow(defaultTableText(QStringLiteral("duration")), DurationFormatter::stringForSeconds(duration));
    const double ascent = numberOf(entry->valueForKey(QStringLiteral("ascent")));
    // The ascent is shown only together with a route, even if the entry has a value for it.
    if (route && ascent > 0)
        table += valueRow(defaultTableText(QStringLiteral("ascent")), LocalizedLengthFormatter::stringForDouble(ascent));
    const double speed = numberOf(entry->avgSpeed());
    if (speed > 0)
        table += valueRow(defaultTableText(QStringLiteral("speed")), SpeedFormatter::stringForDouble(speed));
    const double heartRate = numberOf(entry->valueForKey(QStringLiteral("avgHeartRate")));
    // The value is cut to a whole number for the test, so 0.7 counts as no heart rate, while 142.6
    // passes and is printed as 143.
    if (long(heartRate) > 0)
        table += valueRow(defaultTableText(QStringLiteral("hrAvg")), QString::asprintf("%.0f", heartRate));
    return table + QStringLiteral("</table>");
}

// ---- Statistics ----

QList<std::pair<QString, QString>> DiaryWindowController::weblogStatisticsPlaceholders()
{
    // Names and finished values of the statistics, used both by the page export and by
    // replaceStatisticsTemplate. Plain labels are escaped here; the three methods return ready
    // HTML, so whoever inserts these values must not escape them again.
    return {
        {QStringLiteral("%myProfile%"), escaped(localizedStringForKey(QStringLiteral("myProfile")))},
        {QStringLiteral("@weblog-profile@"), htmlForWeblogProfile()},
        {QStringLiteral("%myPerformance%"), escaped(localizedStringForKey(QStringLiteral("myPerformance")))},
        {QStringLiteral("@weblog-performance@"), htmlForBestPerformance()},
        {QStringLiteral("%myActivities%"), escaped(localizedStringForKey(QStringLiteral("myActivities")))},
        {QStringLiteral("@weblog-activities@"), htmlForActivities()},
    };
}

QString DiaryWindowController::replaceStatisticsTemplate(const QString &page)
{
    QList<Placeholder> placeholders;
    for (const auto &[name, value] : weblogStatisticsPlaceholders())
        placeholders.append({name, value});
    // Fills only the statistics, without entries or document values.
    return WebLogMarkup::filled(page, placeholders);
}

QString DiaryWindowController::fitnessText(double fitness, bool formatHTML, double threshold)
{
    // Only whether the threshold is positive matters: it selects which values turn into a dash.
    // With 0 any value that is not positive does, with a positive threshold only one next to zero.
    const QString value = threshold > 0 ? roundedOrDash(fitness, false) : roundedOrDash(fitness, true);
    long start = 0;
    long end = 0;
    if (const auto store = storeController()) {
        if (const auto athlete = store->activeAthlete()) {
            // The age is rounded down and kept from going below zero before it becomes unsigned,
            // because converting a negative number that way is undefined. An age of 34.9 is looked
            // up as 34.
            const NSRange range = SportActivityTools::sharedInstance().averageUserFitnessForGender(
                athlete->gender(), unsigned(std::max(0.0, std::floor(athlete->age()))));
            start = long(range.location);
            // The range is stored as start and length but shown as start and end: a start of 40
            // with a length of 10 reads 40-50. Without a store or an active athlete it stays 0-0.
            end = long(range.location + range.length);
        }
    }
    if (!formatHTML)
        return QStringLiteral("%1 (%2-%3)").arg(value).arg(start).arg(end);
    QUrl help(GeoServiceSettings::stringForKey(QStringLiteral("MRHelpDispatcherURL")));
    QUrlQuery query;
    // Address and language of the help page come from the settings and the string table; QUrlQuery
    // takes care of joining the pairs.
    query.addQueryItem(QStringLiteral("category"), QStringLiteral("help"));
    query.addQueryItem(QStringLiteral("target"), QStringLiteral("fitness"));
    query.addQueryItem(QStringLiteral("lang"), localizedStringForKey(QStringLiteral("languageISOCode")));
    help.setQuery(query);
    return QStringLiteral("%1 <a href=\"%2\" target=\"_blank\">(%3-%4)</a>")
        .arg(escaped(value), escaped(help.toString(QUrl::FullyEncoded)))
        .arg(start)
        .arg(end);
}

QString DiaryWindowController::stringForFitness(double fitness, bool formatHTML)
{
    return fitnessText(fitness, formatHTML, 0);
}

QString DiaryWindowController::htmlForWeblogProfile()
{
    const auto store = storeController();
    const auto athlete = store ? store->activeAthlete() : nullptr;
    const platform::Date now = platform::Date::now();
    // The later date comes first, then the earlier one. The profile's fitness covers the last four
    // weeks, and a missing period counts as 0, which is shown as a dash.
    const auto period = historicalAggregatesFromDate(now, MRKitAdditions::earlierDateWithWeeks(now, 4));
    QString table = QStringLiteral("<table>");
    table += valueRow(localizedStringForKey(QStringLiteral("gender")),
                      localizedStringForKey(athlete && athlete->gender() != 0 ? QStringLiteral("female") : QStringLiteral("male")));
    // Written out instead of using valueRow, because the fitness text contains a link that
    // valueRow would escape. The other tables do the same in their fitness row.
    table += QStringLiteral("<tr><td>%1:</td><td>%2</td></tr>")
                 .arg(escaped(localizedStringForKey(QStringLiteral("fitness"))),
                      stringForFitness(period ? period->fitness() : 0.0, true));
    const ASAthlete::HeartRateRange aerob = athlete ? athlete->heartRateRangeForZone(1) : ASAthlete::HeartRateRange();
    table += valueRow(localizedStringForKey(QStringLiteral("hrAerob")),
                      QStringLiteral("%1-%2").arg(aerob.location).arg(aerob.location + aerob.length));
    const double maxHeartRate = athlete ? numberOf(athlete->valueForKey(QStringLiteral("maxHeartRate"))) : 0.0;
    table += valueRow(localizedStringForKey(QStringLiteral("hrMax")), QString::asprintf("%.0f", maxHeartRate));
    return table + QStringLiteral("</table>");
}

QString DiaryWindowController::htmlForBestPerformanceForWeeks(unsigned weeks)
{
    const platform::Date now = platform::Date::now();
    // Zero weeks stands for the whole history and is passed on as two open ends; any other number
    // counts back from now.
    const auto best = weeks == 0 ? bestActivityFromDate(std::nullopt, std::nullopt)
                                 : bestActivityFromDate(now, MRKitAdditions::earlierDateWithWeeks(now, weeks));
    // An empty result, not an empty table, lets htmlForBestPerformance see that there is nothing
    // to show.
    if (!best)
        return {};
    QString table = QStringLiteral("<table>");
    table += headerRow(weeks == 0 ? localizedStringForKey(QStringLiteral("overall"))
                                  : localizedStringForKey(QStringLiteral("lastNWeeks")).arg(weeks));
    table += valueRow(localizedStringForKey(QStringLiteral("date")), LocalizedShortDateFormatter::stringWithShortDateFormatForDate(best->date()));
    const QString routeName = best->routeName();
    table += valueRow(localizedStringForKey(QStringLiteral("route")), routeName.isEmpty() ? QStringLiteral("-") : routeName);
    table += valueRow(localizedStringForKey(QStringLiteral("distance")), LocalizedDistanceFormatter::stringForDouble(numberOf(best->distance())));
    table += valueRow(localizedStringForKey(QStringLiteral("paceAbbr")), SpeedFormatter::stringForDouble(numberOf(best->avgSpeed())));
    table += valueRow(localizedStringForKey(QStringLiteral("duration")), DurationFormatter::stringForSeconds(numberOf(best->duration())));
    table += QStringLiteral("<tr><td>%1:</td><td>%2</td></tr>")
                 .arg(escaped(localizedStringForKey(QStringLiteral("fitness"))),
                      fitnessText(numberOf(best->valueForKey(QStringLiteral("fitness"))), true, 0.00001));
    table += valueRow(localizedStringForKey(QStringLiteral("hrAvgMax")),
                      QStringLiteral("%1/%2").arg(roundedOrDash(numberOf(best->valueForKey(QStringLiteral("avgHeartRate"))), false),
                                                  roundedOrDash(numberOf(best->valueForKey(QStringLiteral("maxHeartRate"))), false)));
    return table + QStringLiteral("</table>");
}

QString DiaryWindowController::htmlForBestPerformance()
{
    // Twelve weeks first, then the whole history. The note about missing data appears only if both
    // parts are empty; one table alone is shown without it.
    const QString html = htmlForBestPerformanceForWeeks(12) + htmlForBestPerformanceForWeeks(0);
    return html.isEmpty() ? escaped(localizedStringForKey(QStringLiteral("notEnoughData"))) : html;
}

QString DiaryWindowController::htmlForActivityForWeeks(unsigned weeks)
{
    const platform::Date now = platform::Date::now();
    // Uses the same meaning of zero weeks as the best performance, but asks for sums and averages
    // of the period instead of a single activity.
    const auto period = weeks == 0 ? historicalAggregatesFromDate(std::nullopt, std::nullopt)
                                   : historicalAggregatesFromDate(now, MRKitAdditions::earlierDateWithWeeks(now, weeks));
    if (!period)
        return {};
    QString table = QStringLiteral("<table>");
    table += headerRow(weeks == 0 ? localizedStringForKey(QStringLiteral("overall"))
                                  : localizedStringForKey(QStringLiteral("lastNWeeks")).arg(weeks));
    table += valueRow(localizedStringForKey(QStringLiteral("units")), QString::number(int(period->units())));
    table += valueRow(localizedStringForKey(QStringLiteral("distance")), LocalizedDistanceFormatter::stringForDouble(period->distance()));
    table += valueRow(localizedStringForKey(QStringLiteral("paceAbbr")), SpeedFormatter::stringForDouble(period->avgSpeed()));
    table += QStringLiteral("<tr><td>%1:</td><td>%2</td></tr>")
                 .arg(escaped(localizedStringForKey(QStringLiteral("fitness"))), stringForFitness(period->fitness(), true));
    table += valueRow(localizedStringForKey(QStringLiteral("hrAvgMax")),
                      QStringLiteral("%1/%2").arg(roundedOrDash(period->avgHeartRate(), true), roundedOrDash(period->maxHeartRate(), true)));
    return table + QStringLiteral("</table>");
}

QString DiaryWindowController::htmlForActivities()
{
    // From the shortest period to the longest. Periods without aggregates add nothing, so the
    // remaining tables close up.
    const QString html = htmlForActivityForWeeks(4) + htmlForActivityForWeeks(12) + htmlForActivityForWeeks(0);
    return html.isEmpty() ? escaped(localizedStringForKey(QStringLiteral("notEnoughData"))) : html;
}

void DiaryWindowController::showNoBlogEntriesWarning()
{
    const platform::Bundle *bundle = &platform::Bundle::named(QStringLiteral("Moravel"));
    auto alert = UXDispatchingAlertView::alertViewWithTitle(
        HVStringLocalizer::localize(QStringLiteral("noWeblogEntries"), QStringLiteral("HelpStrings"), bundle),
        HVStringLocalizer::localize(QStringLiteral("noWeblogEntriesDetail"), QStringLiteral("HelpStrings"), bundle));
    alert->addDefaultButtonWithTitle(defaultTableText(QStringLiteral("OK")));
    // The controller serves as the alert's parent only once its window is loaded; before that the
    // alert gets none.
    alert->showModalForWindow(isWindowLoaded() ? this : nullptr);
}
