/*
 * Builds the rows of a form grid, from plain labels and text fields to tables, switches, popups
 * and radio lists, and equips rows with help, info, link and update buttons. The add methods
 * create an HVLabelGridViewItem, directly or through makeRowWithIdentifier, set its display type,
 * geometry and, where it has one, its widget, and hand it to addRow last. Choices in popup and
 * radio rows flow back through takeValueFromMenu on the item. The setters for help, info, link and
 * update work on rows already added, since they look the row up by identifier. A click on a help,
 * info or link button is traced back to its row through rowForInfoButton, which searches the
 * shared list _content.
 */
#include "HVLabelGridView.h"

#include "HVDebug.h"
#include "HVLabelGridViewDelegate.h"
#include "HVOnOffSwitch.h"
#include "HVRatingLevelIndicator.h"
#include "HVTraceLog.h"
#include "HVPopupButton.h"
#include "HVViewStyle.h"
#include "Control+MRKitAdditions.h"
#include "Image+MRImageTemplateNamedIcon.h"
#include "Image+UXKit.h"
#include "MenuItem+HVKitAdditions.h"
#include "String+HVPlattformOSString.h"

#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Net/PlaceholderAddress.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QScrollArea>
#include <QTextEdit>
#include <QTextOption>
#include <QToolButton>

#include <limits>

namespace HVLabelGridViewRows {

// A content width that spans the form, and content offsets that start at the side margin.
constexpr double SpanningWidth = std::numeric_limits<float>::max();
// The largest float converts to double without rounding, so a comparison with this marker for
// equality is exact.
constexpr double SideMarginOffset = -double(std::numeric_limits<float>::max());
// Equals -(2^31 - 1), also exact in a double. The radio rows use this marker, while rows with the
// label above use the float one; the two are different values, so a test for one does not catch
// the other.
constexpr double SideMarginIntOffset = -2147483647.0;

// Returns true when the condition holds, otherwise whatever hvdebug::fail returns after being
// given the text. Some callers test the result and leave or skip an entry; others ignore it, so
// that the check reports and the work goes on.
bool ensure(bool condition, const char *expression, const hvdebug::CheckSite &site)
{
    if (condition)
        return true;
    return hvdebug::fail(site, QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(expression)));
}

// Starts from the application's font, so family and style follow it. The size is in pixels and
// loses its fraction: 11.9 becomes 11. It has to be at least 1, as QFont takes no pixel size of
// zero or less.
QFont fontOfSize(double size, bool bold = false)
{
    QFont font = QApplication::font();
    font.setPixelSize(int(size));
    font.setBold(bold);
    return font;
}

// A text field that shows text and takes none: not bezeled, no background.
QLabel *newLabelField(const QString &string)
{
    auto *label = new QLabel(string);
    // Without this QLabel guesses the format, and a model text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(false);
    label->setFrameShape(QFrame::NoFrame);
    // A text cell keeps its text 2 points from its left and right edges.
    label->setContentsMargins(2, 0, 2, 0);
    return label;
}

// Chooses between wrapping at words and one line cut off with an ellipsis. The line break mode is
// set for whatever widget comes in; a QLabel also has a word wrap flag of its own, which has to
// agree with it.
void setWraps(QWidget *field, bool wraps)
{
    MRKitAdditions::setLineBreakMode_env(field, wraps ? HVPlattformOSString::HVLineBreakByWordWrapping
                                                      : HVPlattformOSString::HVLineBreakByTruncatingTail);
    if (auto *label = qobject_cast<QLabel *>(field))
        label->setWordWrap(wraps);
}

// Lets the user select and copy the text without editing it. Selection by keyboard also makes
// QLabel accept focus on a click.
void setSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// An editable field without background of its own.
QLineEdit *newEditableField(bool bezeled)
{
    auto *field = new QLineEdit;
    // Title rows pass false and get a field that looks like plain text until it is edited; the
    // ordinary text rows pass true.
    field->setFrame(bezeled);
    field->setAutoFillBackground(false);
    return field;
}

