#include "MyDocumentWindow.h"

#include "SidePanels/MRVSplitView.h"

#include "MyDocument.h"

#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTilesServer.h"
#include "HVBackgroundView.h"
#include "MenuItem+HVKitAdditions.h"
#include "UserDefaults+HVKitAdditions.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/WindowFrame.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace MyDocumentWindowLayout {

// Titles of the map tool segments and their tool tips, as keys of the document's table.
struct ModeTool
{
    const char *label;
    const char *toolTip;
};
constexpr ModeTool ModeTools[MyDocumentWindow::ModeToolSegmentCount] = {
    {"selectionTool", "selectionToolToolTip"},     {"handTool", "handToolToolTip"},
    {"zoomTool", "zoomToolToolTip"},               {"placeWayPointTool", "placeWayPointToolToolTip"},
    {"layoutSectionTool", "layoutSectionToolToolTip"}, {"trackEditorTool", "trackEditorToolToolTip"},
};

// The map's context menu: item titles are keys of the main menu's table, and each names the
// document's action (title followed by ":"); the background-map item carries the layer menu, the
// rating and section label items their menus.
const char *const ContextMenuItems[] = {"zoomIn", "zoomOut", "zoomToFit", nullptr, "zoomToCurrentLocation", nullptr,
                                        "backgroundMaps", "sectionRating", "sectionLabels"};
const char *const SectionRatingMenuItemTitle = "sectionRating";
const char *const SectionLabelsMenuItemTitle = "sectionLabels";

// The items of the section rating menu, by the rating their tags set.
constexpr const char *RatingItems[] = {"noRating", "rating1", "rating2", "rating3", "rating4", "rating5"};

// The items of the section label menu, by the map view's section label display type.
struct SectionLabel
{
    const char *title;
    int displayType;
};
constexpr SectionLabel SectionLabels[] = {
    {"sectionLabelDistance", 0}, {"sectionLabelRating", 1}, {"sectionLabelSlope", 2},
    {"sectionLabelComment", 3},  {"sectionLabelNone", 4},
};

// The background map sources of the layer menu, by their "MRMapDownloadQuality" value.
struct MapSource
{
    const char *title;
    int quality;
};
constexpr MapSource MapSources[] = {
    {"roadsBackgroundMaps", MRMapRoadsQuality},     {"osmBackgroundMaps", MRMapOpenStreetMapQuality},
    {"terrainBackgroundMaps", MRMapTerrainQuality}, {"wmsBackgroundMaps", MRMapWMSQuality},
    {"satelliteBackgroundMaps", MRMapSatelliteQuality},
};

// The left column's width when the window first opens (room for the import form's labels beside
// a workout's date and time), and the graph pane's height when shown (room for half a dozen
// curves, each in a band of its own, and the legend's rows).
constexpr int LeftColumnWidth = 310;
constexpr int WorkoutGraphHeight = 200;
constexpr int WorkoutGraphMinimumHeight = 120;

} // namespace MyDocumentWindowLayout

using namespace MyDocumentWindowLayout;

MyDocumentWindow::MyDocumentWindow(QWidget *parent)
    : platform::WindowController(NibName, parent)
{
    setObjectName(QStringLiteral("documentWindow"));
    // The document keeps its own pointers weak: the closed window goes away with its widgets.
    setAttribute(Qt::WA_DeleteOnClose);
}

MyDocumentWindow::~MyDocumentWindow() = default;

