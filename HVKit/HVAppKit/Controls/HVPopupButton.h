#pragma once

#include <QComboBox>
#include <QPointer>

#include <functional>

class QAction;

// A pop-up button with an extra item below the choices, which performs its own action and never
// stays selected: 0.1 s after the list closes, the choice before it is shown again. An action
// block sees every choice with the index selected at that moment.
class HVPopupButton : public QComboBox
{
    Q_OBJECT

public:
    using ActionHandler = std::function<void(HVPopupButton *button, int index)>;

    explicit HVPopupButton(QWidget *parent = nullptr);
    ~HVPopupButton() override;

    QAction *additionalItem() const { return _additionalItem; }
    // Appended (after a separator) the next time the list opens; triggered when chosen.
    void setAdditionalItem(QAction *item);
    const ActionHandler &actionHandler() const { return _actionHandler; }
    void setActionHandler(ActionHandler handler);

    // Whether the item at the index is the additional item.
    bool isAdditionalItemAtIndex(int index) const;
    int indexOfLastSelectedItem() const { return _indexOfLastSelectedItem; }
    // The index of the selected item; -1 when none is selected.
    int indexOfSelectedItem() const { return currentIndex(); }

    void showPopup() override;
    void hidePopup() override;

    void menuWillOpen();
    void menuDidClose();
    void updateForSelection();
    void takeValueForActionHandler();

private:
    QPointer<QAction> _additionalItem;
    int _indexOfLastSelectedItem = -1;
    ActionHandler _actionHandler;
};
