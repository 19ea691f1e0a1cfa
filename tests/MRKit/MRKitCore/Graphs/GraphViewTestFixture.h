#pragma once

#include "HVFloatRange.h"
#include "HVGraphRow.h"
#include "HVGraphRowsView.h"
#include "HVGraphView.h"
#include "HVGraphViewDelegate.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Object.h"

#include <QApplication>
#include <QMouseEvent>

#include <functional>
#include <memory>
#include <optional>

// Data objects, a delegate and a ready-made chart for the graph view tests.
namespace GraphViewTestFixture {

// A data object with an x, a y and a speed.
class GraphPoint : public platform::Object
{
public:
    GraphPoint() = default;
    GraphPoint(double x, double y, double speed = 0) : _x(x), _y(y), _speed(speed) {}
    double x() const { return _x; }
    void setX(double value) { _x = value; }
    double y() const { return _y; }
    void setY(double value) { _y = value; }
    double speed() const { return _speed; }
    void setSpeed(double value) { _speed = value; }

private:
    double _x = 0;
    double _y = 0;
    double _speed = 0;
};

inline const auto graphPointRegistration =
    platform::ClassRegistration<GraphPoint, platform::Object>(QStringLiteral("GraphViewTestFixturePoint"))
        .property("x", &GraphPoint::x, &GraphPoint::setX)
        .property("y", &GraphPoint::y, &GraphPoint::setY)
        .property("speed", &GraphPoint::speed, &GraphPoint::setSpeed);

// count points with x 0, 1, 2, ... and y from the function.
inline platform::ObjectList points(int count, const std::function<double(int)> &y = [](int i) { return double(i % 10); },
                                   const std::function<double(int)> &speed = [](int) { return 0.0; })
{
    platform::ObjectList list;
    for (int i = 0; i < count; ++i)
        list.append(std::make_shared<GraphPoint>(double(i), y(i), speed(i)));
    return list;
}

// A delegate whose answers the test sets.
class TestDelegate : public HVGraphViewDelegate
{
public:
    QString localizedStringForKey(const QString &key) override
    {
        return texts.contains(key) ? texts.value(key) : QString();
    }
    bool respondsToStringForSelectionRange() const override { return bool(stringForRange); }
    std::optional<QString> graphViewStringForSelectionRange(HVGraphView *, const std::shared_ptr<HVFloatRange> &range,
                                                             const QString &keyPath) override
    {
        return stringForRange(range, keyPath);
    }
    bool respondsToDeleteSelection() const override { return true; }
    void graphViewDeleteSelection(HVGraphView *, const platform::ObjectPtr &) override { ++deletions; }
    bool respondsToDidSelectSelectionRange() const override { return true; }
    void graphViewDidSelectSelectionRange(HVGraphView *, const std::shared_ptr<HVFloatRange> &range) override
    {
        ++didSelect;
        lastSelected = range;
    }

    QHash<QString, QString> texts;
    std::function<std::optional<QString>(const std::shared_ptr<HVFloatRange> &, const QString &)> stringForRange;
    int deletions = 0;
    int didSelect = 0;
    std::shared_ptr<HVFloatRange> lastSelected;
};

// A graph view that counts its reloads.
class CountingGraphView : public HVGraphView
{
public:
    using HVGraphView::HVGraphView;
    void reloadData() override
    {
        ++reloads;
        HVGraphView::reloadData();
    }
    int reloads = 0;
};

// A shown chart of the size with the orientations, the rows made by the block.
struct Chart
{
    Chart(int width, int height, int legend, int strip,
          const std::function<void(HVGraphView *)> &build = {})
    {
        view = std::make_unique<CountingGraphView>();
        view->setLegendViewDisplayOrientation(legend);
        view->setSelectionViewDisplayOrientation(strip);
        view->setDelegate(&delegate);
        view->resize(width, height);
        if (build)
            build(view.get());
        view->show();
        view->reloadData();
        view->reloads = 0;
    }
    ~Chart()
    {
        view->dispose();
    }

    // A line row over x and y (type 2), primary, with a grid range so that it takes part in
    // highlighting.
    static std::shared_ptr<HVGraphRow> addLine(HVGraphView *view, const QString &identifier,
                                               const platform::ObjectList &data = {})
    {
        auto row = view->makeRowWithType(HVGraphRowTypePointLine, identifier);
        row->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
        row->setPrimaryGridRange(10);
        row->setLabelTitle(identifier);
        if (!data.isEmpty())
            row->setDataPoints(data);
        view->addRow(row);
        return row;
    }

    HVGraphRowsView *rowsView() const { return view->rowsView(); }

    // Sends a mouse event of the left button to the rows view at x (y in the middle), in Qt's
    // coordinates: press, release, a move with the button held (drag) or a move without (hover).
    void mouse(QEvent::Type type, double x, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        HVGraphRowsView *target = rowsView();
        const QPointF local(x, target->height() / 2.0);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }
    void drag(double x, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        HVGraphRowsView *target = rowsView();
        const QPointF local(x, target->height() / 2.0);
        QMouseEvent event(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &event);
    }
    void hover(double x) const { mouse(QEvent::MouseMove, x); }

    TestDelegate delegate;
    std::unique_ptr<CountingGraphView> view;
};

} // namespace GraphViewTestFixture
