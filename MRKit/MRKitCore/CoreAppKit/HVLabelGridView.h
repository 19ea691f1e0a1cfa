#pragma once

#include "HVBackgroundView.h"
#include "HVLabelGridViewItem.h"
#include "HVModelDisplayDataSource.h"
#include "HVModelDisplayType.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/Object.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class HVLabelGridViewDelegate;
class QAction;
class QComboBox;
class QTextDocument;

// The names of the binding that drives a row's link button: "infoURLString" takes the link's
// address as text, "infoURL" as an address.
extern const QString HVInfoURLStringBinding;
extern const QString HVInfoURLBinding;
// The option of a popup row that puts an entry for "no value" (the null object) first.
extern const QString HVModelDisplayNilSelectionLabel;

// The item-data role under which a popup row's entries keep their menu items (the represented
// values are the entries' ordinary item data).
inline constexpr int HVLabelGridViewMenuItemRole = Qt::UserRole + 1;
// The property by which a popup row's list view names its popup, for the grid to follow the
// list opening and closing.
inline constexpr const char *HVLabelGridViewPopupProperty = "HVLabelGridViewPopup";

// The images of an update-action button.
enum HVLabelGridUpdateAction : qint32 {
    HVLabelGridUpdateActionFollowLink = 0,
    HVLabelGridUpdateActionRefresh = 1,
};

// The form view of the kit: a vertical stack of rows, each a label and a control of a given kind
// bound to a model key path. The grid asks its delegate to build all rows (reloadData), the
// delegate adds them with the row-making operations and binds them with the binding operations,
// and the grid lays them out by hand-made arithmetic on frames. A form is rebuilt whole, never
// edited row by row once it shows.
//
// The view is not flipped: rows run from the top (high y) downwards, and every frame below is
// y-up in the grid's own space. Lengths are points; a point is one pixel. The grid draws nothing
// itself beyond what its background view base draws.
//
// Controls of the rows, by the platform's kinds: a text field is a QLabel when it is not
// editable and a QLineEdit when it is (a combo box row's QComboBox counts as one); a text view is
// a QPlainTextEdit; a check box and accessory buttons are platform buttons; a popup button is a
// QComboBox; a radio list is a matrix of switch buttons; the rating and the on/off switch are the
// kit's own controls.
//
// Removed rows are kept and disposed 3 seconds after the last removal, on the main task queue.
// Main thread only.
class HVLabelGridView : public HVBackgroundView, public HVModelDisplayDataSource
{
    Q_OBJECT

public:
    // The delay after the last removal before removed rows are disposed, in seconds.
    static constexpr double DisposeDelay = 3.0;

    // A grid as a layout file makes it; awakeFromNib() builds its rows.
    explicit HVLabelGridView(QWidget *parent = nullptr);
    explicit HVLabelGridView(const QRectF &frame, QWidget *parent = nullptr);
    ~HVLabelGridView() override;

    // The defaults of every field; the proposed area becomes the bounds.
    void initValues();
    void awakeFromNib() override;

    // ---- Settings ----

    // Builds the rows; the grid does not own it (its owner keeps it alive, and dispose() drops
    // it). It may also be an HVLabelGridViewDelegate.
    HVModelDisplayDataSourceDelegate *delegate() const { return _delegate; }
    void setDelegate(HVModelDisplayDataSourceDelegate *delegate) { _delegate = delegate; }
    // Space above the first row; 20.
    double topMargin() const { return _topMargin; }
    void setTopMargin(double margin) { _topMargin = margin; }
    // Space below the last row; 0.
    double bottomMargin() const { return _bottomMargin; }
    void setBottomMargin(double margin) { _bottomMargin = margin; }
    // Left and right margin; 20.
    double sideMargin() const { return _sideMargin; }
    void setSideMargin(double margin) { _sideMargin = margin; }
    // Height of one row; 14.
    double rowHeight() const { return _rowHeight; }
    void setRowHeight(double height) { _rowHeight = height; }
    // Width of the label column: below 1 a fraction of the row width, otherwise points; 0.4.
    double labelWidth() const { return _labelWidth; }
    void setLabelWidth(double width) { _labelWidth = width; }
    // Space between rows; 5.
    double interlineSpacing() const { return _interlineSpacing; }
    void setInterlineSpacing(double spacing) { _interlineSpacing = spacing; }
    // Stored only; 0.
    unsigned controlSize() const { return _controlSize; }
    void setControlSize(unsigned size) { _controlSize = size; }

