#pragma once

#include "HVGraphRowTypes.h"

#include "CGGeometry.h"
#include "HVDisposableObject.h"

#include "Platform/Foundation/Formatter.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>

// What every graph row is configured with, whichever graph family draws it: the property bag that
// key-value coding reads and writes ("identifier", "keyPathForX", "keyPathForY",
// "displayKeyPathForY", "primaryColor", "secondaryColor", the family's grid-range key,
// "labelTitle", "labelTextField", "labelFormatter", "baseRow") and the plain layout settings.
// A row with a base row borrows its key paths and its rectangle from it.
//
// The families differ in what they draw and how they read data, not in how they are set up, so
// both keep their settings here. Main thread only.
class HVGraphRowSettings : public HVDisposableObject
{
public:
    // Bag keys both families share.
    static const QString IdentifierKey;
    static const QString KeyPathForXKey;
    static const QString KeyPathForYKey;
    static const QString DisplayKeyPathForYKey;
    static const QString PrimaryColorKey;
    static const QString SecondaryColorKey;
    static const QString LabelTitleKey;
    static const QString LabelTextFieldKey;
    static const QString LabelFormatterKey;
    static const QString BaseRowKey;

    // The grid-range key is the family's own ("HVGraphRowPrimaryGridRange",
    // "HVGraph2RowPrimaryGridRange"): stored bags of either keep their name.
    explicit HVGraphRowSettings(QString primaryGridRangeKey);
    ~HVGraphRowSettings() override;

    // "%@ %@\n%@\n%@": the inherited description, identifier, draw rect and bag.
    QString description() const override;

    // ---- Property bag ----
    // An absent key answers nil; a nil value removes the entry.
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    const QVariantMap &properties() const { return _properties; }

    // ---- Bag settings ----
    QString identifier() const;
    void setIdentifier(const QString &identifier);
    bool hasIdentifier(const QString &identifier) const;
    // An empty key path removes the entry.
    void setKeyPathForX(const QString &keyPathForX, const QString &keyPathForY);
    // The base row's when there is one.
    QString keyPathForX() const;
    QString keyPathForY() const;
    void setDisplayKeyPathForY(const QString &keyPath);
    // The bag's own display key path when set (never the base row's), else keyPathForY.
    QString displayKeyPathForY() const;
    bool hasDisplayValuesForY() const;
    void setPrimaryColor(const QColor &color);
    QColor primaryColor() const;
    void setSecondaryColor(const QColor &color);
    QColor secondaryColor() const;
    void setPrimaryGridRange(double range);
    // 0 when absent.
    double primaryGridRange() const;
    void setLabelFormatter(const std::shared_ptr<platform::Formatter> &formatter);
    std::shared_ptr<platform::Formatter> labelFormatter() const;
    void setLabelTitle(const QString &title);
    QString labelTitle() const;
    // NO for the selection row; otherwise whether a title is set.
    bool hasLabel() const;
    // The legend's field, kept for the legend views; not owned.
    void setLabelField(QWidget *field);
    QWidget *labelField() const;

    // ---- Plain settings ----
    const QString &labelToolTip() const { return _labelToolTip; }
    void setLabelToolTip(const QString &toolTip) { _labelToolTip = toolTip; }
    int type() const { return _type; }
    void setType(int type) { _type = type; }
    int verticalAlignType() const { return _verticalAlignType; }
    void setVerticalAlignType(int type) { _verticalAlignType = type; }
    void setVerticalExtendRule(int rule, double value);
    int verticalExtendRule() const { return _verticalExtentRule; }
    double verticalExtendValue() const { return _verticalExtentValue; }
    void setHorizontalCompressionRange(double range, double rounding);
    double horizontalCompressionRange() const { return _horizontalCompressionRange; }
    double horizontalCompressionRounding() const { return _horizontalCompressionRounding; }
    void setHorizontalCompressionRule(int rule) { _horizontalCompressionRule = rule; }
    int horizontalCompressionRule() const { return _horizontalCompressionRule; }
    // Stores the smaller value as lower, the larger as upper bound.
    void setVerticalRangeFrom(double from, double to);
    bool hasVerticalRange() const;
    double verticalRangeLowerBounds() const { return _verticalRangeLowerBounds; }
    double verticalRangeUpperBounds() const { return _verticalRangeUpperBounds; }
    // The range fraction: below 1 the y range is centred on the median; also the analyser's soft
    // border.
    void setVerticalRange(double fraction) { _verticalRangePercent = fraction; }
    double verticalRangePercent() const { return _verticalRangePercent; }
    void setVerticalVoidValue(double value) { _verticalVoidValue = value; }
    double verticalVoidValue() const { return _verticalVoidValue; }
    void setVerticalHideDeviate(double deviate) { _verticalHideDeviate = deviate; }
    double verticalHideDeviate() const { return _verticalHideDeviate; }
    void setVisible(bool visible) { _visible = visible; }
    // The flag alone, without what the data and the base row say.
    bool visibleFlag() const { return _visible; }
    bool isOptional() const { return _optional; }
    void setOptional(bool optional) { _optional = optional; }
    bool isInitiallyVisible() const { return _initiallyVisible; }
    void setInitiallyVisible(bool visible) { _initiallyVisible = visible; }
    bool isVisibleWithBaseRow() const { return _visibleWithBaseRow; }
    void setVisibleWithBaseRow(bool visible) { _visibleWithBaseRow = visible; }
    bool isOverlayRow() const { return _isOverlayRow; }
    void setIsOverlayRow(bool overlay) { _isOverlayRow = overlay; }

    // ---- Rectangle ----
    // Stored unless equal to the stored one.
    void setDrawRect(const CGRect &rect);
    // The base row's when there is one.
    CGRect drawRect() const;
    // The row's own rectangle, whatever the base row.
    const CGRect &ownDrawRect() const { return _drawRect; }

    // The base row as settings (both families keep it under "baseRow"); nil without one.
    std::shared_ptr<HVGraphRowSettings> baseSettings() const;

protected:
    // Copies the type, the bag and the vertical and compression settings: what a row's copy takes.
    void copySettingsInto(HVGraphRowSettings &row) const;
    // A row that gets a base row takes its alignment, extent rule and value and rectangle.
    void adoptBaseRowLayout(const HVGraphRowSettings &baseRow);
    // Called after the bag or the rectangle changed (a family that caches drawings counts it).
    virtual void settingsDidChange() {}

    QVariantMap _properties;
    QString _labelToolTip;
    CGRect _drawRect = CGRectZero;
    int _type = HVGraphRowTypeLine;
    int _verticalAlignType = 1;
    int _verticalExtentRule = 0;
    double _verticalExtentValue = 2.0;
    double _horizontalCompressionRange = 0;
    double _horizontalCompressionRounding = 1.0;
    int _horizontalCompressionRule = 0;
    double _verticalRangeLowerBounds = HVGraphUnsetLowerBound;
    double _verticalRangeUpperBounds = HVGraphUndefinedValue;
    double _verticalRangePercent = 1.0;
    double _verticalVoidValue = HVGraphUndefinedValue;
    double _verticalHideDeviate = 0;
    bool _visible = true;
    bool _optional = false;
    bool _initiallyVisible = true;
    bool _visibleWithBaseRow = false;
    bool _isOverlayRow = false;

private:
    QString _primaryGridRangeKey;
};
