/*
 * Shows a number as a badge, set directly or followed through a key-value observer. An observed
 * value goes through showValue(), which turns it into a string, and setStringValue(), which
 * updates both the label and the cell; painting and sizing use the cell. The binding ends on
 * unbinding, rebinding, loss of the parent or destruction.
 */
#include "HVBadgeView.h"

#include "HVDebug.h"
#include "HVKeyValueObserver.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>

#include <cmath>

HVBadgeView::HVBadgeView(QWidget *parent) : QLabel(parent)
{
    // A small control without bezel, border or background; not editable.
    setFont(HVBadgeCell::badgeFont());
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

HVBadgeView::~HVBadgeView()
{
    dropValueObserver();
}

void HVBadgeView::setStringValue(const QString &value)
{
    if (value == text())
        return;
    setText(value);
    // The cell holds its own copy, and that is what gets painted. Text set through
    // QLabel::setText() alone would not reach it.
    _cell.setStringValue(value);
    ++_intrinsicSizeInvalidations;
    updateGeometry();
    update();
}

// Must name QLabel's sizeHint(): the override calls this method, so an unqualified call would
// recurse without end.
QSizeF HVBadgeView::intrinsicContentSize() const
{
    return _cell.intrinsicContentSizeWithProposedSize(QLabel::sizeHint());
}

QSize HVBadgeView::sizeHint() const
{
    const QSizeF size = intrinsicContentSize();
    // Rounded up so that a fraction is not cut off: 31.2 becomes 32.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void HVBadgeView::bind(const QString &, const platform::ObjectPtr &object, const QString &keyPath,
                       const std::optional<QVariantMap> &)
{
    // Comes before the null check, so binding to a null object still ends the earlier binding.
    dropValueObserver();
    if (!HVEnsureParameterNotNil(object.get()))
        return;
    _valueObserver = HVKeyValueObserver::observerOnObject(object);
    // The observer's block may run after the view is gone, hence the weak pointer.
    QPointer<HVBadgeView> view(this);
    // Trigger 3: at once, then on every change.
    _valueObserver->observeKeyPath(keyPath, 3,
                                   [view](const platform::ObjectPtr &, const QString &, const QVariant &,
                                          const QVariant &valueNew) {
                                       if (view)
                                           view->showValue(valueNew);
                                   });
}

void HVBadgeView::showValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        setStringValue(QString());
        return;
    }
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    const auto type = value.metaType().id();
    if (type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar)
        isNumber = false;
    if (!isNumber) {
        // Another value counts as none.
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for %1").arg("[value isKindOfClass:NSNumber]"));
        setStringValue(QString());
        return;
    }
    QLocale locale;
    // A plain whole number, in the user's digits, without grouping.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Halves round away from zero: 2.5 shows as 3, and 1234.6 as 1235 without a separator.
    setStringValue(locale.toString(qlonglong(std::llround(number))));
}

void HVBadgeView::unbind(const QString &)
{
    dropValueObserver();
}

// Resetting the pointer makes isBound() false and a repeated call harmless.
void HVBadgeView::dropValueObserver()
{
    if (_valueObserver) {
        _valueObserver->dispose();
        _valueObserver.reset();
    }
}

bool HVBadgeView::event(QEvent *event)
{
    // Qt sends ParentChange after the parent has changed, so a null parent means removal. A move
    // to another parent keeps the binding; after a removal, a new bind() is needed.
    const bool answer = QLabel::event(event);
    // Out of its superview, the view follows nothing any more.
    if (event->type() == QEvent::ParentChange && !parentWidget())
        dropValueObserver();
    return answer;
}

// Does not call QLabel's painting, which would draw the plain text as well.
void HVBadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _cell.drawInteriorWithFrame(&painter, QRectF(rect()));
}
