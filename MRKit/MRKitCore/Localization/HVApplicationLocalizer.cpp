/*
 * Translates the texts of a widget tree in place, taking the text a widget shows as the lookup
 * key. The static entry points build a short-lived localizer from a table and bundle or from a
 * controller, and the instance then walks the tree, parents before children. One method handles a
 * single widget by its class, and its result tells the walk whether to descend. Plain texts ask
 * the controller first and the tables second, while menus and combo boxes use the main-menu
 * tables. Since translations overwrite the keys, a second run would look up the translated text.
 */
#include "HVApplicationLocalizer.h"

#include "HVMainMenuLocalizer.h"
#include "HVStringLocalizerDelegate.h"
#include "Localizable.h"
#include "Menu+Localization.h"
#include "View+Localization.h"

#include "HVKeyValueBindingAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyValueBinding.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCalendar>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QWidgetAction>

namespace {

// Menus are looked up in the main-menu tables whatever the localiser's table, bundle or
// controller: the kit's "HVMainMenu" first, then the application's "MainMenu".
QString menuText(const QString &key)
{
    // Getting the key back counts as a miss, so an entry whose translation equals its key also
    // goes on to the application's table.
    const QString text = HVMainMenuLocalizer::localizationForKey(key);
    if (text != key)
        return text;
    return HVApplicationLocalizer::localize(key, QStringLiteral("MainMenu"));
}

// The header of an item view that shows columns, or nullptr.
QHeaderView *columnHeader(QWidget *view)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    return nullptr;
}

// Runs one localisation with a controller; the localiser is disposed afterwards, so that it
// holds the controller no longer than the run.
template<typename Run>
void runWithController(HVStringLocalizerDelegate *controller, Run run)
{
    HVApplicationLocalizer localizer;
    localizer.setViewController(controller);
    run(localizer);
    localizer.dispose();
}

} // namespace

HVApplicationLocalizer::HVApplicationLocalizer() = default;

// A null bundle becomes the main bundle here, so the static localizeView can pass its argument on
// unchecked.
HVApplicationLocalizer::HVApplicationLocalizer(const QString &table, const platform::Bundle *bundle)
    : _table(table)
    , _bundle(bundle ? bundle : &platform::Bundle::main())
{
}

HVApplicationLocalizer::~HVApplicationLocalizer()
{
    dispose();
}

void HVApplicationLocalizer::dispose()
{
    // Clearing the controller is all that disposal does, so the destructor's call after
    // runWithController has already disposed merely sets null again.
    setViewController(nullptr);
}

std::unique_ptr<HVApplicationLocalizer> HVApplicationLocalizer::applicationLocalizer()
{
    return std::make_unique<HVApplicationLocalizer>();
}

// ---- Class operations ----

void HVApplicationLocalizer::localizeWindow(QWidget *window, const QString &table, const platform::Bundle *bundle)
{
    HVApplicationLocalizer localizer(table, bundle ? bundle : &platform::Bundle::main());
    localizer.localizeWindow(window);
}

void HVApplicationLocalizer::localizeView(QWidget *view, const QString &table, const platform::Bundle *bundle)
{
    // Starts the full walk from the view. The one-argument member localizeView would treat this
    // single widget and leave its children alone.
    HVApplicationLocalizer localizer(table, bundle);
    localizer.localizeSubViewsOfView(view);
}

void HVApplicationLocalizer::localizeView(QWidget *view, HVStringLocalizerDelegate *controller)
{
    runWithController(controller, [view](HVApplicationLocalizer &localizer) { localizer.localizeSubViewsOfView(view); });
}

void HVApplicationLocalizer::localizeWindow(QWidget *window, HVStringLocalizerDelegate *controller)
{
    runWithController(controller, [window](HVApplicationLocalizer &localizer) { localizer.localizeWindow(window); });
}

void HVApplicationLocalizer::localizeMenu(QMenu *menu, HVStringLocalizerDelegate *controller)
{
    runWithController(controller, [menu](HVApplicationLocalizer &localizer) { localizer.localizeMenu(menu); });
}

void HVApplicationLocalizer::localizeToolbarItem(QAction *item, HVStringLocalizerDelegate *controller)
{
    if (!item)
        return;
    // The widget to localise is the action's own default widget if it has one, otherwise the one a
    // toolbar made for it. The search ends at the first toolbar that yields a widget; with none
    // found, nothing is done.
    QWidget *itemView = nullptr;
    if (auto *widgetAction = qobject_cast<QWidgetAction *>(item))
        itemView = widgetAction->defaultWidget();
    const QList<QObject *> holders = item->associatedObjects();
    for (QObject *holder : holders) {
        if (itemView)
            break;
        if (auto *toolbar = qobject_cast<QToolBar *>(holder))
            itemView = toolbar->widgetForAction(item);
    }
    if (!itemView)
        return;
    runWithController(controller, [itemView](HVApplicationLocalizer &localizer) { localizer.localizeView(itemView); });
}

