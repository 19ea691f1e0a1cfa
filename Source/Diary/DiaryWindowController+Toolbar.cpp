// The diary window's toolbar (diary pop-up, data-view switcher, publish button), its action
// menu, Ctrl+1 to Ctrl+3 for the data views, and which commands are enabled.

#include "DiaryWindowController.h"

#include "ASSportDiary.h"
#include "HVArrayController.h"
#include "HVConfigurableColumnTableView.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVPopupButton.h"
#include "Image+HVKitAdditions.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarDelegate.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace DiaryWindowControllerToolbarFile {

// These strings tie the item lists to the factory: the two list methods hand them out, and
// toolbarItemForItemIdentifier compares them for equality to choose what to build. A new item
// therefore needs a constant here, a place in the allowed list and a branch in the factory.
const QString ToolbarIdentifier = QStringLiteral("MRRunLogToolbarIdentifier");
const QString DiariesMenuIdentifier = QStringLiteral("MRRunLogToolbarDiariesMenuIdentier");
const QString SwitchControlIdentifier = QStringLiteral("MRRunLogToolbarSwitchControlIdentier");
const QString SettingsIdentifier = QStringLiteral("MRRunLogToolbarSettingsIdentier");
const QString PreviewIdentifier = QStringLiteral("MRRunLogToolbarPreviewIdentier");
const QString PublishIdentifier = QStringLiteral("MRRunLogToolbarPublishIdentier");

// The toolbar holds its delegate weakly; the controller keeps this one and outlives its toolbar.
class Delegate : public platform::ToolbarDelegate
{
public:
    // Passes the three toolbar questions on to the controller's methods of the same names and
    // holds no state but the controller pointer.
    explicit Delegate(DiaryWindowController *controller)
        : _controller(controller)
    {
    }
    platform::ToolbarItem *toolbarItemForItemIdentifier(platform::Toolbar *toolbar, const QString &identifier,
                                                        bool willBeInserted) override
    {
        // Once the controller is gone the pointer reads as null, and the toolbar is answered with
        // no item or an empty list instead of a call into a destroyed object.
        return _controller ? _controller->toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted) : nullptr;
    }
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar *toolbar) override
    {
        return _controller ? _controller->toolbarDefaultItemIdentifiers(toolbar) : QStringList();
    }
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar *toolbar) override
    {
        return _controller ? _controller->toolbarAllowedItemIdentifiers(toolbar) : QStringList();
    }

private:
    // A QPointer clears itself when the controller is destroyed; a plain pointer would dangle if
    // the shared delegate were still held somewhere at that moment.
    QPointer<DiaryWindowController> _controller;
};

} // namespace DiaryWindowControllerToolbarFile

using namespace DiaryWindowControllerToolbarFile;

void DiaryWindowController::setupToolbar()
{
    // The delegate goes into a member because the toolbar's weak hold would not keep it alive past
    // this method.
    _toolbarDelegate = std::make_shared<Delegate>(this);
    auto *toolbar = new platform::Toolbar(ToolbarIdentifier, this);
    toolbar->setAllowsUserCustomization(false);
    toolbar->setDisplayMode(platform::Toolbar::DisplayMode::IconOnly);
    toolbar->setDelegate(_toolbarDelegate);
    _toolbar = toolbar;
    // Attached last, so that identifier, display mode and delegate are all in place before the
    // toolbar joins the window.
    toolbar->attachToWindow(this);
}

QStringList DiaryWindowController::toolbarDefaultItemIdentifiers(platform::Toolbar *) const
{
    // The two flexible spaces share the spare width, which keeps the switcher between the pop-up
    // at one end and the publish button at the other.
    return {DiariesMenuIdentifier, platform::Toolbar::FlexibleSpaceItemIdentifier, SwitchControlIdentifier,
            platform::Toolbar::FlexibleSpaceItemIdentifier, PublishIdentifier};
}

