/*
 * Counts which features are used, at most once per category and session, and passes matching
 * events to an optional sink. A new category is noted in the session map, folded into a summary
 * kept in the user defaults, and then translated to an event name and tracked. Counting, folding,
 * serializing and sending each check the enabled flag first. One lock guards the session maps, the
 * sink pointer and the background-map flag, and it is released before the sink is called.
 */
#include "HVUsageStatistic.h"

#include "HVUsageEventSink.h"
#include "HVUserDefaults.h"

#include <QHash>
#include <QStringList>

namespace {

const QString backgroundMapsPrefix = QStringLiteral("BackgroundMaps");
const QString languagePrefix = QStringLiteral("Language/");
// The outside GPS-loader application that the route export drives.
const QString gpsLoaderName = QStringLiteral("GPSLoader");

// Maps the short category codes, which are also the keys of the stored summary, to event names.
// Changing a code would start a new count under the new key. Names that begin with
// "BackgroundMaps" or "Language/" get special handling in trackEventWithCategory.
const QHash<QString, QString> &eventTable()
{
    static const QHash<QString, QString> table = {
        {"BD", "BackgroundMaps/DTK"},
        {"BM", "BackgroundMaps/manual"},
        {"BO", "BackgroundMaps/OSM"},
        {"BS", "BackgroundMaps/Satellite"},
        {"BT", "BackgroundMaps/Terrain"},
        {"DF", "Diary/WebLog as FTP"},
        {"DM", "Diary/Weblog as mobileMe"},
        {"DR", "Diary/setRouteForSelection"},
        {"FG", "FileImporter/GPX"},
        {"FH", "FileImporter/HRM"},
        {"FI", "FileImporter/FIT"},
        {"FK", "FileImporter/KML"},
        {"FL", "FileImporter/fitlog"},
        {"FN", "FileImporter/NikePlus"},
        {"FT", "FileImporter/TCX"},
        {"FX", "FileImporter/PWX"},
        {"HT", "Tutorials/FAQ/Group"},
        {"MA", "ModelMerge/appendWorkout"},
        {"MM", "ModelMerge/mergeSelection"},
        {"MP", "ModelMerge/importCourseAsPiece"},
        {"MR", "ModelMerge/ImportCourseAndMerge"},
        {"MS", "ModelMerge/splitAtSelection"},
        {"MT", "ModelMerge/trimSelection"},
        {"OB", "Export/Lorvat"},
        {"OF", "Export/ExportGPX/TCXFile"},
        {"OG", "Export/SendToGoogleEarth"},
        {"OH", "Documentation/Help"},
        {"OL", QStringLiteral("Export/") + gpsLoaderName},
        {"ON", "Export/ExportNanoMaps"},
        {"OP", "Export/Print"},
        {"OS", "Export/Trails"},
        {"RC", "Routes/Calculate Route"},
        {"RD", "Routes/DeleteDetourRoute"},
        {"RL", "Routes/Create Local Route"},
        {"RM", "Routes/Modify Route"},
        {"RO", "Routes/openStreetMap routing"},
        {"SE", "WebServices/downloadElevation"},
        {"SG", "WebServices/GSPies Download"},
        {"SL", "WebServices/Locations"},
        {"SU", "WebServices/GPSies Upload"},
        {"WA", "WorkoutImport/ANT w/GPS"},
        {"WB", "WorkoutImport/Lorvat"},
        {"WC", "WorkoutImport/GarminTrainingCenter"},
        {"WF", "WorkoutImport/ANT wo/GPS"},
        {"WI", "WorkoutImport/iRambla"},
        {"WM", "WorkoutImport/EdgeMount"},
        {"WR", "WorkoutImport/321run"},
        {"WS", "WorkoutImport/Trails"},
        {"LA", "Language/Danish"},
        {"LC", "Language/Czech"},
        {"LD", "Language/German"},
        {"LE", "Language/English"},
        {"LF", "Language/French"},
        {"LI", "Language/Italian"},
        {"LJ", "Language/Japanese"},
        {"LN", "Language/Norwegian"},
        {"LS", "Language/Spanish"},
        {"LU", "Language/Dutch"},
        {"LV", "Language/Swedish"},
        {"LZS", "Language/Chinese Simplified"},
        {"LZT", "Language/Chinese Traditional"},
    };
    return table;
}

} // namespace

const std::shared_ptr<HVUsageStatistic> &HVUsageStatistic::sharedInstance()
{
    static const std::shared_ptr<HVUsageStatistic> instance = std::make_shared<HVUsageStatistic>();
    return instance;
}

void HVUsageStatistic::addSharedCountForCategory(const QString &category)
{
    sharedInstance()->addCountForCategory(category);
}

HVUsageStatistic::HVUsageStatistic(std::shared_ptr<HVUserDefaults> defaults)
    : _defaults(std::move(defaults))
{
}

HVUsageStatistic::~HVUsageStatistic() = default;

HVUserDefaults &HVUsageStatistic::defaults() const
{
    // An object made without its own defaults falls back to the standard ones, looked up on each
    // call.
    return _defaults ? *_defaults : *HVUserDefaults::standardUserDefaults();
}

bool HVUsageStatistic::isEnabled() const
{
    return defaults().boolForKey(EnabledDefaultsKey) != 0.0;
}