// A plain text view without background.
QTextEdit *newTextView(const QString &string, bool editable)
{
    auto *view = new QTextEdit;
    // Pasted text loses its formatting, so the view's content is plain text whatever the clipboard
    // holds.
    view->setAcceptRichText(false);
    view->setPlainText(string);
    view->setReadOnly(!editable);
    view->setFrameShape(QFrame::NoFrame);
    view->setAutoFillBackground(false);
    // A QTextEdit paints its text area through the viewport, a widget of its own, so switching off
    // the background of the outer view is not enough.
    view->viewport()->setAutoFillBackground(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Removes the margin QTextDocument puts around the text by default, so that the text starts at
    // the very edge of the view.
    view->document()->setDocumentMargin(0);
    QTextOption option = view->document()->defaultTextOption();
    // Breaks at word boundaries and, if a single word is wider than the view, inside it. With the
    // scroll bars off, the end of such a word could not be reached otherwise.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->document()->setDefaultTextOption(option);
    return view;
}

// Not editable, so the user can pick from the entries but type nothing;
// addComboBoxRowWithIdentifier makes its own editable box instead.
QComboBox *newPopupButton()
{
    auto *popup = new QComboBox;
    popup->setEditable(false);
    return popup;
}

// The kit's image of the name at the size of an accessory button's image.
QIcon namedImage(const QString &name)
{
    return UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("MRKit")), QSizeF(16, 16));
}

// The bundle's image file itself: the cell's two states need two separate sets of pixmaps.
QIcon resourceImage(const QString &name)
{
    // Goes by path and not through the named image lookup, so each call yields an icon of its own.
    const platform::Bundle &bundle = platform::Bundle::named(QStringLiteral("MRKit"));
    const QString path = bundle.pathForResource(name, QStringLiteral("svg"));
    return QIcon(path);
}

// An accessory button as the form's rows show them: no title, no border, sized to fit.
platform::Button *newAccessoryButton(const QIcon &image, platform::Button::ButtonType type)
{
    // The button comes back without a parent. installInfoButton hands it to the row and, if the
    // row is already on show, to the grid.
    auto *button = new platform::Button;
    button->setTitle(QString());
    button->setImage(image);
    button->setBordered(false);
    button->setButtonType(type);
    // toggelHelpForGridViewItem reads the checked state to tell open from closed, so both button
    // types used here start as checkable. setURL and setUpdateAction turn this off again, as a
    // click there merely triggers something.
    button->setCheckable(type == platform::Button::OnOffButton || type == platform::Button::MomentaryChangeButton);
    button->setChecked(false);
    // Comes after title, image and border are set, because the size hint depends on them.
    button->resize(button->sizeHint());
    return button;
}

// Accepts http and https with a host, in upper or lower case. A file or mailto scheme is turned
// down, and so is an http address that has a path but no host.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace HVLabelGridViewRows

// A macro, so that HV_CHECK_SITE is expanded where the check stands and not inside ensure. The
// explicit cast lets shared pointers be passed as conditions, since they do not convert to bool by
// themselves in an argument.
#define HVRowsEnsure(condition, text) \
    HVLabelGridViewRows::ensure(static_cast<bool>(condition), text, HV_CHECK_SITE(false))

// ---- Making rows ----

