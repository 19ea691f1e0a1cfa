/*
 * Checks how two views lay out and print their pages: one prints a route's check points as rows,
 * the other a map drawing fitted to a single page. The geometry tests compare page ranges and
 * rectangles with values worked out from the paper size and margins. The printing tests write a
 * real PDF into a temporary folder, then read it back through command-line tools as text or as an
 * image, so pdfinfo, pdftotext and pdftoppm must be installed. The fixture supplies the document
 * and check points to the list tests, while the map tests need only a recorded picture.
 */
#include "DocumentWindowFixture.h"
#include "Document/MRDocumentMap.h"

#include "Document/RouteMapPrintView.h"
#include "Document/RoutePrintView.h"

#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "RouteNetworkFixture.h"

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/Error.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace RoutePrintViewTests {

using documentwindowtest::DocumentWindowTest;

// A4 with margins of one inch: 17 rows of 39 points fit between the top and bottom margins.
platform::PrintInfo a4()
{
    // The default page setup is relied on here. With 842 points of height, 842 - 144 = 698 are
    // left between the margins, and 698 / 39 gives 17 whole rows with 35 points over.
    return platform::PrintInfo();
}

// Builds a page of any size in points, with the same margin on all four sides. Portrait keeps
// width and height as given, even for a sheet wider than it is tall.
platform::PrintInfo paper(double width, double height, double margin)
{
    platform::PrintInfo info;
    info.pageLayout = QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point), QPageLayout::Portrait,
                                  QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
    // Margins below the layout's minimum are refused, so the minimum is cleared before the margins
    // are set again.
    info.pageLayout.setMinimumMargins(QMarginsF());
    info.pageLayout.setMargins(QMarginsF(margin, margin, margin, margin));
    return info;
}

// Returns what the program wrote to standard output. A program that can't start, runs longer than
// 30 seconds or exits with a nonzero code gives an empty string, so the caller's text check fails
// instead of the test hanging.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The route "Walk" A-B-C-D and its four check points.
class RoutePrintViewTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the steps below use its document.
        DocumentWindowTest::SetUp();
        net.add(QStringLiteral("Alder"), 8.50, 47.30);
        net.add(QStringLiteral("Birch"), 8.51, 47.30);
        net.add(QStringLiteral("Cedar"), 8.51, 47.31);
        net.add(QStringLiteral("Dogwood"), 8.52, 47.31);
        route = net.route({QStringLiteral("Alder"), QStringLiteral("Birch"), QStringLiteral("Cedar"),
                           QStringLiteral("Dogwood")});
        route->setName(QStringLiteral("Walk"));
        document->modelController()->addSections(route->sections());
        document->modelController()->addRoute(route);
        checkPoints = document->map().localizedArrangedCheckPointsForRoute(route, false);
        // rows() takes an index modulo this size, so an empty list must stop the test here, before
        // its body runs.
        ASSERT_EQ(checkPoints.size(), 4);
    }

    // The check points repeated until there are as many as asked.
    QList<std::shared_ptr<MRRouteCheckPoint>> rows(qsizetype count) const
    {
        // The same check point objects are shared, not copied. With four of them, rows(18) ends
        // with index 17 % 4 = 1, the second check point.
        QList<std::shared_ptr<MRRouteCheckPoint>> list;
        for (qsizetype i = 0; i < count; ++i)
            list.append(checkPoints.at(i % checkPoints.size()));
        return list;
    }

    routetest::RouteNetwork net;
    MRRoutePtr route;
    // In walking order: index 1 is Birch and index 3 ends the route.
    QList<std::shared_ptr<MRRouteCheckPoint>> checkPoints;
};

TEST_F(RoutePrintViewTest, RowsFillPagesStackedOnePaperHighBelowEachOther)
{
    const platform::PrintInfo info = a4();
    const QSizeF size = info.paperSize();
    const double H = size.height();
    const double W = size.width();
    // An empty view is enough to ask for the page capacity, which depends on the paper and not on
    // the rows.
    RoutePrintView probe({}, info, document);
    const long n = probe.checkPointsPerPage();
    ASSERT_EQ(n, 17);

    struct Case
    {
        qsizetype count;
        std::size_t pages;
    };
    // With n = 17 the counts are 0, 1, 17, 18, 34 and 35, giving 0, 1, 1, 2, 2 and 3 pages. They
    // sit on both sides of each page break, where a rounding mistake would show.
    for (const Case &c : QList<Case>{{0, 0}, {1, 1}, {n, 1}, {n + 1, 2}, {2 * n, 2}, {2 * n + 1, 3}}) {
        RoutePrintView view(rows(c.count), info, document);
        NSRange range;
        EXPECT_TRUE(view.knowsPageRange(&range));
        EXPECT_EQ(range.location, 1u) << c.count;
        EXPECT_EQ(range.length, c.pages) << c.count;
        EXPECT_EQ(view.height(), int(std::ceil(double(c.pages) * H))) << "the frame covers every page";
    }

    // Pages are numbered from 1 but check points from 0. Index 16 starts at 72 + 16 * 39 = 696 and
    // ends at 735, above the bottom margin at 770; index 17 starts afresh at 842 + 72 = 914.
    RoutePrintView view(rows(n + 1), info, document);
    EXPECT_EQ(view.rectForPage(2), QRectF(0, H, W, H));
    EXPECT_EQ(view.rectForCheckPoint(0), QRectF(72, 72, W - 144, 39));
    EXPECT_EQ(view.rectForCheckPoint(n - 1), QRectF(72, 72 + double(n - 1) * 39, W - 144, 39));
    EXPECT_EQ(view.rectForCheckPoint(n), QRectF(72, H + 72, W - 144, 39)) << "row n+1 opens page 2";
    EXPECT_TRUE(view.isFlipped());
    EXPECT_EQ(view.attributes().value(platform::AttributedString::FontAttributeName).value<QFont>().family(),
              QStringLiteral("Helvetica"));
}