void HVUsageStatistic::setEnabled(bool enabled)
{
    defaults().setBool(enabled, EnabledDefaultsKey);
}

void HVUsageStatistic::setEventSink(std::shared_ptr<HVUsageEventSink> sink)
{
    std::lock_guard lock(_lock);
    _sink = std::move(sink);
}

QString HVUsageStatistic::eventNameForCategory(const QString &category)
{
    // A category without an entry is its own event name: "FG" becomes "FileImporter/GPX", while a
    // code not in the table passes through unchanged.
    return eventTable().value(category, category);
}

void HVUsageStatistic::addCountForCategory(const QString &category)
{
    // Nothing is noted while the statistic is off, so a feature used before it is switched on
    // counts from its next use.
    if (category.isEmpty() || !isEnabled())
        return;
    {
        // Test and insert share one lock, so of two threads with the same new category only one
        // goes on. Ten GPX imports in a session therefore add 1 to the summary and send one event.
        std::lock_guard lock(_lock);
        if (_sessionCount.contains(category))
            return;
        _sessionCount.insert(category, 1);
    }
    // Called after the lock above has been released, because synchronize takes it itself.
    synchronize();
    trackEventWithCategory(category);
}

// Answers 1 when the category was used in this session, else 0.
quint64 HVUsageStatistic::countForCategory(const QString &category) const
{
    std::lock_guard lock(_lock);
    return _sessionCount.value(category).toULongLong();
}

// Reads the total over all sessions from the defaults, including this session once it has been
// folded in.
quint64 HVUsageStatistic::countStoredForCategory(const QString &category) const
{
    return defaults().objectForKey(SummaryDefaultsKey).toMap().value(category).toULongLong();
}

void HVUsageStatistic::synchronize()
{
    if (!isEnabled())
        return;
    // One fold at a time, so that two threads never add the same category twice.
    std::lock_guard lock(_lock);
    QVariantMap summary = defaults().objectForKey(SummaryDefaultsKey).toMap();
    bool added = false;
    for (auto it = _sessionCount.cbegin(); it != _sessionCount.cend(); ++it) {
        // Categories already folded in this session are skipped, which makes repeated calls
        // harmless: a stored 4 becomes 5 on the first call and stays 5 on the next.
        if (_storedSessionCount.contains(it.key()))
            continue;
        summary.insert(it.key(), summary.value(it.key()).toLongLong() + 1);
        _storedSessionCount.insert(it.key(), QDateTime::currentDateTimeUtc());
        added = true;
    }
    // The defaults are written only when a category was new.
    if (added) {
        defaults().setObject(summary, SummaryDefaultsKey);
        defaults().synchronize();
    }
}

QString HVUsageStatistic::serializedString() const
{
    if (!isEnabled())
        return {};
    const QVariant stored = defaults().objectForKey(SummaryDefaultsKey);
    if (!stored.isValid())
        return {};
    const QVariantMap summary = stored.toMap();
    QString result = QStringLiteral("");
    for (auto it = summary.cbegin(); it != summary.cend(); ++it) {
        const qint64 count = it.value().toLongLong();
        // Categories used in fewer than three sessions are left out and larger counts stop at 99,
        // so a count takes at most two digits. A summary of BO 2, FG 5 and MM 140 adds "FG5" and
        // "MM99", in key order.
        if (count >= 3)
            result += it.key() + QString::number(std::min<qint64>(count, 99));
    }
    return result;
}

void HVUsageStatistic::trackEventWithCategory(const QString &category)
{
    const QString name = eventNameForCategory(category);
    // Only the first background-map category of a session is sent as an event, whichever map it
    // is; later ones are still counted in the summary. The flag is set even when no sink is
    // present.
    if (name.startsWith(backgroundMapsPrefix)) {
        std::lock_guard lock(_lock);
        if (_backgroundMapEventSent)
            return;
        _backgroundMapEventSent = true;
    }
    // Languages share one event, with the language as the measurement: "LD" becomes
    // "Language/German" and is sent as "Language" with German set to 1.
    if (name.startsWith(languagePrefix)) {
        trackEventWithName(QStringLiteral("Language"), {{name.split(QLatin1Char('/')).value(1), 1}});
        return;
    }
    trackEventWithName(name);
}

void HVUsageStatistic::trackEventWithName(const QString &name)
{
    trackEventWithName(name, {});
}

void HVUsageStatistic::trackEventWithName(const QString &name, const QVariantMap &measurements)
{
    // Checked again here because this method can be reached without going through
    // addCountForCategory.
    if (!isEnabled())
        return;
    std::shared_ptr<HVUsageEventSink> sink;
    {
        // The pointer is copied under the lock and used after it. The copy keeps the sink alive if
        // setEventSink replaces it meanwhile, and the sink can call back into this object without
        // meeting a held lock.
        std::lock_guard lock(_lock);
        sink = _sink;
    }
    if (sink)
        sink->trackEvent(name, measurements);
}

QVariantMap HVUsageStatistic::sessionCount() const
{
    std::lock_guard lock(_lock);
    return _sessionCount;
}

// The values are not counts but the UTC times at which each category was folded into the summary.
// The result is a copy taken under the lock.
QVariantMap HVUsageStatistic::storedSessionCount() const
{
    std::lock_guard lock(_lock);
    return _storedSessionCount;
}
