#pragma once

#include "HVModelDisplayItemViewCell.h"
#include "HVModelDisplayType.h"
#include "HVModelTreeNode.h"

#include "Platform/Foundation/Formatter.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class HVViewLayoutView;

// One displayed model value of a form built from a tree of descriptions: an identifier, a kind
// (the label grid's row kinds), a subtype, caption, comment, image, formatter, an action and the
// view cell that shows it. Its value follows a bound model key path (the value controller's
// "value"); after every change an enumeration item takes as comment the caption of the child
// that represents the value, any other item runs its change block, and the view cell is told.
//
// Made by itemWithIdentifier(), given children, woken with configureForAwake(), bound, and
// disposed by its owner. Expectations are reported and the operation goes on. Main thread only.
class HVModelDisplayItem : public HVModelTreeNode
{
public:
    using ActionBlock = std::function<void(HVModelDisplayItem *item)>;

    template<typename T = HVModelDisplayItem>
    static std::shared_ptr<T> itemWithIdentifier(const QString &identifier, HVModelDisplayType type)
    {
        auto item = std::make_shared<T>();
        configureNewItem(*item, identifier, type);
        return item;
    }

    HVModelDisplayItem();
    ~HVModelDisplayItem() override;

    // Only display items (of a kind, with an identifier) are expected as children; any node is
    // added all the same.
    void addChildNode(const Ptr &node) override;
    void updateForChangedValue() override;
    // The base's, then a formatted-value item expects its formatter and a subtype above 0.
    void configureForAwake(const std::function<void()> &block);
    void dispose() override;
    QString description() const override;

    HVModelDisplayType type() const { return _type; }
    void setType(HVModelDisplayType type) { _type = type; }
    qint64 subtype() const { return _subtype; }
    void setSubtype(qint64 subtype) { _subtype = subtype; }
    const std::shared_ptr<platform::Formatter> &formatter() const { return _formatter; }
    void setFormatter(const std::shared_ptr<platform::Formatter> &formatter) { _formatter = formatter; }
    const QIcon &image() const { return _image; }
    void setImage(const QIcon &image) { _image = image; }
    const QString &caption() const { return _caption; }
    void setCaption(const QString &caption) { _caption = caption; }
    const QString &comment() const { return _comment; }
    void setComment(const QString &comment) { _comment = comment; }
    // A widget that is a display item view cell (and usually an HVViewLayoutView); its parent
    // owns it, the item only refers to it.
    QWidget *viewCellView() const { return _viewCell.data(); }
    HVModelDisplayItemViewCell *viewCell() const;
    void setViewCell(QWidget *viewCell);
    QWidget *representedView() const { return _representedView.data(); }
    void setRepresentedView(QWidget *view) { _representedView = view; }
    // Kept for the owner; the item never runs it.
    const ActionBlock &actionBlock() const { return _actionBlock; }
    void setActionBlock(ActionBlock block) { _actionBlock = std::move(block); }

private:
    static void configureNewItem(HVModelDisplayItem &item, const QString &identifier, HVModelDisplayType type);

    HVModelDisplayType _type = HVModelDisplayInvalidType;
    qint64 _subtype = 0;
    std::shared_ptr<platform::Formatter> _formatter;
    QIcon _image;
    QString _caption;
    QString _comment;
    QPointer<QWidget> _viewCell;
    QPointer<QWidget> _representedView;
    ActionBlock _actionBlock;
};