    // ---- Rows ----

    // The rows, top to bottom.
    const QList<std::shared_ptr<HVLabelGridViewItem>> &content() const { return _content; }
    // Removed rows waiting for dispose.
    const QList<std::shared_ptr<HVLabelGridViewItem>> &disposedGridViewItems() const
    {
        return _disposedGridViewItems;
    }
    // Appends the row; a second row of an identifier already present is reported and added.
    void addRow(const std::shared_ptr<HVLabelGridViewItem> &item);
    // The first row of the identifier.
    std::shared_ptr<HVLabelGridViewItem> rowWithIdentifier(const QString &identifier) const;

    // Values of a row's control; a control that takes no such value is reported and left alone.
    void setFormatter(const std::shared_ptr<platform::Formatter> &formatter, const QString &identifier);
    void setStringValue(const QString &string, const QString &identifier);
    void setDoubleValue(double value, const QString &identifier);
    // The tool tip of the row's label.
    void setToolTip(const QString &toolTip, const QString &identifier);

    // ---- Making rows ----

    // A new row with a label field of the string (tail truncated) and the layout's hints; not
    // yet added.
    std::shared_ptr<HVLabelGridViewItem> makeRowWithIdentifier(const QString &identifier, const QString &labelString,
                                                              qint32 layout);
    // A row of the type with its standard control (types 3, 4, 13, 16, 17 and 18 get one; 1 and
    // 2 an adorner; others none).
    void addRowWithIdentifier(const QString &identifier, const QString &labelString, HVModelDisplayType type,
                              qint32 layout);
    void addSelectionStatusFieldRowWithIdentifier(const QString &identifier, const QString &statusString,
                                                  double height);
    void addEditableTitleFieldRowWithIdentifier(const QString &identifier);
    void addDescriptionFieldRowWithIdentifier(const QString &identifier, const QString &string);
    void addCommentFieldRowWithIdentifier(const QString &identifier, double height);
    void addTextFieldRowWithIdentifier(const QString &identifier, const QString &labelString, double height);
    // The view becomes the row's content; a null label string gives a row without label.
    void addTableViewRow(QWidget *view, const QString &identifier, const QString &labelString, double height);
    // The switch is bound at once to the model's key path; removing the row unbinds it.
    void addOnOffSwitchRowWithIdentifier(const QString &identifier, const QString &labelString,
                                         const platform::ObjectPtr &target, const QString &keyPath,
                                         std::function<void(bool on)> actionBlock);
    void addRelationshipSelectionRowWithIdentifier(const QString &identifier, const QString &labelString);
    void addComboBoxRowWithIdentifier(const QString &identifier, const QString &labelString,
                                      const platform::ObjectPtr &contentSource, const QString &keyPath);
    // The popup takes the menu items (it becomes their parent).
    void addPopupMenuRowWithIdentifier(const QString &identifier, const QString &labelString,
                                       const QList<QAction *> &menuItems, const QVariantMap &options = {});
    // The matrix copies titles and represented values; the caller keeps the menu items.
    void addRadioMenuRowWithIdentifier(const QString &identifier, const QList<QAction *> &menuItems);
    void addSpacerWithHeight(double height);

    // ---- Accessory buttons and help texts ----

    void setHelpString(const QString &string, const QString &identifier);
    void setInfoString(const QString &string, const QString &identifier);
    // A link button that opens the URL (web addresses only).
    void setURL(const QUrl &url, const QString &identifier);
    // A button that sends the action to the target.
    void setUpdateAction(const QString &action, const platform::ActionTarget &target, qint32 type,
                         const QString &identifier);
    // The help and info toggles' action: shows or hides the help text under the row.
    void toggelHelpForGridViewItem(QObject *sender);
    // The link button's action: opens the row's URL when it is a web address.
    void openURLForGridViewItem(QObject *sender);

    // ---- Bindings ----