QStringList DiaryWindowController::toolbarAllowedItemIdentifiers(platform::Toolbar *) const
{
    // Wider than the default list by the settings and preview identifiers. With user customization
    // switched off in setupToolbar, those two do not get into the toolbar through the user.
    return {DiariesMenuIdentifier, SwitchControlIdentifier, SettingsIdentifier, PreviewIdentifier, PublishIdentifier,
            platform::Toolbar::FlexibleSpaceItemIdentifier};
}

// Builds the view for one identifier and stores the pop-up and the switcher in members, because
// other methods work with them later. The caller gets a new item; on the paths that return null
// the item is deleted here first.
platform::ToolbarItem *DiaryWindowController::toolbarItemForItemIdentifier(platform::Toolbar *, const QString &identifier,
                                                                           bool)
{
    auto *item = new platform::ToolbarItem(identifier);
    if (identifier == DiariesMenuIdentifier) {
        // Only one diary pop-up may exist at a time: a second one would overwrite the member and
        // the observer that keep the first one filled.
        if (_activeDiaryPopupButton) {
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _activeDiaryPopupButton == nil");
            delete item;
            return nullptr;
        }
        auto *popup = new HVPopupButton(this);
        popup->setObjectName(QStringLiteral("activeDiaryPopupButton"));
        _activeDiaryPopupButton = popup;
        // Bound to the sport-diaries list: its arranged diaries by title, its selection index.
        const auto fill = [this, popup] {
            // Signals are blocked while the list is rebuilt, so clearing, adding and selecting
            // items cannot pass for a choice made by the user.
            const QSignalBlocker blocker(popup);
            popup->clear();
            // Pop-up indexes are used directly as indexes into the arranged objects, here and in
            // the action handler. The two agree as long as each arranged object is an
            // ASSportDiary, because others get no entry.
            for (const auto &object : _ibSportDiariesArrayController->arrangedObjects())
                if (const auto diary = std::dynamic_pointer_cast<ASSportDiary>(object))
                    popup->addItem(diary->title());
            const auto &selection = _ibSportDiariesArrayController->selectionIndexes();
            // The pop-up shows one diary, so with several selected it takes the first index: a
            // selection of 2 and 5 shows item 2. With nothing selected, -1 leaves it without a
            // current item.
            popup->setCurrentIndex(selection.isEmpty() ? -1 : int(selection.first()));
        };
        // The first fill is made by hand, as the observer is registered for changes and the list
        // may already have its content.
        fill();
        _diaryPopupObserver = HVKeyValueObserver::observerOnObject(_ibSportDiariesArrayController);
        _diaryPopupObserver->observeKeyPaths({QStringLiteral("arrangedObjects"), QStringLiteral("selectionIndexes")},
                                             HVKeyValueObserverTriggerChange,
                                             [popup = QPointer<HVPopupButton>(popup), fill](const auto &...) {
                                                 // The fill function holds the plain pointer to the
                                                 // pop-up, so this guarded copy has to be checked
                                                 // before it runs.
                                                 if (popup)
                                                     fill();
                                             });
        popup->setActionHandler([this](HVPopupButton *button, int index) {
            // The extra "manage" entry sits in the same list but stands for no diary, and a
            // negative index means no choice. Neither may reach the array controller as a
            // selection.
            if (button->isAdditionalItemAtIndex(index) || index < 0)
                return;
            // The pop-up only changes the controller's selection. The observer then runs the fill
            // again, and its blocked signals keep that from coming back here as another choice.
            _ibSportDiariesArrayController->setSelectionIndexes({index});
        });
        auto *manage = new QAction(localizedStringForKey(QStringLiteral("manageSportActivities")), popup);
        manage->setToolTip(localizedStringForKey(QStringLiteral("manageSportActivitiesToolTip")));
        connect(manage, &QAction::triggered, this, [this] { manageSportActivities(nullptr); });
        popup->setAdditionalItem(manage);
        popup->setFixedSize(165, 25);
        item->setView(popup);
        item->setMinSize(QSize(165, 25));
        item->setMaxSize(QSize(165, 25));
        return item;
    }
    if (identifier == SwitchControlIdentifier) {
        auto *control = new platform::SegmentedControl(this);
        control->setObjectName(QStringLiteral("dataViewSwitcher"));
        control->setSegmentFont(QFont());
        control->setSegmentCount(3);
        // Images and labels are parallel lists, and their position is the segment number: 0
        // details, 1 workout, 2 weeks. The stored defaults value and the keys 1 to 3 count in the
        // same order, so reordering one list means reordering all of these.
        const QStringList images = {QStringLiteral("calendarView"), QStringLiteral("workoutHistoryView"),
                                    QStringLiteral("historyView")};
        const QStringList labels = {QStringLiteral("details"), QStringLiteral("workout"), QStringLiteral("weeks")};
        for (int segment = 0; segment < 3; ++segment) {
            control->setLabel(localizedStringForKey(labels[segment]), segment);
            control->setWidth(120, segment);
            if (QToolButton *button = control->segmentButton(segment))
                button->setIcon(HVKitAdditions::imageNamedFromBundle(images[segment], &platform::Bundle::named(QStringLiteral("Moravel"))));
        }
        // Comes after the loop because the control's size depends on the labels, icons and widths
        // set there.
        control->sizeToFit();
        // The selected segment follows the defaults key, so the choice survives a restart.
        const qint64 stored = platform::UserDefaults::standard().integerForKey(DataViewSwitcherKey);
        // Only 0 to 2 are valid segments. A stored 7 or -1 falls back to 0, and so does a missing
        // key, which reads as 0. The range is checked on the 64-bit value, before it is narrowed
        // to int.
        control->setSelectedSegment(stored >= 0 && stored <= 2 ? int(stored) : 0);
        // Connected after the stored segment is set, so restoring the choice cannot itself run
        // toggleDataView.
        connect(control, &platform::SegmentedControl::actionTriggered, this, [this, control] { toggleDataView(control); });
        // A switcher that is already there is hidden, and the member moves on to the new control.
        // The keyboard shortcuts reach the switcher through this member, so they act on the one in
        // the toolbar.
        if (_ibDataViewSwitcher)
            _ibDataViewSwitcher->hide();
        _ibDataViewSwitcher = control;
        item->setLabel(localizedStringForKey(QStringLiteral("switchControl")));
        item->setPaletteLabel(localizedStringForKey(QStringLiteral("switchControlLabel")));
        item->setToolTip(localizedStringForKey(QStringLiteral("switchControlToolTip")));
        item->setView(control);
        item->setMinSize(QSize(92, 25));
        // The upper limit leaves room for the three segments, whose widths alone add up to 3 x 120
        // = 360.
        item->setMaxSize(QSize(375, 25));
        return item;
    }
    if (identifier == PublishIdentifier) {
        addToolbarButtonItem(item, QStringLiteral("publishWebLog"), QStringLiteral("publishBlogEntriesForWeb:"));
        return item;
    }
    if (identifier == SettingsIdentifier || identifier == PreviewIdentifier)
        return item;
    // An identifier that no branch knows gives no item, so the one made at the top is released
    // here.
    delete item;
    return nullptr;
}