std::shared_ptr<HVLabelGridViewItem> HVLabelGridView::makeRowWithIdentifier(const QString &identifier,
                                                                           const QString &labelString, qint32 layout)
{
    namespace rows = HVLabelGridViewRows;
    // Null and empty differ here: an empty label is accepted, a null QString is reported. The row
    // is built in either case.
    HVRowsEnsure(!labelString.isNull(), "labelString");
    auto row = HVLabelGridViewItem::labelGridViewItem();
    row->setIdentifier(identifier);
    QLabel *label = rows::newLabelField(labelString);
    // Labels start as a single truncated line; the text field and table rows switch wrapping on
    // again for the row they get back.
    rows::setWraps(label, false);
    // The layout decides the starting geometry. With the label above, the content gets a height of
    // 180, an offset of -12 and may grow; callers can replace these values, as
    // addTextFieldRowWithIdentifier does with its own height and -18.
    switch (layout) {
    case HVLabelGridLayoutLabelAbove:
        row->setContentViewSize(QSizeF(0, 180));
        row->setContentViewOffset(QPointF(rows::SideMarginOffset, -12));
        row->setVerticallyFlexible(true);
        break;
    case HVLabelGridLayoutLabelBeside:
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    row->setLabelView(label);
    row->setLabelAlignment(layout);
    // The row is not in the grid yet. The caller still has to set content and type and then call
    // addRow.
    return row;
}

// Adds a row of a simple kind chosen by type, with an empty widget to be filled later. Kinds that
// need more than an identifier and a label have add methods of their own.
void HVLabelGridView::addRowWithIdentifier(const QString &identifier, const QString &labelString,
                                           HVModelDisplayType type, qint32 layout)
{
    namespace rows = HVLabelGridViewRows;
    QWidget *content = nullptr;
    switch (type) {
    case HVModelDisplayLabelType: {
        QLabel *field = rows::newLabelField(QString());
        rows::setSelectable(field);
        rows::setWraps(field, false);
        content = field;
        break;
    }
    case HVModelDisplayTextFieldType:
        content = rows::newEditableField(true);
        break;
    case HVModelDisplayTextViewType:
        content = rows::newTextView(QString(), true);
        break;
    case HVModelDisplayCheckBoxType: {
        // A check box carries its label as its title; the row has no label of its own.
        auto *checkBox = new QCheckBox(labelString);
        // This row is finished and added here, ahead of the shared code below, because
        // makeRowWithIdentifier would give it a second label.
        auto row = HVLabelGridViewItem::labelGridViewItem();
        row->setIdentifier(identifier);
        row->setContentViewOffset(QPointF(-18, 0));
        row->setLabelAlignment(layout);
        row->setContentViewType(type);
        row->setContentView(checkBox);
        addRow(row);
        return;
    }
    case HVModelDisplayRatingType: {
        auto *rating = new HVRatingLevelIndicator;
        rating->sizeToFit();
        content = rating;
        break;
    }
    case HVModelDisplayPopupMenuType:
        content = rows::newPopupButton();
        break;
    // Group and section headers end up here with no content widget: their label is the row, and
    // the adorner made below is drawn with it.
    default:
        break;
    }

    auto row = makeRowWithIdentifier(identifier, labelString, layout);
    row->setContentViewType(type);
    row->setContentView(content);
    // The adorner starts with the grid's present size as its frame. Both kinds of header get a
    // border of width 1 but on different edges, and only the group header has a gradient.
    if (type == HVModelDisplayGroupHeaderType) {
        auto *adorner = new HVBackgroundView(QRectF(QPointF(0, 0), size()));
        adorner->setGradientType(1);
        adorner->setBorderColor(HVViewStyle::sharedDefaultStyle()->paneFrameColor());
        adorner->setBorderEdges(40);
        adorner->setBorderWidth(1);
        row->setAdornerView(adorner);
    } else if (type == HVModelDisplaySectionHeaderType) {
        auto *adorner = new HVBackgroundView(QRectF(QPointF(0, 0), size()));
        adorner->setBorderColor(Qt::black);
        adorner->setBorderWidth(1);
        adorner->setBorderEdges(32);
        adorner->setObjectName(identifier);
        row->setAdornerView(adorner);
    }
    addRow(row);
}

void HVLabelGridView::addSelectionStatusFieldRowWithIdentifier(const QString &identifier,
                                                               const QString &statusString, double height)
{
    namespace rows = HVLabelGridViewRows;
    QLabel *field = rows::newLabelField(statusString);
    rows::setWraps(field, true);
    field->setFont(rows::fontOfSize(18));
    QPalette palette = field->palette();
    // Takes the disabled text colour for an enabled label, so the status looks dimmed while the
    // widget itself stays active. The colour is set for all palette groups and does not change
    // with the window's activation.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    field->setPalette(palette);
    field->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto row = HVLabelGridViewItem::labelGridViewItem();
    row->setIdentifier(identifier);
    row->setContentView(field);
    row->setContentViewType(HVModelDisplayStatusType);
    row->setContentViewSize(QSizeF(rows::SpanningWidth, height));
    row->setLabelAlignment(HVLabelGridLayoutFullWidth);
    addRow(row);
}

void HVLabelGridView::addEditableTitleFieldRowWithIdentifier(const QString &identifier)
{
    namespace rows = HVLabelGridViewRows;
    QLineEdit *field = rows::newEditableField(false);
    // A QLineEdit is no QLabel, so setWraps reaches only the line break mode here.
    rows::setWraps(field, true);
    field->setFont(rows::fontOfSize(20, true));

    auto row = HVLabelGridViewItem::labelGridViewItem();
    row->setIdentifier(identifier);
    row->setContentView(field);
    row->setContentViewType(HVModelDisplayTitleType);
    row->setContentViewSize(QSizeF(rows::SpanningWidth, 0));
    row->setLabelAlignment(HVLabelGridLayoutFullWidth);
    addRow(row);
}

void HVLabelGridView::addDescriptionFieldRowWithIdentifier(const QString &identifier, const QString &string)
{
    namespace rows = HVLabelGridViewRows;
    QLabel *field = rows::newLabelField(string);
    rows::setWraps(field, true);

    auto row = HVLabelGridViewItem::labelGridViewItem();
    row->setIdentifier(identifier);
    row->setContentView(field);
    row->setContentViewType(HVModelDisplayDescriptionType);
    row->setContentViewSize(QSizeF(rows::SpanningWidth, 0));
    row->setLabelAlignment(HVLabelGridLayoutFullWidth);
    // Adds to the margin the new item already has instead of replacing it, so the extra 3 remain
    // if the item's default changes.
    row->setBottomMargin(row->bottomMargin() + 3);
    addRow(row);
}

// Shares the display type of the description row, but the text starts empty and can be selected.
// The height is compared strictly: with a _rowHeight of 20, a height of 20 gives one truncated
// line and 21 already wraps.
void HVLabelGridView::addCommentFieldRowWithIdentifier(const QString &identifier, double height)
{
    namespace rows = HVLabelGridViewRows;
    QLabel *field = rows::newLabelField(QString());
    // A comment of one row's height shows one line; a taller one wraps.
    rows::setWraps(field, height > _rowHeight);
    rows::setSelectable(field);

    auto row = HVLabelGridViewItem::labelGridViewItem();
    row->setIdentifier(identifier);
    row->setContentView(field);
    row->setContentViewType(HVModelDisplayDescriptionType);
    row->setContentViewSize(QSizeF(rows::SpanningWidth, height));
    row->setLabelAlignment(HVLabelGridLayoutFullWidth);
    row->setBottomMargin(row->bottomMargin() + 3);
    addRow(row);
}

void HVLabelGridView::addTextFieldRowWithIdentifier(const QString &identifier, const QString &labelString,
                                                    double height)
{
    namespace rows = HVLabelGridViewRows;
    // Begins with the geometry for a label above; size, offset and flexibility are then set again
    // below, so the height of 180 from makeRowWithIdentifier does not survive.
    auto row = makeRowWithIdentifier(identifier, labelString, HVLabelGridLayoutLabelAbove);
    rows::setWraps(row->labelView(), true);
    QLineEdit *field = rows::newEditableField(true);
    rows::setWraps(field, true);
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    row->setContentView(field);
    row->setContentViewType(HVModelDisplayTextViewType);
    row->setContentViewSize(QSizeF(rows::SpanningWidth, height));
    row->setContentViewOffset(QPointF(rows::SideMarginOffset, -18));
    row->setVerticallyFlexible(true);
    row->setTopMargin(0);
    addRow(row);
}

void HVLabelGridView::addTableViewRow(QWidget *view, const QString &identifier, const QString &labelString,
                                      double height)
{
    namespace rows = HVLabelGridViewRows;
    std::shared_ptr<HVLabelGridViewItem> row;
    // A null label means a table across the full width with no label at all. An empty but non-null
    // string takes the first branch and gives a row with a blank label above the table.
    if (!labelString.isNull()) {
        row = makeRowWithIdentifier(identifier, labelString, HVLabelGridLayoutLabelAbove);
        rows::setWraps(row->labelView(), true);
        row->setContentViewOffset(QPointF(rows::SideMarginOffset, -12));
        row->setTopMargin(0);
    } else {
        row = HVLabelGridViewItem::labelGridViewItem();
        row->setIdentifier(identifier);
        row->setContentViewOffset(QPointF(0, 0));
        row->setLabelAlignment(HVLabelGridLayoutFullWidth);
        row->setTopMargin(-8);
    }
    row->setContentView(view);
    row->setContentViewSize(QSizeF(rows::SpanningWidth, height));
    row->setVerticallyFlexible(true);
    row->setContentViewType(HVModelDisplayTableViewType);
    addRow(row);
}

void HVLabelGridView::addOnOffSwitchRowWithIdentifier(const QString &identifier, const QString &labelString,
                                                      const platform::ObjectPtr &target, const QString &keyPath,
                                                      std::function<void(bool on)> actionBlock)
{
    auto row = makeRowWithIdentifier(identifier, labelString, HVLabelGridLayoutLabelBeside);
    auto *onOffSwitch = new HVOnOffSwitch;
    // The block is moved into the switch before the binding is made, so it is already in place if
    // binding sets a first value.
    onOffSwitch->setActionBlock(std::move(actionBlock));
    // The switch's own binding, not listed among the row's: the grid ends it with the row.
    if (target && !keyPath.isEmpty())
        onOffSwitch->bind(platform::ValueBinding, target, keyPath, std::nullopt);
    row->setContentView(onOffSwitch);
    row->setContentViewType(HVModelDisplayOnOffSwitchType);
    addRow(row);
}

// Undoes the binding made in addOnOffSwitchRowWithIdentifier. It can be called for a row of any
// kind: with other content, or none, the cast gives null and nothing happens.
void HVLabelGridView::unbindOnOffSwitch(const HVLabelGridViewItem &row)
{
    if (auto *onOffSwitch = qobject_cast<HVOnOffSwitch *>(row.contentView()))
        onOffSwitch->unbind(platform::ValueBinding);
}

// The popup is added without entries, and nothing here connects its choices to the row, unlike in
// addPopupMenuRowWithIdentifier.
void HVLabelGridView::addRelationshipSelectionRowWithIdentifier(const QString &identifier, const QString &labelString)
{
    auto row = makeRowWithIdentifier(identifier, labelString, HVLabelGridLayoutLabelBeside);
    row->setContentView(new HVPopupButton);
    row->setContentViewType(HVModelDisplayRelationshipType);
    addRow(row);
}

void HVLabelGridView::addComboBoxRowWithIdentifier(const QString &identifier, const QString &labelString,
                                                   const platform::ObjectPtr &contentSource, const QString &keyPath)
{
    auto row = makeRowWithIdentifier(identifier, labelString, HVLabelGridLayoutLabelBeside);
    auto *comboBox = new QComboBox;
    // Has to come before the completer is used below: a QComboBox that is not editable has none,
    // and completer() would return null.
    comboBox->setEditable(true);
    comboBox->setFrame(true);
    // Text typed by the user stays in the field and is not added to the list of entries.
    comboBox->setInsertPolicy(QComboBox::NoInsert);
    // Typed text is completed from the entries.
    comboBox->completer()->setCompletionMode(QCompleter::InlineCompletion);
    comboBox->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    if (contentSource && !keyPath.isEmpty()) {
        // Keeps the first of equal objects: A, B, A gives the entries A and B. Equality is that of
        // the objects, not of their text, so two different objects with the same text both appear.
        // The list is read once, and later changes in the source do not reach it.
        QVariantList seen;
        for (const QVariant &object : platform::listElements(contentSource->valueForKeyPath(keyPath))) {
            bool known = false;
            for (const QVariant &other : std::as_const(seen))
                known = known || platform::isEqual(object, other);
            if (known)
                continue;
            // The entry shows the object's text and carries the object itself as item data.
            seen.append(object);
            comboBox->addItem(object.toString(), object);
        }
    }
    // Adding the first entry to an empty combo box selects it. Clearing the selection after the
    // loop keeps the row from showing a value nobody chose.
    comboBox->setCurrentIndex(-1);
    row->setContentView(comboBox);
    row->setContentViewType(HVModelDisplayComboBoxType);
    addRow(row);
}

void HVLabelGridView::addPopupMenuRowWithIdentifier(const QString &identifier, const QString &labelString,
                                                    const QList<QAction *> &menuItems, const QVariantMap &options)
{
    namespace rows = HVLabelGridViewRows;
    auto row = makeRowWithIdentifier(identifier, labelString, HVLabelGridLayoutLabelBeside);
    QComboBox *popup = rows::newPopupButton();
    QList<QAction *> entries;
    // The presence of the key decides, not its value. A title that is not a string is reported and
    // then converted, so the entry for no selection is made anyway; it carries the null object as
    // its data.
    if (options.contains(HVModelDisplayNilSelectionLabel)) {
        const QVariant optionsTitle = options.value(HVModelDisplayNilSelectionLabel);
        HVRowsEnsure(optionsTitle.typeId() == QMetaType::QString, "[optionsTitle isKindOfClass:[NSString class]]");
        entries.append(HVLabelGridViewItemSelectionMenuItemAdditions::menuItemWithTitle(optionsTitle.toString(),
                                                                                       platform::null()));
        entries.append(nullptr); // the separator
    }
    // Null items are reported and left out, so a null in entries can only mean the separator added
    // above.
    for (QAction *menuItem : menuItems) {
        if (!HVRowsEnsure(menuItem, "[menuItem isKindOfClass:[NSMenuItem class]]"))
            continue;
        entries.append(menuItem);
    }

    // The closures below live as long as the popup, which the row holds as its content. A shared
    // pointer in them would let the row keep itself alive through its own widget.
    std::weak_ptr<HVLabelGridViewItem> weakRow = row;
    for (QAction *entry : std::as_const(entries)) {
        if (!entry) {
            popup->insertSeparator(popup->count());
            continue;
        }
        // The popup becomes the owner of the action and deletes it along with itself, so an action
        // passed in here must not be deleted by the caller afterwards or shared with another
        // popup.
        entry->setParent(popup);
        // Separators take an index too. With an entry for no selection and two menu items, that
        // entry is at 0, the separator at 1 and the items at 2 and 3.
        const int index = popup->count();
        popup->addItem(entry->icon(), entry->text(), entry->data());
        // Text, icon and data are copied into the list; this role leads from a list entry back to
        // its action, for highlighting and for the search by action below.
        popup->setItemData(index, QVariant::fromValue(entry), HVLabelGridViewMenuItemRole);
        // Triggering an entry picks it, as choosing it in the list does.
        QObject::connect(entry, &QAction::triggered, popup, [popup, entry, weakRow] {
            for (int i = 0; i < popup->count(); ++i)
                if (popup->itemData(i, HVLabelGridViewMenuItemRole).value<QAction *>() == entry)
                    popup->setCurrentIndex(i);
            // Setting the index from code does not emit activated, so the value has to be taken
            // here explicitly.
            if (const auto target = weakRow.lock())
                target->takeValueFromMenu(entry);
        });
    }
    // Emitted for a choice by the user, not when code sets the index, so showing a model value in
    // the popup does not write it back.
    QObject::connect(popup, &QComboBox::activated, popup, [popup, weakRow](int) {
        if (const auto target = weakRow.lock())
            target->takeValueFromMenu(popup);
    });
    // The grid is the delegate of the popup's menu: told what is highlighted, and when the list
    // opens and closes.
    QObject::connect(popup, &QComboBox::highlighted, this, [this, popup](int index) {
        // An index without an action, such as the separator's, passes null.
        menuWillHighlightItem(popup, popup->itemData(index, HVLabelGridViewMenuItemRole).value<QAction *>());
    });
    // The event filter receives the list view as the watched object, and this property leads from
    // there to the popup it belongs to.
    popup->view()->setProperty(HVLabelGridViewPopupProperty, QVariant::fromValue<QObject *>(popup));
    popup->view()->installEventFilter(this);

    row->setContentView(popup);
    row->setContentViewType(HVModelDisplayPopupMenuType);
    addRow(row);
}

void HVLabelGridView::addRadioMenuRowWithIdentifier(const QString &identifier, const QList<QAction *> &menuItems)
{
    namespace rows = HVLabelGridViewRows;
    auto row = HVLabelGridViewItem::labelGridViewItem();
    row->setIdentifier(identifier);
    row->setContentViewType(HVModelDisplayRadioMenuType);

    auto *matrix = new platform::Matrix;
    const QIcon unknown = rows::resourceImage(QStringLiteral("statusUnknown"));
    const QIcon completed = rows::resourceImage(QStringLiteral("statusCompleted"));
    // The matrix calls this for new cells after this method may have returned, so both icons are
    // captured by value.
    matrix->setPrototype([unknown, completed](QWidget *parent) -> QAbstractButton * {
        // A switch-type cell, borderless, image on the left of its title: the image shows
        // whether the cell is on.
        auto *cell = new QToolButton(parent);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        cell->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The image alone shows the state: no panel of a pressed button behind it.
        cell->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
        QIcon icon;
        // Pixmaps for the shown size of 14 and for twice that, so the image stays sharp on high
        // density screens. Off uses the unknown image and On the completed one, and Qt swaps them
        // with the checked state.
        for (const int side : {14, 28}) {
            icon.addPixmap(unknown.pixmap(QSize(side, side)), QIcon::Normal, QIcon::Off);
            icon.addPixmap(completed.pixmap(QSize(side, side)), QIcon::Normal, QIcon::On);
        }
        cell->setIcon(icon);
        cell->setIconSize(QSize(14, 14));
        cell->setFont(HVLabelGridViewRows::fontOfSize(11));
        return cell;
    });
    matrix->setAutosizesCells(true);
    matrix->setEnabled(true);
    matrix->setAutoFillBackground(false);
    std::weak_ptr<HVLabelGridViewItem> weakRow = row;
    QObject::connect(matrix, &platform::Matrix::actionTriggered, matrix, [matrix, weakRow] {
        if (const auto target = weakRow.lock())
            target->takeValueFromMenu(matrix);
    });
    // Only text and data are taken from the items. The actions stay with the caller, unlike in the
    // popup row, and changing one later does not alter its cell.
    for (QAction *menuItem : menuItems) {
        if (!HVRowsEnsure(menuItem, "[menuItem isKindOfClass:[NSMenuItem class]]"))
            continue;
        QAbstractButton *cell = matrix->addRow();
        cell->setText(menuItem->text());
        platform::Matrix::setRepresentedObject(cell, menuItem->data());
    }
    row->setContentView(matrix);
    row->setContentViewOffset(QPointF(rows::SideMarginIntOffset, 0));
    addRow(row);
}

// A row with neither label nor content, whose height is its bottom margin. The identifier takes
// the number of rows present: the spacer added after three rows is named HVLabelGridViewItem_3.
void HVLabelGridView::addSpacerWithHeight(double height)
{
    auto row = HVLabelGridViewItem::labelGridViewItem();
    row->setIdentifier(QStringLiteral("HVLabelGridViewItem_%1").arg(_content.size()));
    row->setContentViewType(HVModelDisplaySpacerType);
    row->setBottomMargin(height);
    addRow(row);
}

// ---- Accessory buttons and help texts ----

void HVLabelGridView::installInfoButton(const std::shared_ptr<HVLabelGridViewItem> &row, platform::Button *button)
{
    // One accessory button per row: a new one takes the place of the old.
    if (platform::Button *old = row->infoButton(); old && old != button) {
        old->setParent(nullptr);
        delete old;
    }
    // A row that is not in the grid yet just keeps the button, still without a parent.
    row->setInfoButton(button);
    if (!_content.contains(row))
        return;
    // A grid that shows its rows already shows the new button too.
    if (row->labelView() && row->labelView()->parentWidget() == this) {
        // Changing the parent hides a widget, so show() has to follow.
        button->setParent(this);
        button->show();
    }
}

void HVLabelGridView::installHelpView(const std::shared_ptr<HVLabelGridViewItem> &row, const QString &string)
{
    QTextEdit *helpView = HVLabelGridViewRows::newTextView(string, false);
    QTextOption option = helpView->document()->defaultTextOption();
    // Replaces the mode set by newTextView: help text breaks between words only.
    option.setWrapMode(QTextOption::WordWrap);
    helpView->document()->setDefaultTextOption(option);
    if (QWidget *old = row->helpView(); old && old->parentWidget() == this) {
        old->setParent(nullptr);
        delete old;
    }
    // The view has no parent at this point. toggelHelpForGridViewItem scrolls to it only once it
    // is a child of the grid.
    row->setHelpView(helpView);
}

void HVLabelGridView::setHelpString(const QString &string, const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    // An unknown identifier is reported and leaves the grid as it was.
    if (!HVRowsEnsure(gridItem, "gridItem"))
        return;
    installHelpView(gridItem, string);
    platform::Button *button = HVLabelGridViewRows::newAccessoryButton(
        MRImageTemplateNamedIcon::imageIcon(MRImageTemplateNamedIcon::MRImageTemplateHelpIcon, QSizeF(16, 16)),
        platform::Button::OnOffButton);
    // The button itself is passed on as the sender, because it is what rowForInfoButton compares
    // with.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { toggelHelpForGridViewItem(button); });
    installInfoButton(gridItem, button);
}

void HVLabelGridView::setInfoString(const QString &string, const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVRowsEnsure(gridItem, "gridItem"))
        return;
    installHelpView(gridItem, string);
    const QIcon icon =
        MRImageTemplateNamedIcon::imageIcon(MRImageTemplateNamedIcon::MRImageTemplateInfoIcon, QSizeF(16, 16));
    platform::Button *button = HVLabelGridViewRows::newAccessoryButton(icon, platform::Button::MomentaryChangeButton);
    // The tinted copy of the same icon serves as the button's alternate image, which the help
    // button does without.
    button->setAlternateImage(UXKit::imageWithSelectedTint(icon));
    QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { toggelHelpForGridViewItem(button); });
    installInfoButton(gridItem, button);
}