void MyDocumentWindow::loadWindow()
{
    resize(1180, 760);
    setMinimumSize(720, 480);
    setUnifiedTitleAndToolBarOnMac(true);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *columns = new QSplitter(Qt::Horizontal, content);
    columns->setObjectName(QStringLiteral("documentSplitView"));
    columns->setChildrenCollapsible(false);
    columns->setHandleWidth(1);

    _workingArea = new MRVSplitView(Qt::Vertical);
    _workingArea->setObjectName(QStringLiteral("workingAreaSplitView"));
    _workingArea->setHandleWidth(5);
    auto *mapHolder = new QWidget(_workingArea);
    mapHolder->setObjectName(QStringLiteral("mapHolder"));
    auto *mapLayout = new QVBoxLayout(mapHolder);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    _mapView = new MapView(mapHolder);
    _mapView->setObjectName(QStringLiteral("mapView"));
    _mapView->setMinimumSize(320, 240);
    // As the window's layout file would: the map hears from the tile pipeline when tiles arrive.
    _mapView->awakeFromNib();
    mapLayout->addWidget(_mapView);
    _graphPane = new QWidget(_workingArea);
    _graphPane->setObjectName(QStringLiteral("workoutGraphPane"));
    _graphPane->setLayout(new QVBoxLayout);
    _graphPane->layout()->setContentsMargins(0, 0, 0, 0);
    _workingArea->addWidget(mapHolder);
    _workingArea->addWidget(_graphPane);
    _workingArea->setCollapsible(0, false);
    // The graph is hidden by collapsing its pane, never by a drag down to nothing: an open pane
    // keeps room for its curves and legend, which its chart asks for as its minimum.
    _workingArea->setCollapsible(1, false);
    _workingArea->setStretchFactor(0, 1);
    _workingArea->setStretchFactor(1, 0);

    columns->addWidget(makeLeftColumn());
    columns->addWidget(_workingArea);
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    columns->setSizes({LeftColumnWidth, width() - LeftColumnWidth});
    layout->addWidget(columns, 1);
    layout->addWidget(makeStatusLine());
    setCentralWidget(content);

    // The toolbar items' views: each waits in a holder of its own until the toolbar takes it.
    auto *sliderHolder = new QWidget(this);
    sliderHolder->setObjectName(QStringLiteral("scaleSliderHolder"));
    sliderHolder->hide();
    _scaleSlider = new QSlider(Qt::Horizontal, sliderHolder);
    _scaleSlider->setObjectName(QStringLiteral("scaleSlider"));
    _scaleSlider->setRange(0, 11);
    _scaleSlider->setInvertedAppearance(true);
    _scaleSlider->setFixedWidth(130);
    auto *searchHolder = new QWidget(this);
    searchHolder->setObjectName(QStringLiteral("wayPointSearchHolder"));
    searchHolder->hide();
    _searchField = new QLineEdit(searchHolder);
    _searchField->setObjectName(QStringLiteral("wayPointSearchField"));
    _searchField->setClearButtonEnabled(true);
    _searchField->setFixedWidth(180);

    makeMenus();
    setWorkoutGraphCollapsed(true);
}

QWidget *MyDocumentWindow::makeLeftColumn()
{
    _bookmarkContainer = new HVBackgroundView;
    _bookmarkContainer->setObjectName(QStringLiteral("bookmarkContainer"));
    _bookmarkContainer->setMinimumWidth(200);
    auto *layout = new QVBoxLayout(_bookmarkContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    _paneContainer = new HVBackgroundView(_bookmarkContainer);
    _paneContainer->setObjectName(QStringLiteral("paneContainer"));
    layout->addWidget(_paneContainer);
    return _bookmarkContainer;
}

QWidget *MyDocumentWindow::makeStatusLine()
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("statusLine"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);

    _modeTools = new platform::SegmentedControl(line);
    _modeTools->setObjectName(QStringLiteral("mapViewModeTools"));
    _modeTools->setSegmentCount(ModeToolSegmentCount);
    for (int segment = 0; segment < ModeToolSegmentCount; ++segment) {
        _modeTools->setLabel(QString::fromUtf8(ModeTools[segment].label), segment);
        _modeTools->segmentButton(segment)->setToolTip(QString::fromUtf8(ModeTools[segment].toolTip));
    }
    // As wide as its segments' titles: the status text gives way, not the tools.
    _modeTools->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(_modeTools);

    _statusImage = new QLabel(line);
    _statusImage->setObjectName(QStringLiteral("statusImage"));
    _statusImage->setFixedSize(16, 16);
    layout->addWidget(_statusImage);
    _statusText = new QLabel(line);
    _statusText->setObjectName(QStringLiteral("statusText"));
    _statusText->setTextFormat(Qt::PlainText);
    // A long text is cut at the window's edge instead of widening the window.
    _statusText->setMinimumWidth(40);
    _statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_statusText, 1);

    _progressContentView = new QWidget(line);
    _progressContentView->setObjectName(QStringLiteral("progressContentView"));
    _progressContentView->setLayout(new QHBoxLayout);
    _progressContentView->layout()->setContentsMargins(0, 0, 0, 0);
    _progressContentView->setFixedWidth(160);
    layout->addWidget(_progressContentView);
    return line;
}