TEST_F(RoutePrintViewTest, PaperTooShortForARowStillPrintsOneRowAPage)
{
    // 100 points high with margins of 40: 20 points are left, less than a row.
    const platform::PrintInfo info = paper(300, 100, 40);
    RoutePrintView view(rows(3), info, document);
    // 20 / 39 rounds down to no rows at all, so the capacity has a floor of one. Without it the
    // page count would have no usable divisor.
    EXPECT_EQ(view.checkPointsPerPage(), 1);
    NSRange range;
    view.knowsPageRange(&range);
    EXPECT_EQ(range.length, 3u);
    EXPECT_EQ(view.rectForCheckPoint(2), QRectF(40, 2 * 100 + 40, 300 - 80, 39));

    // Margins larger than the paper.
    RoutePrintView upsideDown(rows(2), paper(300, 100, 60), document);
    // The height left is 100 - 120 = -20, and the floor of one row must hold for a negative height
    // too.
    EXPECT_EQ(upsideDown.checkPointsPerPage(), 1);
}

TEST_F(RoutePrintViewTest, APrintedListReadsAsTheCheckPointDescriptions)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("route.pdf"));
    const platform::PrintInfo info = a4();
    RoutePrintView view(rows(18), info, document);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The printer needs the same layout as the view, since the view's page breaks were worked out
    // from it.
    printer.setPageLayout(info.pageLayout);
    platform::Error error;
    ASSERT_TRUE(view.printPages(printer, &error)) << error.localizedDescription().toStdString();

    // The newline in the pattern ties the match to exactly 2, so a count such as 20 doesn't pass.
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    // The options -f and -l limit the text to one page, and the final dash sends it to standard
    // output, where runTool() reads it.
    const QString page1 = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    const QString page2 = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                                QStringLiteral("-l"), QStringLiteral("2"), path, QStringLiteral("-")});
    const QString first = document->messages().longStringForCheckPointDescription(checkPoints.at(0));
    const QString last = document->messages().longStringForCheckPointDescription(checkPoints.at(3));
    ASSERT_TRUE(last.contains(QStringLiteral("you have finised the route")));
    // Compatibility forms undo the printed ligatures ("fi").
    const auto simplified = [](const QString &text) {
        // Besides the ligatures, each run of spaces and line breaks becomes one space, so a
        // description wrapped over several printed lines still matches.
        return text.normalized(QString::NormalizationForm_KC).simplified();
    };
    EXPECT_TRUE(simplified(page1).contains(simplified(first).left(40))) << page1.toStdString();
    EXPECT_TRUE(simplified(page1).contains(simplified(last)));
    // Each description holds the phrase once, so counting it counts the printed rows.
    EXPECT_EQ(simplified(page1).count(QStringLiteral("At waypoint")), 17);
    // Row 18 is the second check point, alone on page 2.
    EXPECT_EQ(simplified(page2).count(QStringLiteral("At waypoint")), 1);
    EXPECT_TRUE(simplified(page2).contains(QStringLiteral("At waypoint Birch")));
}