void HVLabelGridView::setURL(const QUrl &url, const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVRowsEnsure(gridItem, "gridItem"))
        return;
    // These two checks only report. If the row already has a link or a button, the new link still
    // replaces the old one and installInfoButton removes the old button.
    HVRowsEnsure(gridItem->infoURL().isEmpty(), "gridItem.infoURL == ((void *)0)");
    HVRowsEnsure(!gridItem->infoButton(), "gridItem.infoButton == ((void *)0)");
    // Stored as given; whether it may be opened is decided at the click, in
    // openURLForGridViewItem.
    gridItem->setInfoURL(url);
    platform::Button *button = HVLabelGridViewRows::newAccessoryButton(
        HVLabelGridViewRows::namedImage(QStringLiteral("NSFollowLinkFreestandingTemplate")),
        platform::Button::MomentaryChangeButton);
    button->setCheckable(false);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { openURLForGridViewItem(button); });
    installInfoButton(gridItem, button);
}

void HVLabelGridView::setUpdateAction(const QString &action, const platform::ActionTarget &target, qint32 type,
                                      const QString &identifier)
{
    const auto gridItem = rowWithIdentifier(identifier);
    if (!HVRowsEnsure(gridItem, "gridItem"))
        return;
    HVRowsEnsure(gridItem->infoURL().isEmpty(), "gridItem.infoURL == ((void *)0)");
    HVRowsEnsure(!gridItem->infoButton(), "gridItem.infoButton == ((void *)0)");
    HVRowsEnsure(!target.isNull(), "aTarget");
    HVRowsEnsure(target.respondsToAction(action), "[aTarget respondsToSelector:aSelector]");
    // Stays empty for a type that is neither refresh nor follow link; the button is then installed
    // without an image.
    QIcon image;
    if (type == HVLabelGridUpdateActionRefresh)
        image = HVLabelGridViewRows::namedImage(QStringLiteral("NSRefreshFreestandingTemplate"));
    else if (type == HVLabelGridUpdateActionFollowLink)
        image = HVLabelGridViewRows::namedImage(QStringLiteral("NSFollowLinkFreestandingTemplate"));
    platform::Button *button = HVLabelGridViewRows::newAccessoryButton(image, platform::Button::MomentaryChangeButton);
    button->setCheckable(false);
    // The click goes straight to the target's action, with no connection to the grid, so this
    // button neither commits editing nor looks up the row through the methods below.
    button->setTarget(target);
    button->setAction(action);
    installInfoButton(gridItem, button);
}