QString HVApplicationLocalizer::localize(const QString &key, const QString &table)
{
    return HVStringLocalizer::localize(key, table, nullptr);
}

QString HVApplicationLocalizer::localize(const QString &key)
{
    // Names neither table nor bundle and leaves the choice of both to HVStringLocalizer.
    return HVStringLocalizer::localize(key, QString(), nullptr);
}

void HVApplicationLocalizer::localizeStrings(QVariantMap *strings, const QString &table, const platform::Bundle *bundle)
{
    if (!strings)
        return;
    // The values are the lookup keys and are overwritten, while the map's own keys stay: an entry
    // "title" holding "Open" looks up "Open" and stores the answer under "title".
    for (auto entry = strings->begin(); entry != strings->end(); ++entry)
        entry.value() = HVStringLocalizer::localize(entry.value().toString(), table, bundle);
}

// ---- The steps of a run ----

QString HVApplicationLocalizer::localizedString(const QString &key) const
{
    // Hands an empty key back as it came, so a null string stays null. localizeWindow relies on
    // this to leave an unset title alone; _localizedString would return a non-null empty string.
    if (key.isEmpty())
        return key;
    return _localizedString(key);
}

QString HVApplicationLocalizer::_localizedString(const QString &key) const
{
    if (key.isEmpty())
        return QStringLiteral("");
    // The blanks around a key are not part of it, and do not come back.
    const QString trimmedKey = key.trimmed();
    // A null answer, or the key itself, means the controller has no translation, and the table is
    // tried next. For " Name " the controller is asked for "Name"; if it answers "Name", the table
    // lookup runs with "Name" too. An empty but non-null answer is accepted and blanks the text.
    if (HVStringLocalizerDelegate *controller = viewController()) {
        const QString answer = controller->localizedStringForKey(trimmedKey);
        if (!answer.isNull() && answer != trimmedKey)
            return answer;
    }
    return HVStringLocalizer::localize(trimmedKey, _table, _bundle);
}

void HVApplicationLocalizer::localizeWindow(QWidget *window)
{
    if (!window)
        return;
    const QString title = localizedString(window->windowTitle());
    if (!title.isNull())
        window->setWindowTitle(title);
    // In a main window with a central widget the walk starts there, so tool bars and the menu bar
    // outside it are not visited. Other windows are walked from the window itself.
    QWidget *contentView = window;
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window); mainWindow && mainWindow->centralWidget())
        contentView = mainWindow->centralWidget();
    localizeSubViewsOfView(contentView);
}

void HVApplicationLocalizer::localizeSubViewsOfView(QWidget *view)
{
    if (!view)
        return;
    // The children as they are at the start: a view localised here may add widgets of its own.
    const QList<QWidget *> subviews = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    localizeView(view);
    // A std::function because the lambda must call itself by name. Unlike the list above, a
    // subview's children are read after it was localised, so widgets it adds at that moment are
    // visited too. A false result ends the descent at that widget.
    std::function<void(QWidget *)> walk = [&](QWidget *subview) {
        if (!localizeView(subview))
            return;
        const QList<QWidget *> children = subview->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children)
            walk(child);
    };
    for (QWidget *subview : subviews)
        walk(subview);
}

