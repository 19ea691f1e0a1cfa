/*
 * Checks how an application link becomes a file path and whether that file's type is known, runs
 * two desktop description files through external validators, and reads the query of the download
 * address under a German locale. The tests are independent of each other; the only process-wide
 * state they touch is the default QLocale, which the last one sets.
 */
#include "Document/AppController.h"
#include "Document/HVApplication.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>
#include <QUrlQuery>

namespace AppControllerTests {

TEST(AppControllerLinks, aLinkNamesTheDecodedPathOfAFileOfAKnownType)
{
    struct Case
    {
        const char *link;
        const char *path; // the file the link names; empty for none
        bool known;
    };
    const Case cases[] = {
        {"moravix://tmp/Run.trail", "/tmp/Run.trail", true},
        {"MORAVIX://tmp/Run.trail", "/tmp/Run.trail", true},
        {"moravix://tmp/Run%20One.trail", "/tmp/Run One.trail", true},
        {"moravix://home/k%C3%A4the/Runde.TRAIL", "/home/k\u00e4the/Runde.TRAIL", true},
        {"moravix://tmp/Run.GPX", "/tmp/Run.GPX", true},
        {"moravix://tmp/../etc/passwd", "/etc/passwd", false},
        {"moravix://tmp/tool.sh", "/tmp/tool.sh", false},
        {"moravix://tmp/x.trail%00.sh", "", false},
        {"https://example.org/Run.trail", "", false},
        {"moravix:", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const QString path = AppController::pathForSchemeURL(QUrl(QString::fromUtf8(c.link)));
        EXPECT_EQ(path, QString::fromUtf8(c.path));
        // A link that names no file counts as unknown without asking for its type, so each row
        // with an empty path needs false here.
        EXPECT_EQ(!path.isEmpty() && AppController::isKnownFileType(path), c.known);
    }
}

TEST(ApplicationDesktopEntry, theDesktopFileValidates)
{
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"),
                   {moraveltest::sourcePath(QStringLiteral("Source/Desktop/com.halvern.Moravel.desktop"))});
    // The wait also fails when the program could not be started, so the exit code is read only
    // after a real run.
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate is missing: scripts/setup installs it";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), moraveltest::sourcePath(QStringLiteral("Source/Desktop/com.halvern.Moravel.xml"))});
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
}

TEST(HVApplicationDownload, theDownloadPageCarriesTheLanguageOfTheCurrentLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QUrl german = HVApplication::downloadURL();
    // The address must be built before this call, while German is still the default. From here on
    // the process runs with the C locale.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(QUrlQuery(german).queryItemValue(QStringLiteral("category")), QStringLiteral("download"));
    EXPECT_EQ(QUrlQuery(german).queryItemValue(QStringLiteral("lang")), QStringLiteral("de"));
    EXPECT_TRUE(german.path().endsWith(QStringLiteral("/mrv/dispatcher.php")));
}

} // namespace AppControllerTests
