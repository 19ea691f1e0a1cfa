#pragma once

#include "Platform/AppKit/LayoutConstraint.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// What a hiding master hides and shows with itself: a view or a layout constraint, held
// weakly, so that a master never keeps its slaves alive.
class TBViewHidingSlave
{
public:
    TBViewHidingSlave() = default;
    TBViewHidingSlave(QWidget *view);
    TBViewHidingSlave(const platform::LayoutConstraintRef &constraint);

    QWidget *view() const { return _view; }
    platform::LayoutConstraintRef constraint() const { return _constraint.lock(); }
    // The view or constraint is gone.
    bool isGone() const;

    bool isTBHidden() const;
    void setTBHidden(bool hidden) const;

    bool operator==(const TBViewHidingSlave &other) const;

private:
    QPointer<QWidget> _view;
    std::weak_ptr<platform::LayoutConstraint> _constraint;
    // Tells an expired constraint from no constraint.
    bool _isConstraint = false;
};
