#pragma once

#include "HVBadgeCell.h"

#include "Platform/Foundation/Object.h"

#include <QLabel>
#include <QVariantMap>

#include <memory>
#include <optional>

class HVKeyValueObserver;

// A non-editable, transparent text field that draws its text as a count badge (HVBadgeCell) and
// sizes itself to it. Bound to a key path, it shows the number found there and follows it until
// it is unbound or taken out of its superview. Main thread only.
class HVBadgeView : public QLabel
{
    Q_OBJECT

public:
    explicit HVBadgeView(QWidget *parent = nullptr);
    ~HVBadgeView() override;

    HVBadgeCell *cell() { return &_cell; }
    QString stringValue() const { return text(); }
    // The same string again changes nothing; another one also marks the size as changed.
    void setStringValue(const QString &value);
    // How often the intrinsic size was marked as changed.
    int intrinsicSizeInvalidations() const { return _intrinsicSizeInvalidations; }

    QSize sizeHint() const override;
    QSizeF intrinsicContentSize() const;

    // Whatever the name and options: shows the number at the key path of the object, now and on
    // every change; no value shows "". Replaces an earlier binding.
    void bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
              const std::optional<QVariantMap> &options = std::nullopt);
    // Whatever the name: ends the binding.
    void unbind(const QString &binding);
    bool isBound() const { return static_cast<bool>(_valueObserver); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void dropValueObserver();
    void showValue(const QVariant &value);

    HVBadgeCell _cell;
    std::shared_ptr<HVKeyValueObserver> _valueObserver;
    int _intrinsicSizeInvalidations = 0;
};
