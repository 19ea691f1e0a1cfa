#pragma once

#include "Platform/AppKit/LayoutConstraint.h"

#include <optional>

class QWidget;

// A layout constraint as a hiding slave: its constant drops to 0 while it is hidden and comes
// back when it is shown. The state is kept on the constraint under the names below.
namespace TBExtensions {

inline constexpr char kConstraintHidingMasterViewKey[] = "net.tamberlo.net.hidingMasterView";
inline constexpr char kConstraintOriginalConstantKey[] = "net.tamberlo.net.TBOriginalConstant";

QWidget *TBHidingMasterView(const platform::LayoutConstraintRef &constraint);
// As for views: leaves the current master and registers with the new one.
void setTBHidingMasterView(const platform::LayoutConstraintRef &constraint, QWidget *master);

// The constant from before hiding; nothing while the constraint is shown.
std::optional<double> TBOriginalConstant(const platform::LayoutConstraint *constraint);
void setTBOriginalConstant(platform::LayoutConstraint *constraint, std::optional<double> constant);

bool isTBHidden(const platform::LayoutConstraint *constraint);
// Hiding twice keeps the constant from before the first hiding; showing a constraint that is
// not hidden changes nothing.
void setTBHidden(platform::LayoutConstraint *constraint, bool hidden);

} // namespace TBExtensions