// Derives everything from one key: "publishWebLog" gives the title, "publishWebLogToolTip" the
// tool tip and "publishWebLogButton" the object name. Each new button thus needs both texts in the
// string table.
void DiaryWindowController::addToolbarButtonItem(platform::ToolbarItem *item, const QString &titleKey,
                                                 const QString &action)
{
    const QString title = localizedStringForKey(titleKey);
    const QString toolTip = localizedStringForKey(titleKey + QStringLiteral("ToolTip"));
    auto *button = new QPushButton(title, this);
    button->setObjectName(titleKey + QStringLiteral("Button"));
    button->resize(101, 25);
    // With auto-default on, Return could press the button wherever Qt handles the window as a
    // dialog.
    button->setAutoDefault(false);
    // No target: the action travels the responder chain.
    connect(button, &QPushButton::clicked, this,
            [action, button] { platform::ResponderChain::sendAction(action, {}, button); });
    // Must run before the item's limits are set, since both are read from the button's size, which
    // depends on the length of the localized title.
    button->adjustSize();
    item->setLabel(title);
    item->setPaletteLabel(title);
    item->setToolTip(toolTip);
    item->setView(button);
    item->setMinSize(button->size());
    item->setMaxSize(button->size());
}

void DiaryWindowController::setupActionMenu()
{
    // Without the action button there is nothing to hang the menu on, and the method leaves
    // everything as it is.
    if (!_ibActionButton)
        return;
    auto *menu = new QMenu(_ibActionButton);
    _ibActionButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    auto *google = menu->addAction(localizedStringForKey(QStringLiteral("sendRouteToGoogleEarth")));
    google->setObjectName(QStringLiteral("sendRouteToGoogleEarth"));
    google->setToolTip(localizedStringForKey(QStringLiteral("sendRouteToGoogleEarthToolTip")));
    // The action name is stored on the item for validateMenuItem, which decides by that name. The
    // click itself does not use it: the connection below calls the controller directly.
    platform::ResponderChain::setItemAction(google, QStringLiteral("sendRouteToGoogleEarth:"));
    connect(google, &QAction::triggered, this, [this, google] { sendRouteToGoogleEarth(google); });
    auto *columns = menu->addAction(localizedStringForKey(QStringLiteral("tableActions")));
    // This is the table's own columns menu, not a copy, and QAction does not take ownership of it.
    // The entry stays without a submenu if the table or its menu does not exist at this point.
    if (_ibRunLogTableView && _ibRunLogTableView->columnsMenu())
        columns->setMenu(_ibRunLogTableView->columnsMenu());
    // The entry's state depends on the selected diary entry, so it is worked out anew each time
    // the menu is about to open.
    connect(menu, &QMenu::aboutToShow, this, [this, google] { google->setEnabled(validateMenuItem(google)); });
    _ibActionButton->setMenu(menu);
}

