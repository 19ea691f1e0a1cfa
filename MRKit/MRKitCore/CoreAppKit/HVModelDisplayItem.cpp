/*
 * Sets up display items, checks what is attached to them and passes value changes on to the view
 * cell. A failed check is reported and the work goes on, so a wrong child or widget is still
 * taken. Children double as the choices of an enumeration item: their represented objects are
 * compared with its value, and the matching caption becomes its comment.
 */
#include "HVModelDisplayItem.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QCoreApplication>
#include <QThread>

namespace HVModelDisplayItemRegistration {

const auto registration =
    platform::ClassRegistration<HVModelDisplayItem, HVModelTreeNode>(QStringLiteral("HVModelDisplayItem"))
        .property("caption", &HVModelDisplayItem::caption, &HVModelDisplayItem::setCaption)
        .property("comment", &HVModelDisplayItem::comment, &HVModelDisplayItem::setComment)
        .property("subtype", &HVModelDisplayItem::subtype, &HVModelDisplayItem::setSubtype);

} // namespace HVModelDisplayItemRegistration

HVModelDisplayItem::HVModelDisplayItem() = default;

HVModelDisplayItem::~HVModelDisplayItem() = default;

void HVModelDisplayItem::configureNewItem(HVModelDisplayItem &item, const QString &identifier, HVModelDisplayType type)
{
    HVEnsureNotNil(identifier);
    HVEnsureNotEqualInts(type, HVModelDisplayInvalidType);
    item.setType(type);
    item.setIdentifier(identifier);
}

HVModelDisplayItemViewCell *HVModelDisplayItem::viewCell() const
{
    // Casts sideways from QWidget to the cell interface; the result is null once the widget is
    // deleted, or when it is no cell.
    return dynamic_cast<HVModelDisplayItemViewCell *>(_viewCell.data());
}

void HVModelDisplayItem::setViewCell(QWidget *viewCell)
{
    // A widget that is no cell is reported yet stored: viewCell() then answers null while
    // viewCellView() still returns it.
    if (viewCell)
        HVEnsure(dynamic_cast<HVModelDisplayItemViewCell *>(viewCell));
    _viewCell = viewCell;
}

void HVModelDisplayItem::addChildNode(const Ptr &node)
{
    // A null node fails this cast too; it is reported here and again by the base, which does not
    // append it.
    const auto displayItem = std::dynamic_pointer_cast<HVModelDisplayItem>(node);
    if (HVEnsure(displayItem)) {
        hvdebug::compareIntegers(displayItem->type(), HVModelDisplayInvalidType, std::not_equal_to<long long>(),
                                 "displayItem.type", "!=", "HVModelDisplayInvalidType", HV_CHECK_SITE(false));
        hvdebug::checkNil(displayItem->identifier(), false, "displayItem.identifier", "", HV_CHECK_SITE(false));
    }
    HVModelTreeNode::addChildNode(node);
}

void HVModelDisplayItem::updateForChangedValue()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for [NSThread isMainThread]"));

    if (_type == HVModelDisplayEnumerationType) {
        // The comment names the chosen child; a value no child represents leaves it as it was.
        for (const Ptr &child : childNodes()) {
            const auto choice = std::dynamic_pointer_cast<HVModelDisplayItem>(child);
            // The first match wins: with children for 1 and 2 and a value of 2, the second child's
            // caption is taken. The base's update is not called for this kind.
            if (choice && platform::isEqual(choice->representedObject(), value())) {
                _comment = choice->caption();
                break;
            }
        }
    } else {
        HVModelTreeNode::updateForChangedValue();
    }
    if (HVModelDisplayItemViewCell *cell = viewCell())
        cell->updateFromItem(shared_from_this());
}

void HVModelDisplayItem::configureForAwake(const std::function<void()> &block)
{
    HVModelTreeNode::configureForAwake(block);
    if (_type != HVModelDisplayFormattedValueType)
        return;
    // Checked after the base call, so a formatter or subtype set during waking counts. The default
    // subtype 0 is reported.
    hvdebug::checkNil(_formatter, false, "self.formatter", "", HV_CHECK_SITE(false));
    hvdebug::compareIntegers(_subtype, 0, std::greater<long long>(), "self.subtype", ">", "0", HV_CHECK_SITE(false));
}

void HVModelDisplayItem::dispose()
{
    // The formatter, the action block and the represented view are not reset here.
    HVModelTreeNode::dispose();
    _caption.clear();
    _comment.clear();
    _viewCell = nullptr;
    setNullPlaceholderValue(QVariant());
    _image = QIcon();
    dropValue();
}

QString HVModelDisplayItem::description() const
{
    return QStringLiteral("identifier = %1, value = %2, %3")
        .arg(identifier(), hvdebug::describeValue(value()), HVModelTreeNode::description());
}
