#pragma once

#include "HVGraph2Row.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"
#include "HVGraph2ViewDelegate.h"
#include "HVGraphSampleData.h"

#include "Platform/Foundation/Formatter.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <functional>
#include <memory>
#include <optional>

// Data objects, a delegate and a shown chart for the tests of the diary's graph family.
namespace Graph2TestSupport {

inline std::shared_ptr<HVGraphSamplePoint> point(double x, double y)
{
    return std::make_shared<HVGraphSamplePoint>(x, y);
}

// Points with x = first x + i and y from the list.
inline platform::ObjectList series(const QList<double> &ys, double firstX = 0)
{
    platform::ObjectList list;
    for (qsizetype i = 0; i < ys.size(); ++i)
        list.append(point(firstX + double(i), ys.at(i)));
    return list;
}

// A delegate whose answers the test sets; it counts what it is told.
class TestDelegate : public HVGraph2ViewDelegate
{
public:
    QString localizedStringForKey(const QString &key) override { return texts.value(key); }
    std::optional<platform::ObjectList> graphRowDisplayDataPointsForObjects(HVGraph2Row &, const platform::ObjectList &objects,
                                                                            const QString &keyPath) override
    {
        return displayPoints ? std::optional(displayPoints(objects, keyPath)) : std::nullopt;
    }
    std::optional<QString> graphRowStringForDouble(HVGraph2Row &, double value) override
    {
        return stringForDouble ? stringForDouble(value) : std::nullopt;
    }
    std::optional<QString> graphViewStringForObjectsRange(HVGraph2View *, const platform::ObjectList &objects,
                                                          const QString &keyPath) override
    {
        return stringForObjects ? stringForObjects(objects, keyPath) : std::nullopt;
    }
    bool graphViewDidSelectRange(HVGraph2View *, const platform::ObjectList &objects) override
    {
        ++didSelect;
        lastSelected = objects;
        return true;
    }
    bool graphViewDeleteSelection(HVGraph2View *, const platform::ObjectPtr &selection) override
    {
        ++deletions;
        deletedSelection = selection;
        return true;
    }

    QHash<QString, QString> texts;
    std::function<platform::ObjectList(const platform::ObjectList &, const QString &)> displayPoints;
    std::function<std::optional<QString>(double)> stringForDouble;
    std::function<std::optional<QString>(const platform::ObjectList &, const QString &)> stringForObjects;
    int didSelect = 0;
    platform::ObjectList lastSelected;
    int deletions = 0;
    platform::ObjectPtr deletedSelection;
};

// Shows numbers with one decimal.
class OneDecimalFormatter : public platform::Formatter
{
public:
    QString stringForObjectValue(const QVariant &value) override { return QString::number(value.toDouble(), 'f', 1); }
    bool getObjectValue(QVariant *, const QString &, QString *) override { return false; }
};

// A row of the type over x and y with black primary colour, added to the view.
inline std::shared_ptr<HVGraph2Row> addRow(HVGraph2View *view, int type, const QString &identifier,
                                           const platform::ObjectList &data = {})
{
    auto row = view->makeRowWithType(type, identifier);
    row->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
    row->setLabelTitle(identifier);
    if (!data.isEmpty())
        row->setDataPoints(data);
    view->addRow(row);
    return row;
}

// A shown graph view of the size whose rows the block makes, reloaded and laid out.
struct Chart
{
    Chart(int width, int height, const std::function<void(HVGraph2View *)> &build)
    {
        view = std::make_unique<HVGraph2View>();
        view->setDelegate(&delegate);
        view->resize(width, height);
        build(view.get());
        view->show();
        view->reloadData();
        view->updateData();
    }
    ~Chart() { view->dispose(); }

    HVGraph2RowsView *rowsView() const { return view->rowsView(); }

    // A left-button event at the y-up point of the rows view.
    void mouse(QEvent::Type type, double x, double y = -1) const
    {
        HVGraph2RowsView *target = rowsView();
        const QPointF local(x, y < 0 ? target->height() / 2.0 : target->height() - y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString()) const
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return rowsView()->performKeyEquivalent(&event);
    }

    TestDelegate delegate;
    std::unique_ptr<HVGraph2View> view;
};

// A transparent image with a y-up painter that is the current graphics context while drawing.
struct Canvas
{
    Canvas(int width, int height)
        : image(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::transparent);
    }
    void draw(const std::function<void()> &block);
    // The pixel at the y-up point.
    QColor pixel(double x, double y) const { return image.pixelColor(int(x), image.height() - 1 - int(y)); }
    // The x ranges of columns that hold ink between the y-up rows from and to, gaps of more than
    // `gap` columns separating them.
    QList<std::pair<int, int>> inkRuns(int fromY, int toY, int gap = 4) const;
    QImage image;
};

} // namespace Graph2TestSupport