bool DiaryWindowController::performKeyEquivalent(QKeyEvent *event)
{
    platform::systemLog(QStringLiteral("performKeyEquivalent"));
    if (!event)
        return false;
    const quint64 flags = platform::modifierFlagsFromQt(event->modifiers());
    // Command must be held, and Option and Control must not be. Shift is not looked at, so the
    // combination with Shift is handled the same way.
    if (!(flags & platform::ModifierFlagCommand) || (flags & (platform::ModifierFlagOption | platform::ModifierFlagControl)))
        return false;
    // The key itself, whatever the modifiers make of its text.
    int segment = -1;
    switch (event->key()) {
    case Qt::Key_1:
        segment = 0;
        break;
    case Qt::Key_2:
        segment = 1;
        break;
    case Qt::Key_3:
        segment = 2;
        break;
    default:
        return false;
    }
    platform::systemLog(QStringLiteral("performKeyEquivalent: %1").arg(segment + 1));
    // Selecting the segment and switching the view are two steps, the same pair a click on the
    // control leads to. With no switcher yet nothing is switched, but the key still counts as
    // handled.
    if (_ibDataViewSwitcher) {
        _ibDataViewSwitcher->setSelectedSegment(segment);
        toggleDataView(_ibDataViewSwitcher);
    }
    return true;
}

void DiaryWindowController::keyPressEvent(QKeyEvent *event)
{
    // Just the three view shortcuts are consumed here; other keys go on to the base class.
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    HVWindowController::keyPressEvent(event);
}

// Google Earth needs a route on the selected entry, and setting a route needs a selected activity.
// Other action names, and items without one, are enabled by default, so a command with conditions
// of its own needs a branch here.
bool DiaryWindowController::validateMenuItem(QAction *item)
{
    if (!item)
        return false;
    const QString action = platform::ResponderChain::itemAction(item);
    if (action == QLatin1String("sendRouteToGoogleEarth:"))
        return bool(routeForSelectedEntry());
    if (action == QLatin1String("setRouteForSelection:"))
        return bool(selectedActivity());
    return true;
}

