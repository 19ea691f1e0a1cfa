#include "HVResponderView.h"

#include "HVDebug.h"

#include "Platform/Foundation/KeyValueBinding.h"

#include <QAbstractScrollArea>
#include <QFocusEvent>
#include <QThread>

HVResponderView::HVResponderView(QWidget *parent)
    : UXBaseView(parent)
{
    setupResponderView();
}

HVResponderView::HVResponderView(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
{
    setupResponderView();
}

void HVResponderView::setupResponderView()
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    flush();
    _firstResponder = false;
    _face = std::make_shared<HVViewObjectFace>(static_cast<HVViewObjectFace::Owner *>(this));
    _platformBindings = std::make_unique<platform::KeyValueBindings>(_face.get());
    // Focus is always accepted, by click and by the Tab key.
    setFocusPolicy(Qt::StrongFocus);
}

HVResponderView::~HVResponderView()
{
    _cursor.reset();
    dropBindingInfoContainer();
    HVResponderView::dispose();
    // The platform's bindings end with their set; the face, which a task or an observer may still
    // hold, answers nothing from now on.
    _platformBindings.reset();
    _face->detach();
}

void HVResponderView::awake()
{
    _disposingState = HVDisposingStateAwake;
}

void HVResponderView::dispose()
{
    _disposingState = HVDisposingStateDisposed;
    flush();
    // The view's own observations and those made with its face as the target end alike.
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(this), undoManager());
    _HVDisposingDisposeControllerHandler(static_cast<const void *>(_face.get()), undoManager());
}

QString HVResponderView::viewClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

// ---- Focus and mouse ----

bool HVResponderView::acceptsFirstMouse(QMouseEvent *) const
{
    return true;
}

bool HVResponderView::becomeFirstResponder()
{
    _firstResponder = true;
    setNeedsDisplay();
    return true;
}

bool HVResponderView::resignFirstResponder()
{
    _firstResponder = false;
    setNeedsDisplay();
    return true;
}

void HVResponderView::focusInEvent(QFocusEvent *event)
{
    UXBaseView::focusInEvent(event);
    becomeFirstResponder();
}

void HVResponderView::focusOutEvent(QFocusEvent *event)
{
    UXBaseView::focusOutEvent(event);
    resignFirstResponder();
}

// ---- Cursor ----

void HVResponderView::setDocumentCursor(const QCursor &cursor)
{
    if (_cursor && *_cursor == cursor)
        return;
    _cursor = cursor;
    // The widget's cursor shows whenever the pointer enters the view; the cursor area is set
    // again at once, where the platform's window would do so on its next pass.
    resetCursorRects();
}

void HVResponderView::resetCursorRects()
{
    // A widget's cursor covers exactly its visible area.
    if (_cursor)
        setCursor(*_cursor);
    else
        unsetCursor();
}

// ---- Scrolling ----

QWidget *HVResponderView::enclosingScrollView() const
{
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *scrollArea = qobject_cast<QAbstractScrollArea *>(ancestor))
            return scrollArea;
    }
    return const_cast<HVResponderView *>(this);
}

// ---- Bindings ----

HVBindingInfoContainer *HVResponderView::bindingInfoContainer()
{
    if (!_bindingInfoContainer)
        _bindingInfoContainer.emplace();
    return &*_bindingInfoContainer;
}

std::optional<QVariantMap> HVResponderView::infoForBinding(const QString &binding)
{
    if (auto info = HVKeyValueBindingAdditions::infoForBinding(binding))
        return info;
    return _platformBindings ? _platformBindings->infoForBinding(binding) : std::nullopt;
}

QMetaType HVResponderView::valueClassForBinding(const QString &binding) const
{
    return HVViewObjectFace::propertyType(this, binding);
}

void HVResponderView::bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
                           const std::optional<QVariantMap> &options)
{
    if (!defaultBind(binding, object, keyPath, options) && _platformBindings)
        _platformBindings->bind(binding, object, keyPath, options);
    setNeedsDisplay();
}

void HVResponderView::unbind(const QString &binding)
{
    if (!defaultUnbind(binding) && _platformBindings)
        _platformBindings->unbind(binding);
    setNeedsDisplay();
}

void HVResponderView::dropBindingInfoContainer()
{
    if (!_bindingInfoContainer)
        return;
    // A binding left behind by the owner would keep the observed object's registration and hold
    // the object; both end with the view.
    for (auto it = _bindingInfoContainer->cbegin(); it != _bindingInfoContainer->cend(); ++it) {
        if (const auto object = platform::objectFromVariant(it.value().value(platform::ObservedObjectKey)))
            object->removeObserver(this, it.value().value(platform::ObservedKeyPathKey).toString());
    }
    _bindingInfoContainer.reset();
}

// ---- Keys ----

QVariant HVResponderView::valueForKey(const QString &key) const
{
    bool found = false;
    const QVariant value = HVViewObjectFace::propertyValue(this, key, &found);
    if (!found)
        hvdebug::fail(HV_CHECK_SITE(false),
                      QStringLiteral("#ensure failed for [%1 valueForKey:@\"%2\"]").arg(viewClassName(), key));
    return value;
}

void HVResponderView::setValueForKey(const QVariant &value, const QString &key)
{
    if (!HVViewObjectFace::setPropertyValue(this, value, key))
        hvdebug::fail(HV_CHECK_SITE(false),
                      QStringLiteral("#ensure failed for [%1 setValue:forKey:@\"%2\"]").arg(viewClassName(), key));
}