// A checkable item of a menu whose items send one action of the document, each with its tag.
static QAction *addTaggedItem(QMenu *menu, const char *title, int tag, const QString &action)
{
    QAction *item = menu->addAction(QString::fromUtf8(title));
    item->setCheckable(true);
    HVKitAdditions::setTag(item, tag);
    platform::ResponderChain::setItemAction(item, action);
    return item;
}

void MyDocumentWindow::makeMenus()
{
    // The document checks the items of these menus as they open; their actions reach it.
    _layerMenu = new QMenu(this);
    _layerMenu->setObjectName(QStringLiteral("mapQualityLayerSelectionMenu"));
    for (const MapSource &source : MapSources)
        addTaggedItem(_layerMenu, source.title, source.quality, QStringLiteral("setBackgroundMapSource:"));

    _ratingMenu = new QMenu(this);
    _ratingMenu->setObjectName(QStringLiteral("sectionRatingMenu"));
    for (int rating = 0; rating < int(std::size(RatingItems)); ++rating)
        addTaggedItem(_ratingMenu, RatingItems[rating], rating, QStringLiteral("setSectionRating:"));

    _labelMenu = new QMenu(this);
    _labelMenu->setObjectName(QStringLiteral("sectionLabelDisplayMenu"));
    for (const SectionLabel &label : SectionLabels)
        addTaggedItem(_labelMenu, label.title, label.displayType, QStringLiteral("setSectionLabelDisplay:"));

    _contextMenu = new QMenu(this);
    _contextMenu->setObjectName(QStringLiteral("mapViewContextMenu"));
    for (const char *title : ContextMenuItems) {
        if (!title) {
            _contextMenu->addSeparator();
            continue;
        }
        QAction *item = _contextMenu->addAction(QString::fromUtf8(title));
        if (qstrcmp(title, SectionRatingMenuItemTitle) == 0)
            item->setMenu(_ratingMenu);
        else if (qstrcmp(title, SectionLabelsMenuItemTitle) == 0)
            item->setMenu(_labelMenu);
    }
}

MapView *MyDocumentWindow::mapView() const
{
    return _mapView;
}

HVBackgroundView *MyDocumentWindow::paneContainer() const
{
    return _paneContainer;
}

HVBackgroundView *MyDocumentWindow::bookmarkContainer() const
{
    return _bookmarkContainer;
}

platform::SegmentedControl *MyDocumentWindow::mapViewModeTools() const
{
    return _modeTools;
}

QSlider *MyDocumentWindow::scaleSlider() const
{
    return _scaleSlider;
}

QLineEdit *MyDocumentWindow::wayPointSearchField() const
{
    return _searchField;
}

QLabel *MyDocumentWindow::statusTextField() const
{
    return _statusText;
}

QLabel *MyDocumentWindow::statusImageView() const
{
    return _statusImage;
}

QWidget *MyDocumentWindow::progressContentView() const
{
    return _progressContentView;
}

QMenu *MyDocumentWindow::mapViewContextMenu() const
{
    return _contextMenu;
}

QMenu *MyDocumentWindow::mapQualityLayerSelectionMenu() const
{
    return _layerMenu;
}

QMenu *MyDocumentWindow::sectionRatingMenu() const
{
    return _ratingMenu;
}

QMenu *MyDocumentWindow::sectionLabelDisplayMenu() const
{
    return _labelMenu;
}

MRVSplitView *MyDocumentWindow::workingAreaSplitView() const
{
    return _workingArea;
}

QWidget *MyDocumentWindow::workoutGraphPane() const
{
    return _graphPane;
}

bool MyDocumentWindow::isWorkoutGraphCollapsed() const
{
    return !_workingArea || _workingArea->isCollapsed() || _workingArea->sizes().value(1) == 0;
}

