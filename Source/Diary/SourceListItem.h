#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// One row of the diary's source list: a group, or a filter inside a group. Filter items carry
// the filter's name as identifier and, for equipment and workout types, what they filter by.
struct SourceListItem
{
    QString title;
    QString identifier;
    QIcon icon;
    // -1: no badge.
    qint64 badgeValue = -1;
    QVariant representedObject;
    QList<std::shared_ptr<SourceListItem>> children;

    bool hasBadge() const { return badgeValue != -1; }
    bool hasChildren() const { return !children.isEmpty(); }
    bool hasIcon() const { return !icon.isNull(); }

    static std::shared_ptr<SourceListItem> itemWithTitle(const QString &title, const QString &identifier,
                                                         const QIcon &icon);
    static std::shared_ptr<SourceListItem> itemWithTitle(const QString &title, const QString &identifier);
    static std::shared_ptr<SourceListItem> itemWithTitle(const QString &title, const QString &identifier,
                                                         const QVariant &representedObject);
};
