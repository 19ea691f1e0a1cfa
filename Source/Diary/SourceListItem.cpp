/*
 * Builds source list rows on the heap with shared ownership; the two shorter forms delegate to the
 * icon form, and fields that are not passed keep their defaults, such as a badge value of -1.
 */
#include "SourceListItem.h"

std::shared_ptr<SourceListItem> SourceListItem::itemWithTitle(const QString &title, const QString &identifier,
                                                              const QIcon &icon)
{
    auto item = std::make_shared<SourceListItem>();
    item->title = title;
    item->identifier = identifier;
    item->icon = icon;
    return item;
}

std::shared_ptr<SourceListItem> SourceListItem::itemWithTitle(const QString &title, const QString &identifier)
{
    return itemWithTitle(title, identifier, QIcon());
}

std::shared_ptr<SourceListItem> SourceListItem::itemWithTitle(const QString &title, const QString &identifier,
                                                              const QVariant &representedObject)
{
    // The explicit QIcon selects the icon overload; a QVariant here would call this same function
    // again without end.
    auto item = itemWithTitle(title, identifier, QIcon());
    item->representedObject = representedObject;
    return item;
}