    void bindRowWithIdentifier(const QString &identifier, const QString &binding, const platform::ObjectPtr &observable,
                               const QString &keyPath, const std::optional<QVariantMap> &options = std::nullopt);
    void bindValueOfRowWithIdentifier(const QString &identifier, const platform::ObjectPtr &observable,
                                      const QString &keyPath,
                                      const std::optional<QVariantMap> &options = std::nullopt);
    void unbindRowWithIdentifier(const QString &identifier);
    // The row's own record for popup and radio rows, its content view's otherwise.
    std::optional<QVariantMap> infoForRow(const std::shared_ptr<HVLabelGridViewItem> &row,
                                          const QString &binding) const;

    // ---- Popup menus ----

    // The highlighted entry shows its highlight image, the others their normal image.
    void menuWillHighlightItem(QComboBox *menu, QAction *item);
    void menuWillOpen(QComboBox *menu);
    void menuDidClose(QComboBox *menu);

    // ---- Data source and lifecycle ----

    // Removes every row and asks the delegate for new ones, then lays them out.
    void reloadData();
    void removeAllRows();
    void collectDisposedGridViewItems();
    void dispose() override;
    // Ends the editing of a field, so that its text reaches the model. Always true.
    bool commitEditing();

    // Not used by the grid: reported and ignored.
    std::shared_ptr<HVModelDisplayItem> itemWithIdentifier(const QString &identifier) override;
    void removeAllItems() override;
    void addItem(const std::shared_ptr<HVModelDisplayItem> &item) override;

    // The base description followed by one line per row.
    QString description() const;

    // ---- Sizing ----

    void setFrame(const QRectF &frame);
    // The area the rows need (set by the layout), with the top and bottom margins.
    QSizeF proposedSize() const;
    QSizeF intrinsicContentSize() const { return proposedSize(); }
    QSize sizeHint() const override;
    // As a scroll area's document, never lower than its rows: a scroll area that fits the grid
    // to its viewport would otherwise cut the lower rows off with nothing to scroll to.
    QSize minimumSizeHint() const override;
    const QRectF &proposedRect() const { return _proposedRect; }
    void sizeToFit();
    void updateScrollViewAlignment();

    // ---- Layout passes ----

    // Fonts and control sizes of the form.
    void updateControls();
    // Places every row's views from the top down and works out the area the rows need.
    void updateLayout();
    // Links the controls into a tab loop.
    void updateNextKeyView();
    // The scratch document the layout measures text with, made on first use.
    QTextDocument *contentTextViewCell() const { return _contentTextViewCell.get(); }
    // The exact frame the layout gave one of the rows' views, in the grid's y-up space; the
    // widget's geometry is that frame rounded to whole pixels. A view the layout has not placed
    // (or that was moved since) answers its geometry.
    QRectF layoutFrameOfView(const QWidget *view) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The opening and closing of the popup rows' lists.
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString viewClassName() const override;

private:
    // The row whose accessory button is the sender.
    std::shared_ptr<HVLabelGridViewItem> rowForInfoButton(QObject *sender) const;
    // The clip view (scroll area viewport) the grid sits in, when it does.
    QWidget *clipView() const;
    void scheduleCollectDisposedGridViewItems();
    // Lays the rows out again when the size changed since the last time.
    void relayoutForSize();
    // Ends the switch's own binding to the model.
    void unbindOnOffSwitch(const HVLabelGridViewItem &row);
    void addSubviewsOfRow(const HVLabelGridViewItem &row);
    // A new accessory button of the row, replacing an earlier one.
    void installInfoButton(const std::shared_ptr<HVLabelGridViewItem> &row, platform::Button *button);
    void installHelpView(const std::shared_ptr<HVLabelGridViewItem> &row, const QString &string);

    QList<std::shared_ptr<HVLabelGridViewItem>> _content;
    QRectF _proposedRect;
    std::unique_ptr<QTextDocument> _contentTextViewCell;
    bool _duringUpdateScrollViewAlignment = false;
    QList<std::shared_ptr<HVLabelGridViewItem>> _disposedGridViewItems;
    HVModelDisplayDataSourceDelegate *_delegate = nullptr;
    double _topMargin = 20;
    double _bottomMargin = 0;
    double _sideMargin = 20;
    double _rowHeight = 14;
    double _labelWidth = 0.4;
    double _interlineSpacing = 5;
    unsigned _controlSize = 0;
    bool _gridDisposed = false;
    QSize _laidOutSize;
};
