/*
 * Forwards the questions a kit row asks of its chart to the graph view, and those about texts and
 * display points on to the view's delegate. The view is held through a QPointer, which turns null
 * when the view is destroyed, so each forwarding method has a neutral answer for that case.
 * Delegate answers are checked before a row gets them: an empty one becomes "none", and a
 * malformed list of display points raises.
 */
#include "HVGraph2RowOwner.h"

#include "HVGraph2Row.h"
#include "HVGraph2View.h"
#include "HVGraph2ViewDelegate.h"

#include "HVDebug.h"
#include "HVFloatRange.h"

#include <QVariant>

namespace HVGraph2RowOwnerSupport {

// True only for a value that is both a valid QVariant and not the platform's null object, so a key
// path that exists but holds null counts as missing.
bool hasValueForKeyPath(const platform::ObjectPtr &object, const QString &keyPath)
{
    if (!object || keyPath.isEmpty())
        return false;
    const QVariant value = object->valueForKeyPath(keyPath);
    return value.isValid() && !platform::isNull(value);
}

// The delegate speaks of the diary family's rows; every row this owner is asked about is one.
HVGraph2Row &diaryRow(const HVGraphRow &row)
{
    // The downcast is unchecked, so the row passed in must really be an HVGraph2Row; the
    // const_cast is needed because the kit hands rows over as const while the result is mutable.
    return const_cast<HVGraph2Row &>(static_cast<const HVGraph2Row &>(row));
}

} // namespace HVGraph2RowOwnerSupport

HVGraph2RowOwner::HVGraph2RowOwner(HVGraph2View *view)
    : _view(view)
{
}

double HVGraph2RowOwner::scaledValue(double value) const
{
    // Without a view the value passes through unscaled.
    return _view ? _view->scaledValue(value) : value;
}

platform::ObjectList HVGraph2RowOwner::cachedSortedDataPoints()
{
    return _view ? _view->sortedDataPoints() : platform::ObjectList();
}

bool HVGraph2RowOwner::hasData()
{
    return _view && _view->hasData();
}

bool HVGraph2RowOwner::hasSelection() const
{
    return _view && _view->hasSelection();
}

bool HVGraph2RowOwner::hasSingleSelection() const
{
    return _view && _view->hasSingleSelection();
}

std::shared_ptr<HVFloatRange> HVGraph2RowOwner::selectionRange() const
{
    return std::make_shared<HVFloatRange>();
}

int HVGraph2RowOwner::selectionViewDisplayOrientation() const
{
    return HVViewLayoutOrientationBottom;
}

bool HVGraph2RowOwner::isFirstResponder() const
{
    return _view && _view->isGraphFirstResponder();
}

HVViewStyle *HVGraph2RowOwner::viewStyle()
{
    return _view ? _view->viewStyle() : nullptr;
}

double HVGraph2RowOwner::uiScale() const
{
    return _view ? _view->devicePixelRatioF() : 0;
}

std::optional<QString> HVGraph2RowOwner::graphRowStringForDouble(const HVGraphRow &row, double value)
{
    HVGraph2ViewDelegate *delegate = _view ? _view->delegate() : nullptr;
    if (!delegate)
        return std::nullopt;
    const std::optional<QString> answer =
        delegate->graphRowStringForDouble(HVGraph2RowOwnerSupport::diaryRow(row), value);
    // A null QString is turned into nullopt, while an empty but non-null one is kept as the
    // delegate's answer.
    if (!answer || answer->isNull())
        return std::nullopt;
    return answer;
}

platform::ObjectList HVGraph2RowOwner::graphRowDisplayDataPoints(const HVGraphRow &row,
                                                                 const platform::ObjectList &objects,
                                                                 const QString &keyPath)
{
    namespace support = HVGraph2RowOwnerSupport;
    HVGraph2ViewDelegate *delegate = _view ? _view->delegate() : nullptr;
    const std::optional<platform::ObjectList> answer =
        delegate ? delegate->graphRowDisplayDataPointsForObjects(support::diaryRow(row), objects, keyPath)
                 : std::nullopt;
    // An empty answer leaves before the count check below, so a delegate may decline with an empty
    // list whatever the number of objects.
    if (!answer || answer->isEmpty())
        return {};
    const platform::ObjectPtr &first = answer->first();
    const auto fail = [](const char *message) { return hvdebug::fail(HV_CHECK_SITE(true), message); };
    // Only the first display point is probed for its key paths, which keeps the cost independent
    // of the list's length. The chain reports one failure at most, in the order x, y, baseObject,
    // count: 5 objects answered by 4 complete points reach the last branch.
    if (!support::hasValueForKeyPath(first, row.keyPathForX()))
        fail("missing keypath for x in objects returned from graphRow:displayDataPointsForObjects:forKeyPath:");
    else if (!support::hasValueForKeyPath(first, keyPath))
        fail("missing keypath for y in objects returned from graphRow:displayDataPointsForObjects:forKeyPath:");
    else if (!support::hasValueForKeyPath(first, QStringLiteral("baseObject")))
        fail("missing keypath for baseObject in objects returned from graphRow:displayDataPointsForObjects:forKeyPath:");
    else if (answer->size() != objects.size())
        fail("invalid object count returned from graphRow:displayDataPointsForObjects:forKeyPath:");
    return *answer;
}