bool HVApplicationLocalizer::localizeView(QWidget *view)
{
    if (!view)
        return false;
    for (const QString &binding : {platform::ValueBinding, platform::ContentBinding, platform::ContentValuesBinding})
        localizePlaceholdersForView(view, binding);
    // The result is not used: a view that localises itself still gets the handling of its widget
    // class below.
    localizeCustomSubViews(view);

    const auto menuBlock = [](const QString &key) { return menuText(key); };
    if (auto *datePicker = qobject_cast<QDateTimeEdit *>(view)) {
        // A default QCalendar is the Gregorian one and replaces whatever calendar the field had.
        datePicker->setCalendar(QCalendar());
    } else if (auto *popUpButton = qobject_cast<QComboBox *>(view)) {
        // Items of a combo box count as menu items, so they are looked up through menuText and not
        // through this localizer's controller or table.
        Localization::localizeComboBox(popUpButton, menuBlock);
    } else if (auto *button = qobject_cast<QAbstractButton *>(view)) {
        // A button with a drop-down menu is the platform's pull-down button: its items are
        // menu items.
        if (QMenu *menu = Localization::dropDownMenu(button))
            localizeMenu(menu);
        const QString title = localizedString(button->text());
        // Without a new title the button is not touched, so an untranslated check box also keeps
        // its size.
        if (title != button->text()) {
            button->setText(title);
            // A check box grows or shrinks to its new title; other buttons keep their frames.
            if (qobject_cast<QCheckBox *>(button))
                button->adjustSize();
        }
    } else if (auto *box = qobject_cast<QGroupBox *>(view)) {
        box->setTitle(localizedString(box->title()));
    } else if (auto *segments = qobject_cast<QTabBar *>(view)) {
        // A tab bar on its own is the platform's segmented control.
        for (int index = 0; index < segments->count(); ++index) {
            segments->setTabText(index, localizedString(segments->tabText(index)));
            segments->setTabToolTip(index, localizedString(segments->tabToolTip(index)));
        }
    } else if (auto *tabView = qobject_cast<QTabWidget *>(view)) {
        // Each page gets a complete walk of its own here. The false returned at the end then stops
        // the caller's walk, which would otherwise reach the inner tab bar and pages and look up
        // their translated texts as keys.
        for (int index = 0; index < tabView->count(); ++index) {
            tabView->setTabText(index, localizedString(tabView->tabText(index)));
            localizeSubViewsOfView(tabView->widget(index));
        }
    } else if (auto *field = qobject_cast<QLineEdit *>(view)) {
        // An empty text or placeholder comes back unchanged, so an empty field stays empty.
        field->setText(localizedString(field->text()));
        field->setPlaceholderText(localizedString(field->placeholderText()));
    } else if (auto *label = qobject_cast<QLabel *>(view)) {
        // Labels are the platform's non-editable text fields.
        label->setText(localizedString(label->text()));
    } else if (QHeaderView *header = columnHeader(view)) {
        // columnHeader answers only for table and tree views, which are both item views, so this
        // cast succeeds whenever a header was found.
        auto *tableView = qobject_cast<QAbstractItemView *>(view);
        for (int column = 0; column < header->count(); ++column)
            localizeTableColumn(tableView, column);
    }

    // Done for widgets of every class, including those that matched no branch above.
    view->setToolTip(localizedString(view->toolTip()));
    // A tab view's pages were walked above.
    return !qobject_cast<QTabWidget *>(view);
}

void HVApplicationLocalizer::localizeTableColumn(QAbstractItemView *tableView, int column)
{
    QAbstractItemModel *model = tableView ? tableView->model() : nullptr;
    if (!model)
        return;
    // A column that shows an image in its header keeps its title as it is.
    const QVariant image = model->headerData(column, Qt::Horizontal, Qt::DecorationRole);
    if (image.isValid() && !image.isNull())
        return;
    const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const QString text = localizedString(title);
    // The title belongs to the model, so other views on the same model show the new text as well.
    // A model that does not accept header data returns false and the old title remains. Writing
    // only real changes spares the views needless header updates.
    if (text != title)
        model->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole);
}

void HVApplicationLocalizer::localizeMenu(QMenu *menu)
{
    Localization::localizeWithLocalizationBlock(menu, [](const QString &key) { return menuText(key); });
}

void HVApplicationLocalizer::localizePlaceholdersForView(QWidget *view, const QString &binding)
{
    // Only views that keep binding records of their own have placeholders to show.
    auto *bindings = dynamic_cast<HVKeyValueBindingAdditions *>(view);
    HVBindingInfoContainer *container = bindings ? bindings->bindingInfoContainer() : nullptr;
    if (!container || !container->contains(binding))
        return;
    QVariantMap &info = (*container)[binding];
    // toMap gives a copy, so edits to the options reach the view's record only through the insert
    // at the end. info, in contrast, refers to the stored entry itself.
    QVariantMap options = info.value(platform::OptionsKey).toMap();
    bool changed = false;
    for (const QString &marker : {platform::MultipleValuesPlaceholderBindingOption, platform::NullPlaceholderBindingOption,
                                  platform::NoSelectionPlaceholderBindingOption,
                                  platform::NotApplicablePlaceholderBindingOption}) {
        const QVariant placeholder = options.value(marker);
        // This skips markers that are not set, whose value is an invalid variant, as well as
        // placeholders that are not strings, such as numbers.
        if (placeholder.typeId() != QMetaType::QString)
            continue;
        const QString text = localizedString(placeholder.toString());
        if (text != placeholder.toString()) {
            options.insert(marker, text);
            changed = true;
        }
    }
    if (changed)
        info.insert(platform::OptionsKey, options);
}

bool HVApplicationLocalizer::localizeCustomSubViews(QWidget *view)
{
    auto *localizable = dynamic_cast<Localizable *>(view);
    if (!localizable)
        return false;
    // The view receives this localizer, so it can look up its texts with the same controller,
    // table and bundle as the rest of the run.
    localizable->localize(*this);
    return true;
}