std::shared_ptr<HVLabelGridViewItem> HVLabelGridView::rowForInfoButton(QObject *sender) const
{
    // Rows without a button have a null infoButton, so a null sender would match the first of
    // them.
    if (!sender)
        return nullptr;
    for (const auto &row : _content)
        if (row->infoButton() == sender)
            return row;
    return nullptr;
}

// Runs after a click on a help or info button, whose checked state has already changed by the time
// clicked is emitted. Pending edits are committed first, then the layout is renewed, so that the
// scrolling below works with current positions.
void HVLabelGridView::toggelHelpForGridViewItem(QObject *sender)
{
    commitEditing();
    updateLayout();
    if (QWidget *clip = clipView()) {
        sizeToFit();
        if (const auto row = rowForInfoButton(sender)) {
            const auto *button = qobject_cast<QAbstractButton *>(sender);
            // Scrolls to the help text when it has been opened and back to the row's content when
            // it has been closed.
            QWidget *target = button && button->isChecked() ? row->helpView() : row->contentView();
            auto *scrollArea = qobject_cast<QScrollArea *>(clip->parentWidget());
            if (scrollArea && target && target->parentWidget() == this)
                scrollArea->ensureWidgetVisible(target, 0, 0);
        }
    } else if (auto *delegate = dynamic_cast<HVLabelGridViewDelegate *>(_delegate)) {
        // Outside a scroll view the grid does not resize itself but tells its delegate, if there
        // is one of this type.
        delegate->gridViewDidChangeLayoutFrame(this, _proposedRect);
    }
    updateGeometry();
}

void HVLabelGridView::openURLForGridViewItem(QObject *sender)
{
    // Saves what is being typed before another program comes to the front; this happens even if no
    // row or link is found afterwards.
    commitEditing();
    const auto row = rowForInfoButton(sender);
    if (!row)
        return;
    const QUrl url = row->infoURL();
    if (url.isEmpty())
        return;
    // The address comes from the model, which imported data fills: only web pages are opened,
    // never local files or other programs' handlers.
    if (!HVLabelGridViewRows::isWebAddress(url)) {
        // User name and password are cut from the address so that they do not end up in the trace.
        HVTrace(QStringLiteral("not opening \"%1\": only http and https links are opened")
                    .arg(url.toString(QUrl::RemoveUserInfo)));
        return;
    }
    // A portal whose address is still a placeholder gives links that lead nowhere.
    if (platform::PlaceholderAddress::refuse(url))
        return;
    // Reached only by a non-empty web address that is not a placeholder; the system's handler for
    // it takes over.
    QDesktopServices::openUrl(url);
}
