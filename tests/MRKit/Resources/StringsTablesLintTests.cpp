// Every strings table of every deliverable, read with the parser the program uses: a table that
// does not parse, a key given twice, a "##" token that is not closed, or a language whose keys
// differ from the English table's would show the user keys instead of texts.

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StringsTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

QStringList stringsTables()
{
    QStringList paths;
    for (const QString &deliverable : {QStringLiteral("Platform"), QStringLiteral("HVKit"), QStringLiteral("HVGeoKit"),
                                       QStringLiteral("MRKit"), QStringLiteral("Source")}) {
        QDirIterator it(moraveltest::sourcePath(deliverable + QStringLiteral("/Resources")), {QStringLiteral("*.strings")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
    }
    return paths;
}

// What a text hands its arguments to, sorted, one entry each: the platform's directives ("%@",
// "%lu", "%.0f", "%2$@") by the argument they take, Qt's numbered markers ("%1", "%L2") and the
// tokens the code replaces ("<service>", "##applicationName##"). A translation may put them in
// another order, but one it drops, adds or changes shows the reader a raw directive, a wrong
// value or nothing in its place.
QStringList argumentsOf(const QString &text)
{
    static const QRegularExpression directive(
        QStringLiteral(R"(%%|%(?:(\d+)\$)?((?:\.\d+)?[lhqzjt]*[@diufeg])|%(L?\d{1,2})|<\w+>|##\w+##)"));
    QStringList arguments;
    int next = 0;
    for (auto it = directive.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0) == QStringLiteral("%%"))
            continue;
        if (match.hasCaptured(2)) {
            const QString position = match.hasCaptured(1) ? match.captured(1) : QString::number(++next);
            arguments.append(QStringLiteral("argument %1: %2").arg(position, match.captured(2)));
        } else if (match.hasCaptured(3)) {
            arguments.append(QStringLiteral("marker %") + match.captured(3));
        } else {
            arguments.append(QStringLiteral("token ") + match.captured(0));
        }
    }
    arguments.sort();
    return arguments;
}

TEST(StringsTablesLint, EveryTableParsesWithoutDuplicatesOrOpenTokens)
{
    const QStringList paths = stringsTables();
    ASSERT_FALSE(paths.isEmpty());
    for (const QString &path : paths) {
        platform::Error error;
        QStringList duplicates;
        const QHash<QString, QString> table = platform::StringsTable::parseFile(path, &error, &duplicates);
        EXPECT_FALSE(error) << qPrintable(path) << ": " << qPrintable(error.localizedDescription());
        EXPECT_TRUE(duplicates.isEmpty()) << qPrintable(path) << " repeats " << qPrintable(duplicates.join(QStringLiteral(", ")));
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            EXPECT_EQ(it.value().count(QStringLiteral("##")) % 2, 0)
                << qPrintable(path) << ": \"" << qPrintable(it.key()) << "\" leaves a token open";
    }
}

