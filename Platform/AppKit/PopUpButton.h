#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRectF>

namespace platform {

// A button that shows a menu of choices when clicked. A pop-up (not pulling down) shows the
// title of its selected item; choosing an item in the menu selects it and sends the item's
// action. A pull-down button keeps its own title. The button owns its menu. Main thread only.
class PopUpButton : public QPushButton
{
    Q_OBJECT

public:
    // The platform's bezel styles, by their numbers, as far as buttons here use them.
    enum BezelStyle : unsigned { RoundedBezelStyle = 1, RoundRectBezelStyle = 12 };

    // initWithFrame:pullsDown: the frame in the parent's coordinates.
    explicit PopUpButton(const QRectF &frame = {}, bool pullsDown = false, QWidget *parent = nullptr);
    ~PopUpButton() override;

    bool pullsDown() const { return _pullsDown; }
    void setPullsDown(bool pullsDown);
    // Kept for the look the owner asked for; Qt's style draws the button.
    unsigned bezelStyle() const { return _bezelStyle; }
    void setBezelStyle(unsigned style) { _bezelStyle = style; }

    // The menu of choices; a new menu replaces (and deletes) the old one.
    QMenu *popUpMenu() const { return _menu; }
    void setPopUpMenu(QMenu *menu);

    // The selected item, or none; an item not of the menu selects none.
    QAction *selectedItem() const { return _selectedItem; }
    void selectItem(QAction *item);
    int indexOfSelectedItem() const;
    QString titleOfSelectedItem() const;
    // A pop-up's title becomes its selected item's (empty without one).
    void synchronizeTitleAndSelectedItem();

private:
    void menuItemChosen(QAction *item);

    bool _pullsDown = false;
    unsigned _bezelStyle = RoundedBezelStyle;
    QPointer<QMenu> _menu;
    QPointer<QAction> _selectedItem;
};

} // namespace platform
