#pragma once

#include "HVCollectionView.h"
#include "HVCollectionViewItemCell.h"
#include "HVDisposing.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

class HVCollectionView;
class HVCollectionViewItemCell;
class HVKeyValueObserver;
class HVKeyValueObserverChange;

// The controller of one cell of a collection view: its represented object, its selection and
// its cell. Once it has an object and sits in a collection view, it keeps its cell told whether
// the collection view has keyboard focus. Main thread only; the collection view owns its items
// and disposes of them.
class HVCollectionViewItem : public QObject, public HVDisposing
{
    Q_OBJECT

public:
    // The item takes the cell over; without one it makes a plain cell.
    explicit HVCollectionViewItem(HVCollectionViewItemCell *cell = nullptr, QObject *parent = nullptr);
    ~HVCollectionViewItem() override;

    void dispose() override;

    HVCollectionViewItemCell *cellView() const { return _cellView; }
    HVCollectionView *collectionView() const { return _collectionView; }
    void setCollectionView(HVCollectionView *collectionView) { _collectionView = collectionView; }

    bool isSelected() const { return _selected; }
    // Also the cell's selection.
    void setSelected(bool selected);

    const QVariant &representedObject() const { return _representedObject; }
    // With an object the bindings follow a second later (repeated requests fold into one);
    // without one they are torn down at once.
    void setRepresentedObject(const QVariant &object);

    // Watches the collection view's "isFirstResponder" for the cell; asks again a second later
    // while the item is in no collection view yet.
    void setupBindings();
    void teardownBindings();
    bool hasFirstResponderObserver() const { return bool(_collectionViewObserver); }
    void updateForFirstResponder(const std::shared_ptr<HVKeyValueObserverChange> &change);

private:
    void requestSetupBindings();
    QString setupBindingsSignature() const;

    QPointer<HVCollectionViewItemCell> _cellView;
    QPointer<HVCollectionView> _collectionView;
    QVariant _representedObject;
    bool _selected = false;
    std::shared_ptr<HVKeyValueObserver> _collectionViewObserver;
};