void MyDocumentWindow::setWorkoutGraphCollapsed(bool collapsed)
{
    if (!_workingArea || !_graphPane)
        return;
    if (collapsed) {
        // Collapsed before the window is first shown, the pane keeps the height it opens with:
        // the panes would otherwise share the room half and half and squeeze the map.
        if (!isVisible()) {
            // The splitter has no height of its own yet: the window's stands for it.
            const int total = std::max({_workingArea->height(), height(), WorkoutGraphHeight * 2});
            _workingArea->setSizes({total - WorkoutGraphHeight, WorkoutGraphHeight});
        }
        _workingArea->collapseView(_graphPane);
        return;
    }
    _workingArea->unCollapse();
    // A pane collapsed before the window was laid out comes back at its minimum height.
    if (_workingArea->sizes().value(1) <= WorkoutGraphMinimumHeight) {
        const int total = std::max(_workingArea->height(), WorkoutGraphHeight * 2);
        _workingArea->setSizes({total - WorkoutGraphHeight, WorkoutGraphHeight});
    }
}

QString MyDocumentWindow::frameDefaultsKey(const QString &name)
{
    return platform::WindowFrame::defaultsKey(name);
}

void MyDocumentWindow::setFrameAutosaveName(const QString &name)
{
    _frameAutosaveName = name;
    if (name.isEmpty())
        return;
    const QString stored = platform::UserDefaults::standard().stringForKey(frameDefaultsKey(name));
    if (!stored.isEmpty()) {
        restoreGeometry(QByteArray::fromBase64(stored.toLatin1()));
        // Saved on a screen that may be gone or larger than this one.
        if (!isMaximized() && !isFullScreen()) {
            const QRect fitted = platform::WindowFrame::fittedOnScreen(geometry());
            if (fitted != geometry())
                setGeometry(fitted);
        }
    } else if (!isVisible()) {
        platform::WindowFrame::placeNewWindow(this);
    }
    if (!isMaximized() && !isFullScreen())
        cascadeFromOtherDocumentWindows();
}

void MyDocumentWindow::cascadeFromOtherDocumentWindows()
{
    const auto taken = [this](QPoint corner) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *other = qobject_cast<MyDocumentWindow *>(widget);
            if (other && other != this && other->isVisible()
                && (other->geometry().topLeft() - corner).manhattanLength() < CascadeOffset / 2)
                return true;
        }
        return false;
    };
    const QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // A new window on top of another one would hide it exactly: it steps down and right, once
    // for each window already at the place it came to, and starts again at the screen's top left
    // corner when a step would take any part of its frame off the screen. Its size stays.
    const QMargins margins = platform::WindowFrame::frameMargins(this);
    QSize extent = size();
    const auto onScreen = [&](QPoint corner) {
        return !area.isValid() || area.contains(QRect(corner, extent).marginsAdded(margins));
    };
    const QSize smallest = minimumSizeHint().expandedTo(minimumSize());
    const QPoint topLeft = area.topLeft() + QPoint(margins.left(), margins.top());
    QPoint corner = geometry().topLeft();
    bool moved = false;
    for (int step = 0; step < MaximumCascadeSteps && taken(corner); ++step) {
        const QPoint next = corner + QPoint(CascadeOffset, CascadeOffset);
        // A window about as large as the screen gives up the step's room of its size; one that
        // cannot starts again at the top.
        const QSize room(area.right() + 1 - margins.right() - next.x(), area.bottom() + 1 - margins.bottom() - next.y());
        const QSize fitting = extent.boundedTo(room);
        if (!area.isValid() || (fitting.width() >= smallest.width() && fitting.height() >= smallest.height())) {
            corner = next;
            extent = area.isValid() ? fitting : extent;
        } else {
            corner = topLeft + QPoint(CascadeOffset * (step % 4), 0);
            if (!onScreen(corner))
                corner = topLeft;
        }
        moved = true;
    }
    if (extent != size())
        resize(extent);
    if (moved)
        move(corner - (geometry().topLeft() - pos()));
}

void MyDocumentWindow::hideEvent(QHideEvent *event)
{
    if (!_frameAutosaveName.isEmpty())
        platform::UserDefaults::standard().setString(QString::fromLatin1(saveGeometry().toBase64()),
                                                     frameDefaultsKey(_frameAutosaveName));
    platform::WindowController::hideEvent(event);
}

void MyDocumentWindow::awakeFromNib()
{
    platform::WindowController::awakeFromNib();
    if (auto *document = dynamic_cast<MyDocument *>(this->document()))
        document->windowSetup().windowControllerDidLoadNib(this);
}
