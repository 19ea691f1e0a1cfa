/*
 * Builds the form in which the browser's filters are edited and carries the result back to the
 * browser that owns the pane. Loading the view creates the grid and asks it to reload; the grid
 * then comes back through its delegate to be filled with rows bound to the working copy, so a
 * choice lands there without further code in this class. The owner and the working copy therefore
 * have to be set before the view loads. Applying hands the pane to the owner first and closes
 * afterwards, because disposal drops both.
 */
#include "DiaryBrowserFilter.h"

#include "DiaryBrowserController.h"

#include "ActivityStoreController.h"
#include "ASEquipment.h"
#include "ASSportDiary.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVStringLocalizer.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace DiaryBrowserFilterFile {

// No parent is passed for the action, so whoever collects it has to delete it; the radio helper in
// reloadLabelGridView does so once its row is built.
QAction *menuItem(const QString &title, const QVariant &value)
{
    return HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(title, value);
}

} // namespace DiaryBrowserFilterFile

using namespace DiaryBrowserFilterFile;

DiaryBrowserFilter::DiaryBrowserFilter(QWidget *parent)
    : HVViewControllerMRV(DiaryBrowserController::FilterNibName, &platform::Bundle::main(), parent)
{
}

DiaryBrowserFilter::DiaryBrowserFilter(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent)
    : HVViewControllerMRV(nibName, nibBundle, parent)
{
}

DiaryBrowserFilter::~DiaryBrowserFilter() = default;

DiaryBrowserController *DiaryBrowserFilter::owner() const
{
    return _owner;
}

// Only stores the pointer: a form that is already built keeps the diaries and equipment of the
// store it was built from.
void DiaryBrowserFilter::setOwner(DiaryBrowserController *owner)
{
    _owner = owner;
}

HVLabelGridView *DiaryBrowserFilter::filterGridView() const
{
    return ibFilterGridView;
}

QString DiaryBrowserFilter::nibName() const
{
    // Never returns an empty name, which matters because localizedStringForKey uses the result as
    // the name of a text table.
    const QString name = HVViewControllerMRV::nibName();
    return name.isEmpty() ? DiaryBrowserController::FilterNibName : name;
}

// ---- The view ----

void DiaryBrowserFilter::loadView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("filterScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    ibFilterGridView = new HVLabelGridView(QRectF(0, 0, 240, 300));
    ibFilterGridView->setObjectName(QStringLiteral("filterGridView"));
    // The delegate has to be in place before the reload at the end, since the rows are added
    // through configureModelDisplayDataSource.
    ibFilterGridView->setDelegate(this);
    scroll->setWidget(ibFilterGridView);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    _cancelButton = new QPushButton(QStringLiteral("cancel"), this);
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _applyButton = new QPushButton(QStringLiteral("apply"), this);
    _applyButton->setObjectName(QStringLiteral("applyButton"));
    _applyButton->setDefault(true);
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_applyButton);
    layout->addLayout(buttons);
    connect(_applyButton.data(), &QPushButton::clicked, this, [this] { apply(_applyButton); });
    connect(_cancelButton.data(), &QPushButton::clicked, this, [this] { cancel(_cancelButton); });
    setView(this);
    // Loading builds the form from the working copy.
    ibFilterGridView->reloadData();
}

void DiaryBrowserFilter::viewDidLoad()
{
    HVViewControllerMRV::viewDidLoad();
    if (ibFilterGridView) {
        ibFilterGridView->setTopMargin(0);
        ibFilterGridView->updateLayout();
    }
}

// ---- The form ----

void DiaryBrowserFilter::configureModelDisplayDataSource(HVModelDisplayDataSource *dataSource)
{
    // A data source that is not a label grid is ignored, as the rows below exist only in grid
    // form.
    if (auto *grid = dynamic_cast<HVLabelGridView *>(dataSource))
        reloadLabelGridView(grid);
}

