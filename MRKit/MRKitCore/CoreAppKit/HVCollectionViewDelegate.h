#pragma once

#include <optional>

class HVCollectionView;
class HVCollectionViewItem;
class QWidget;

// What the view controller of a collection view may answer. Every operation is optional: the
// defaults say "not answered", which is how the collection view tells a controller that has no
// opinion from one that says no. The actions (duplicate:, delete:, context-menu actions) the
// controller performs through platform::Responder.
class HVCollectionViewDelegate
{
public:
    virtual ~HVCollectionViewDelegate() = default;

    // false suppresses the empty-content view; no answer lets the controller give one.
    virtual std::optional<bool> collectionViewShouldDisplayEmptyContentPlaceholerView() { return std::nullopt; }
    // The view shown while the collection is empty; nullptr when the controller gives none. The
    // collection view takes it over while it shows it.
    virtual QWidget *collectionViewEmptyContentPlaceholerView(HVCollectionView *) { return nullptr; }
    // Told about every item the collection view makes.
    virtual void collectionViewDidCreateNewItem(HVCollectionView *, HVCollectionViewItem *) {}
};