TEST(StringsTablesLint, GermanTablesHaveTheKeysOfTheirEnglishTwins)
{
    int compared = 0;
    for (const QString &path : stringsTables()) {
        const QFileInfo info(path);
        if (info.dir().dirName() != QStringLiteral("de.lproj"))
            continue;
        const QString english = info.dir().filePath(QStringLiteral("../en.lproj/") + info.fileName());
        ASSERT_TRUE(QFileInfo::exists(english)) << qPrintable(path) << " has no English twin";
        const auto germanKeys = platform::StringsTable::parseFile(path).keys();
        const auto englishKeys = platform::StringsTable::parseFile(english).keys();
        const QSet<QString> german(germanKeys.cbegin(), germanKeys.cend());
        const QSet<QString> englishSet(englishKeys.cbegin(), englishKeys.cend());
        EXPECT_EQ(QStringList(QSet(englishSet).subtract(german).values()), QStringList()) << "missing in " << qPrintable(path);
        EXPECT_EQ(QStringList(QSet(german).subtract(englishSet).values()), QStringList()) << "only in " << qPrintable(path);
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

TEST(StringsTablesLint, ATranslationMayReorderArgumentsButNotChangeThem)
{
    struct Case {
        const char *english;
        const char *translation;
        bool same;
    };
    const Case cases[] = {
        {"%@ to %@", "%@ bis %@", true},
        {"%1$@ of %2$@", "%2$@ von %1$@", true},
        {"%@ of %@", "%2$@ von %1$@", true},
        {"%1 of %2", "%2 von %1", true},
        {"%3 % to %4 %", "%3 % bis %4 %", true},
        {"%lu to %lu bpm (%.0f%%)", "%lu bis %lu S/min (%.0f%%)", true},
        {"Open <service>", "<service> öffnen", true},
        {"%@ to %@", "%@ bis", false},
        {"%lu maps", "%d Karten", false},
        {"%.0f%%", "%.1f%%", false},
        {"%1 of %2", "%1 von %3", false},
        {"%1$@ of %2$@", "%1$@ von %1$@", false},
        {"%@ items", "%1 Einträge", false},
        {"Open <service>", "<Dienst> öffnen", false},
        {"##applicationName## is busy", "Das Programm ist beschäftigt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(argumentsOf(QString::fromUtf8(c.english)) == argumentsOf(QString::fromUtf8(c.translation)), c.same)
            << c.english << " / " << c.translation;
}

TEST(StringsTablesLint, EveryEnglishTableHasAGermanTwinTakingTheSameArguments)
{
    int compared = 0;
    for (const QString &path : stringsTables()) {
        const QFileInfo info(path);
        if (info.dir().dirName() != QStringLiteral("en.lproj"))
            continue;
        const QString german = info.dir().filePath(QStringLiteral("../de.lproj/") + info.fileName());
        if (!QFileInfo::exists(german)) {
            ADD_FAILURE() << qPrintable(path) << " has no German twin";
            continue;
        }
        const QHash<QString, QString> englishTable = platform::StringsTable::parseFile(path);
        const QHash<QString, QString> germanTable = platform::StringsTable::parseFile(german);
        QStringList englishKeys = englishTable.keys();
        QStringList germanKeys = germanTable.keys();
        englishKeys.sort();
        germanKeys.sort();
        EXPECT_EQ(germanKeys, englishKeys) << qPrintable(german);
        for (auto it = englishTable.cbegin(); it != englishTable.cend(); ++it) {
            const auto translation = germanTable.constFind(it.key());
            if (translation == germanTable.cend())
                continue;
            EXPECT_EQ(argumentsOf(*translation), argumentsOf(it.value()))
                << qPrintable(german) << ": \"" << qPrintable(it.key()) << "\" is \"" << qPrintable(*translation)
                << "\" for \"" << qPrintable(it.value()) << "\"";
        }
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// The diary's workout figures label each zone of the sports catalogue with its name and a colon,
// and the workout graph (and the diary's speed zone of an entry) name the speed zones: a zone
// the catalogue gains without its texts shows the user its key.
TEST(StringsTablesLint, EveryZoneOfTheSportsCatalogueHasItsTexts)
{
    QFile catalogue(moraveltest::sourcePath(QStringLiteral("MRKit/Resources/SportActivities.plist")));
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    const QVariantMap sports = platform::PropertyList::read(catalogue.readAll()).toMap();
    const auto zoneNames = [&](const QString &kind) {
        QSet<QString> names;
        const QVariantMap tables = sports.value(kind).toMap();
        for (const QVariant &table : tables)
            for (const QVariant &entry : table.toList())
                names.insert(entry.toString().section(QLatin1Char(','), 0, 0));
        return names;
    };
    const QSet<QString> speedZones = zoneNames(QStringLiteral("SpeedZones"));
    const QSet<QString> powerZones = zoneNames(QStringLiteral("PowerZones"));
    ASSERT_TRUE(speedZones.contains(QStringLiteral("easy")));
    ASSERT_TRUE(powerZones.contains(QStringLiteral("neuromuscular")));

    // The German tables follow the English ones' keys (above).
    const auto table = [](const QString &name) {
        return platform::StringsTable::parseFile(
            moraveltest::sourcePath(QStringLiteral("Source/Resources/en.lproj/%1.strings").arg(name)));
    };
    const QHash<QString, QString> diary = table(QStringLiteral("DiaryWindow"));
    const QHash<QString, QString> graph = table(QStringLiteral("WorkoutGraphView"));
    const QSet<QString> allZones = QSet(speedZones).unite(powerZones);
    for (const QString &zone : allZones)
        EXPECT_TRUE(diary.contains(zone + QStringLiteral(":"))) << "DiaryWindow has no label for " << qPrintable(zone);
    for (const QString &zone : speedZones)
        EXPECT_TRUE(graph.contains(zone)) << "WorkoutGraphView has no name for " << qPrintable(zone);
}

} // namespace

