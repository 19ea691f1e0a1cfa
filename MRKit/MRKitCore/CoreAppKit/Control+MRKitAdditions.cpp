/*
 * Reads and writes one integer mode per control, looking first for a property declared by the
 * control's class and then for a dynamic property of the same name. Both functions look in that
 * order, so a mode written by the setter is found again by the getter.
 */
#include "Control+MRKitAdditions.h"

#include "String+HVPlattformOSString.h"

#include <QLabel>
#include <QMetaProperty>
#include <QVariant>

namespace ControlMRKitAdditions {

const char *const LineBreakModeKey = "lineBreakMode";

// The control's declared property, when it has one.
QMetaProperty ownLineBreakModeProperty(const QWidget *control)
{
    const int index = control->metaObject()->indexOfProperty(LineBreakModeKey);
    return index >= 0 ? control->metaObject()->property(index) : QMetaProperty();
}

} // namespace ControlMRKitAdditions

namespace MRKitAdditions {

using namespace HVPlattformOSString;

unsigned lineBreakMode_env(const QWidget *control)
{
    if (!control)
        return HVLineBreakByClipping;
    const QMetaProperty own = ControlMRKitAdditions::ownLineBreakModeProperty(control);
    if (own.isValid())
        return own.read(control).toUInt();
    const QVariant kept = control->property(ControlMRKitAdditions::LineBreakModeKey);
    // Asked before the label's own wrapping, because word and character wrapping both switch
    // wrapping on and the label alone could not tell which was set.
    if (kept.isValid())
        return kept.toUInt();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->wordWrap() ? HVLineBreakByWordWrapping : HVLineBreakByClipping;
    return HVLineBreakByClipping;
}

void setLineBreakMode_env(QWidget *control, unsigned lineBreakMode)
{
    if (!control)
        return;
    const QMetaProperty own = ControlMRKitAdditions::ownLineBreakModeProperty(control);
    if (own.isValid() && own.isWritable()) {
        own.write(control, lineBreakMode);
        return;
    }
    control->setProperty(ControlMRKitAdditions::LineBreakModeKey, lineBreakMode);
    // The label knows only wrap or no wrap, so the exact mode stays in the property.
    if (auto *label = qobject_cast<QLabel *>(control))
        label->setWordWrap(lineBreakMode == HVLineBreakByWordWrapping || lineBreakMode == HVLineBreakByCharWrapping);
}

} // namespace MRKitAdditions