void DiaryBrowserFilter::reloadLabelGridView(HVLabelGridView *gridView)
{
    if (!gridView)
        return;
    // Every radio row binds to the working copy, so without one the method stops before it adds
    // the first row and the grid gets none.
    if (!_workFilterPredicateCollection) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.workFilterPredicateCollection");
        return;
    }
    // The owner's store wins because the browser may have been given one of its own; the shared
    // store serves a pane without an owner.
    const auto store = _owner ? _owner->storeController() : ActivityStoreController::sharedStoreController();
    const auto key = [this](const QString &text) { return localizedStringForKey(text); };
    const auto header = [&](const QString &identifier, const QString &labelKey) {
        gridView->addRowWithIdentifier(identifier, HVStringLocalizer::localize(labelKey, this),
                                       HVModelDisplayGroupHeaderType, 0);
    };
    // The list is taken by value, but the copy holds the same action pointers. Deleting them here
    // also ends the caller's actions, so a caller must not touch its list after this call.
    const auto radio = [&](const QString &identifier, QList<QAction *> items) {
        // "Show all" is an item with a null object as its value, not a missing choice. The
        // calendar row thus gets four items: this one, then ten weeks, six months and one year.
        items.prepend(menuItem(key(QStringLiteral("displayAll")), platform::null()));
        gridView->addRadioMenuRowWithIdentifier(identifier, items);
        // The matrix has copied the titles and values.
        qDeleteAll(items);
        // The identifier serves twice, as the row's name and as the key in the working copy. A row
        // called "calendar" reads and writes the entry "calendar", so renaming a row would detach
        // it from its filter.
        gridView->bindValueOfRowWithIdentifier(identifier, _workFilterPredicateCollection, identifier);
    };

    header(QStringLiteral("section_diaries"), QStringLiteral("diaries"));
    // Without a store, or with no diaries, the section still appears and offers just "show all".
    // The equipment and workout type sections are left out entirely in that case.
    QList<QAction *> diaries;
    if (store) {
        for (const auto &diary : store->allDiariesForAthlete(store->activeAthlete()))
            diaries << menuItem(diary->title(), platform::toVariant(diary));
    }
    radio(DiaryKey, diaries);

    header(QStringLiteral("section_calendar"), QStringLiteral("calendar"));
    radio(CalendarKey, {menuItem(key(QStringLiteral("displayLastTenWeeks")), DiaryBrowserController::TenWeeksBack),
                        menuItem(key(QStringLiteral("displayLastSixMonth")), DiaryBrowserController::SixMonthsBack),
                        menuItem(key(QStringLiteral("displayLastYear")), DiaryBrowserController::OneYearBack)});

    header(QStringLiteral("section_profile"), QStringLiteral("profile"));
    radio(ProfileKey,
          {menuItem(key(QStringLiteral("flagged")), DiaryBrowserController::FlaggedProfile),
           menuItem(key(QStringLiteral("displaySimilarDistance")), DiaryBrowserController::SimilarDistanceProfile),
           menuItem(key(QStringLiteral("displaySimilarLocation")), DiaryBrowserController::SimilarLocationProfile),
           menuItem(key(QStringLiteral("displayVisibleLocation")), DiaryBrowserController::VisibleLocationProfile)});

    const auto equipment =
        store ? store->allEquipmentsForActiveSportDiaryOrderedByUsageDateDescendingLimitCount(EquipmentLimit)
              : std::nullopt;
    if (equipment && !equipment->isEmpty()) {
        header(QStringLiteral("section_equipment"), QStringLiteral("equipment"));
        QList<QAction *> items;
        // The store's list may run one past the limit; the row offers the limit.
        for (const auto &item : equipment->mid(0, qsizetype(EquipmentLimit)))
            items << menuItem(item->valueForKey(QStringLiteral("title")).toString(), platform::toVariant(item));
        radio(EquipmentKey, items);
    }

    // No list and an empty list are treated alike. The type string is both the title and the
    // stored value, so it is shown without localization.
    const auto workoutTypes = store ? store->allWorkoutTypesForActiveSportDiary() : std::nullopt;
    if (workoutTypes && !workoutTypes->isEmpty()) {
        header(QStringLiteral("section_workoutType"), QStringLiteral("workoutType"));
        QList<QAction *> items;
        for (const QString &type : *workoutTypes)
            items << menuItem(type, type);
        radio(WorkoutTypeKey, items);
    }
}

// ---- Opening and closing ----

void DiaryBrowserFilter::open(QObject *sender)
{
    HVViewControllerMRV::open(sender);
}

void DiaryBrowserFilter::apply(QObject *sender)
{
    // The commit must come before closing: disposal resets the working copy and clears the owner,
    // after which there would be nothing to hand over and nobody to receive it.
    if (_owner)
        _owner->commitSubPane(this);
    closeView(sender);
}

void DiaryBrowserFilter::cancel(QObject *sender)
{
    // Closing without a commit drops the working copy; the browser's filters stay.
    closeView(sender);
}

void DiaryBrowserFilter::closeView(QObject *sender)
{
    // Disposal clears the owner: it is taken first.
    const QPointer<DiaryBrowserController> owner = _owner;
    HVViewControllerMRV::closeView(sender);
    // The local pointer becomes null if the browser is destroyed while the base class closes the
    // view, and the notification is then skipped.
    if (owner)
        owner->finalizeCloseSubPane(this);
}

void DiaryBrowserFilter::dispose()
{
    // From here on apply no longer commits, and a reload of the form would stop at its check for
    // the working copy.
    _owner = nullptr;
    _workFilterPredicateCollection.reset();
    if (ibFilterGridView)
        ibFilterGridView->dispose();
    HVViewControllerMRV::dispose();
}

QString DiaryBrowserFilter::localizedStringForKey(const QString &key)
{
    // A result equal to the key counts as "not found" and sends the search on: base class, the
    // pane's own table, "MyDocument", then "DiaryWindow". The first differing text wins, and a key
    // that is found nowhere is returned unchanged.
    QString result = HVViewControllerMRV::localizedStringForKey(key);
    if (result == key)
        result = HVApplicationLocalizer::localize(key, nibName());
    if (result == key)
        result = HVApplicationLocalizer::localize(key, QStringLiteral("MyDocument"));
    if (result == key)
        result = HVApplicationLocalizer::localize(key, QStringLiteral("DiaryWindow"));
    return result;
}