bool DiaryWindowController::validateUserInterfaceItem(QObject *item)
{
    // Objects that are not a QAction carry no action name to judge by and count as enabled.
    if (auto *action = qobject_cast<QAction *>(item))
        return validateMenuItem(action);
    return true;
}

namespace DiaryWindowControllerToolbarFile {

using Command = void (DiaryWindowController::*)(QObject *);

const QHash<QString, Command> &commands()
{
    // The single list of what this window can do by name. respondsToAction and performAction both
    // read it, so a command missing here is neither offered nor run. The colon is part of the
    // name, and delete_ has its underscore because delete is a C++ keyword. The table is built
    // once, on first use.
    static const QHash<QString, Command> table = {
        {QStringLiteral("addEntry:"), &DiaryWindowController::addEntry},
        {QStringLiteral("removeSelection:"), &DiaryWindowController::removeSelection},
        {QStringLiteral("delete:"), &DiaryWindowController::delete_},
        {QStringLiteral("setRouteForSelection:"), &DiaryWindowController::setRouteForSelection},
        {QStringLiteral("sendRouteToGoogleEarth:"), &DiaryWindowController::sendRouteToGoogleEarth},
        {QStringLiteral("saveDocument:"), &DiaryWindowController::saveDocument},
        {QStringLiteral("printDocument:"), &DiaryWindowController::printDocument},
        {QStringLiteral("performClose:"), &DiaryWindowController::performClose},
        {QStringLiteral("selectNext:"), &DiaryWindowController::selectNext},
        {QStringLiteral("selectPrevious:"), &DiaryWindowController::selectPrevious},
        {QStringLiteral("toggleColumnAction:"), &DiaryWindowController::toggleColumnAction},
        {QStringLiteral("zoomIn:"), &DiaryWindowController::zoomIn},
        {QStringLiteral("zoomOut:"), &DiaryWindowController::zoomOut},
        {QStringLiteral("zoomToHikingDetail:"), &DiaryWindowController::zoomToHikingDetail},
        {QStringLiteral("zoomToNaturalSize:"), &DiaryWindowController::zoomToNaturalSize},
        {QStringLiteral("zoomToFit:"), &DiaryWindowController::zoomToFit},
        {QStringLiteral("reloadBackgroundMaps:"), &DiaryWindowController::reloadBackgroundMaps},
        {QStringLiteral("manageSportActivities:"), &DiaryWindowController::manageSportActivities},
        {QStringLiteral("updateTemperatureForSelectedEntry:"), &DiaryWindowController::updateTemperatureForSelectedEntry},
        {QStringLiteral("updateCaloriesForSelectedEntry:"), &DiaryWindowController::updateCaloriesForSelectedEntry},
        {QStringLiteral("toggleDataView:"), &DiaryWindowController::toggleDataView},
        {QStringLiteral("cancel:"), &DiaryWindowController::cancel},
        {QStringLiteral("publishBlogEntriesForWeb:"), &DiaryWindowController::publishBlogEntriesForWeb},
        {QStringLiteral("confirmPublishBlogEntriesForWeb:"), &DiaryWindowController::confirmPublishBlogEntriesForWeb},
        {QStringLiteral("cancelPublishBlogEntriesForWeb:"), &DiaryWindowController::cancelPublishBlogEntriesForWeb},
        {QStringLiteral("previewBlogEntriesForWeb:"), &DiaryWindowController::previewBlogEntriesForWeb},
        {QStringLiteral("copy:"), &DiaryWindowController::copy},
        {QStringLiteral("paste:"), &DiaryWindowController::paste},
    };
    return table;
}

} // namespace DiaryWindowControllerToolbarFile

bool DiaryWindowController::respondsToAction(const QString &action) const
{
    return commands().contains(action);
}

void DiaryWindowController::performAction(const QString &action, QObject *sender)
{
    // For an unknown name the lookup gives a null member pointer, and the call is skipped without
    // any message.
    if (const auto command = commands().value(action))
        (this->*command)(sender);
}