TEST_F(RoutePrintViewTest, AnEmptyListHasNoPageToPrint)
{
    RoutePrintView view({}, a4(), document);
    NSRange range;
    // The view still answers that it knows its range; the range is simply empty.
    EXPECT_TRUE(view.knowsPageRange(&range));
    EXPECT_EQ(range.length, 0u);
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("empty.pdf")));
    platform::Error error;
    // Having nothing to print counts as a failure with a message for the user, not as a silent
    // success.
    EXPECT_FALSE(view.printPages(printer, &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// ---- The map print view ----

std::shared_ptr<QPicture> filledPicture(double width, double height)
{
    auto picture = std::make_shared<QPicture>();
    QPainter painter(picture.get());
    painter.fillRect(QRectF(0, 0, width, height), Qt::red);
    // A blue strip along the drawing's top edge shows which way up it is printed.
    painter.fillRect(QRectF(0, 0, width, height / 10), Qt::blue);
    // The recording must be finished before the picture is played back or handed on.
    painter.end();
    return picture;
}

TEST(RouteMapPrintView, TheDrawingFillsThePaperHeightTurnedWhenWide)
{
    const platform::PrintInfo info = a4();
    const double H = info.paperSize().height();
    // The height between the margins, 842 - 144 = 698 points. The drawing's longer side is scaled
    // to it.
    const double span = H - 144;
    struct Case
    {
        double width;
        double height;
        bool rotate;
        QSizeF fitted;
    };
    // The fitted sizes are along the drawing's own axes, before any turn: 400 by 200 scales by 698
    // / 400 = 1.745 to 698 by 349. The square case shows that equal sides stay upright.
    const QList<Case> cases = {
        {400, 200, true, {span, span / 2}},
        {300, 300, false, {span, span}},
        {200, 400, false, {span / 2, span}},
    };
    for (const Case &c : cases) {
        RouteMapPrintView view(filledPicture(c.width, c.height), info);
        EXPECT_EQ(view.size(), QSize(int(c.width), int(c.height)));
        const QRectF rect = view.rectForImage();
        EXPECT_EQ(view.rotate(), c.rotate) << c.width << "x" << c.height;
        EXPECT_NEAR(rect.x(), 72, 1e-9);
        EXPECT_NEAR(rect.y(), 72, 1e-9);
        EXPECT_NEAR(rect.width(), c.fitted.width(), 1e-6);
        EXPECT_NEAR(rect.height(), c.fitted.height(), 1e-6);
        NSRange range;
        EXPECT_TRUE(view.knowsPageRange(&range));
        EXPECT_EQ(range.location, 1u);
        EXPECT_EQ(range.length, 1u);
        EXPECT_FALSE(view.isFlipped());
    }
    // A missing picture is accepted and gives an empty frame.
    RouteMapPrintView empty(nullptr, info);
    EXPECT_EQ(empty.size(), QSize(0, 0));
}

// The page as a picture at 72 dots per inch: one pixel per point.
QImage printedPage(RouteMapPrintView &view, const platform::PrintInfo &info, const QString &folder)
{
    // Both files have fixed names in the folder, so a second call overwrites the first. The image
    // returned earlier is unaffected, as its pixels are already in memory.
    const QString path = folder + QStringLiteral("/map.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(info.pageLayout);
    platform::Error error;
    if (!view.printPages(printer, &error))
        return {};
    QProcess render;
    // With -singlefile the tool adds only .png to the given name and no page number, which is the
    // name loaded below.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), path,
                  folder + QStringLiteral("/map")});
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        return {};
    return QImage(folder + QStringLiteral("/map.png"));
}

bool isColour(const QImage &image, int x, int y, QColor colour)
{
    const QColor pixel = image.pixelColor(x, y);
    // A tolerance of 40 per channel absorbs small colour shifts from rendering, yet keeps red,
    // blue and white well apart. The point must lie inside the image.
    return std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
           && std::abs(pixel.blue() - colour.blue()) < 40;
}

TEST(RouteMapPrintView, AWideMapIsPrintedTurnedOnItsPage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const platform::PrintInfo info = a4();

    // 400 by 200, turned: 349 points wide at the right margin, 698 high between the margins,
    // its top edge to the left.
    RouteMapPrintView wide(filledPicture(400, 200), info);
    const QImage turned = printedPage(wide, info, folder.path());
    ASSERT_FALSE(turned.isNull());
    // The size is checked first because the sample points below assume one pixel per point on this
    // page.
    EXPECT_EQ(turned.size(), QSize(595, 842));
    // The drawing covers x from 595 - 72 - 349 = 174 to 523 and y from 72 to 770. Its blue strip
    // is 20 * 1.745, about 35 points wide, so it ends near x = 209. The white samples lie left of,
    // above and below the drawing.
    EXPECT_TRUE(isColour(turned, 400, 420, Qt::red));
    EXPECT_TRUE(isColour(turned, 185, 420, Qt::blue)) << "the drawing's top lies to the left";
    EXPECT_TRUE(isColour(turned, 100, 420, Qt::white));
    EXPECT_TRUE(isColour(turned, 400, 40, Qt::white));
    EXPECT_TRUE(isColour(turned, 400, 800, Qt::white));

    // 200 by 400, upright: from the left margin, top edge up.
    RouteMapPrintView upright(filledPicture(200, 400), info);
    const QImage standing = printedPage(upright, info, folder.path());
    ASSERT_FALSE(standing.isNull());
    // Here the drawing covers x from 72 to 421, and the strip, 40 * 1.745 or about 70 points high,
    // runs from y = 72 to about 142. The samples at x = 500 and x = 40 fall on either side of it.
    EXPECT_TRUE(isColour(standing, 200, 420, Qt::red));
    EXPECT_TRUE(isColour(standing, 200, 80, Qt::blue)) << "the drawing's top lies at the top";
    EXPECT_TRUE(isColour(standing, 500, 420, Qt::white));
    EXPECT_TRUE(isColour(standing, 40, 420, Qt::white));
}

} // namespace RoutePrintViewTests
