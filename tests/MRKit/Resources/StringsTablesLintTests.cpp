// Every strings table of every deliverable, read with the parser the program uses: a table that
// does not parse, a key given twice, a "##" token that is not closed, or a language whose keys
// differ from the English table's would show the user keys instead of texts.

#include "Platform/Foundation/StringsTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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

} // namespace
