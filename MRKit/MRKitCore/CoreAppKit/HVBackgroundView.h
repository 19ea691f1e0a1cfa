#pragma once

#include "HVViewObjectFace.h"
#include "UXBaseView.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <memory>

class HVNotificationObserver;
class HVShape;

// The plain view that paints the backgrounds of bars, panes, side panels and forms: a solid
// colour or a vertical two-colour gradient, a predefined colour scheme chosen by number, a full
// outline or single border edges, an inset border, a corner radius, a different colour while
// its window is not active, and a padding that keeps its one subview inset.
//
// Coordinates are y-up: min-y is the bottom edge. Setters only store; the owner asks for a
// redraw with setNeedsDisplay(). Others observe, bind and queue tasks for the view through its
// platform-object face, whose keys are the view's properties; dispose() and destruction end
// what was queued for it.
class HVBackgroundView : public UXBaseView, protected HVViewObjectFace::Owner
{
    Q_OBJECT
    Q_PROPERTY(unsigned gradientType READ gradientType WRITE setGradientType)
    Q_PROPERTY(QColor gradientBackgroundColor READ gradientBackgroundColor WRITE setGradientBackgroundColor)
    Q_PROPERTY(QColor inactiveBackgroundColor READ inactiveBackgroundColor WRITE setInactiveBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(unsigned borderEdges READ borderEdges WRITE setBorderEdges)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(QColor insetBorderColor READ insetBorderColor WRITE setInsetBorderColor)
    Q_PROPERTY(double insetBorderWidth READ insetBorderWidth WRITE setInsetBorderWidth)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(double contentPadding READ contentPadding WRITE setContentPadding)
    Q_PROPERTY(bool opaque READ isOpaque WRITE setOpaque)
    Q_PROPERTY(QString ibGradientType READ ibGradientType WRITE setIbGradientType)

public:
    // Border-edge bits, the values of the platform's autoresizing margins.
    enum BorderEdge : unsigned { BorderMinX = 1, BorderMaxX = 4, BorderMinY = 8, BorderMaxY = 32 };

    // A view as a layout file makes it: every field zero or none (border width 0) until the
    // file or the code sets it; awakeFromNib() finishes it.
    explicit HVBackgroundView(QWidget *parent = nullptr);
    // A view made in code with its frame: border width 2.
    explicit HVBackgroundView(const QRectF &frame, QWidget *parent = nullptr);
    ~HVBackgroundView() override;

    // After a layout file set the fields: awake().
    virtual void awakeFromNib();
    // The scheme named in the layout file: "HVBackgroundViewLightGreyGradientStyle" is scheme 1;
    // other names do nothing.
    virtual void awake();

    // A new view of the same class with the frame, the scheme (its colours first), border edges,
    // width, corner radius and the gradient, border and background colours. Inset border,
    // inactive colour, padding, opacity and the layout file's scheme name are not copied. The
    // caller owns it.
    HVBackgroundView *copy() const;

    // Drops the cached shape and the window watch and all five colours; the view is not used
    // again afterwards.
    void dispose() override;
    bool isDisposed() const { return _disposed; }

    // The view's platform object: observed for its keys, bound to, and the target of its tasks.
    const std::shared_ptr<HVViewObjectFace> &face() const { return _face; }


    // The bounds, inset on every side by the inset border's width.
    QRectF contentBounds() const;
    // Moves and sizes the view; with a padding above 0 its one subview is kept that far inside.
    void setFrame(const QRectF &frame);
    // Drops the cached shape and marks the whole view for display, whatever the argument.
    // Subclasses that redo work whenever they are marked (the action toolbar validates its
    // items) override the first; the second calls it.
    virtual void setNeedsDisplay();
    void setNeedsDisplay(bool flag);

    // Loads the scheme's colours (0 to 8; other numbers are only stored). Does not redraw.
    void setGradientType(unsigned type);
    unsigned gradientType() const { return _gradientType; }
    const QString &ibGradientType() const { return _ibGradientType; }
    void setIbGradientType(const QString &name)
    {
        _face->changeValueForKey("ibGradientType", _ibGradientType, name);
    }

    const QColor &backgroundColor() const override { return _backgroundColor; }
    void setBackgroundColor(const QColor &color) override
    {
        _face->changeValueForKey("backgroundColor", _backgroundColor, color);
    }
    const QColor &gradientBackgroundColor() const { return _gradientBackgroundColor; }
    void setGradientBackgroundColor(const QColor &color)
    {
        _face->changeValueForKey("gradientBackgroundColor", _gradientBackgroundColor, color);
    }
    const QColor &inactiveBackgroundColor() const { return _inactiveBackgroundColor; }
    void setInactiveBackgroundColor(const QColor &color)
    {
        _face->changeValueForKey("inactiveBackgroundColor", _inactiveBackgroundColor, color);
    }
    const QColor &borderColor() const { return _borderColor; }
    void setBorderColor(const QColor &color) { _face->changeValueForKey("borderColor", _borderColor, color); }
    unsigned borderEdges() const { return _borderEdges; }
    void setBorderEdges(unsigned edges) { _face->changeValueForKey("borderEdges", _borderEdges, edges); }
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width) { _face->changeValueForKey("borderWidth", _borderWidth, width); }
    const QColor &insetBorderColor() const { return _insetBorderColor; }
    void setInsetBorderColor(const QColor &color)
    {
        _face->changeValueForKey("insetBorderColor", _insetBorderColor, color);
    }
    double insetBorderWidth() const { return _insetBorderWidth; }
    void setInsetBorderWidth(double width)
    {
        _face->changeValueForKey("insetBorderWidth", _insetBorderWidth, width);
    }
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius) { _face->changeValueForKey("cornerRadius", _cornerRadius, radius); }
    double contentPadding() const { return _contentPadding; }
    void setContentPadding(double padding)
    {
        _face->changeValueForKey("contentPadding", _contentPadding, padding);
    }
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool opaque) { _face->changeValueForKey("opaque", _opaque, opaque); }

protected:
    // Plain drawing (no inset border and scheme 0) through a cached shape, otherwise the
    // classic drawing with gradient, scheme 7's shadow strip, outline, edges and inset border.
    void drawRect(const QRectF &dirtyRect) override;
    void viewWillMoveToWindow(QWidget *window) override;
    // Called once the view is in a window: starts watching that window's activation.
    virtual void viewDidMoveToWindow();
    // The view of the receiver's class that copy() fills.
    virtual HVBackgroundView *instanceWithFrame(const QRectF &frame) const;

    void resizeEvent(QResizeEvent *event) override;

    QVariant valueForViewKey(const QString &key) const override;
    void setValueForViewKey(const QVariant &value, const QString &key) override;
    bool isViewDisposed() const override { return _disposed; }
    QString viewClassName() const override;

private:
    void layoutPaddedSubview();
    void drawPlain();
    void drawClassic();
    QWidget *windowOfView() const;

    unsigned _gradientType = 0;
    QString _ibGradientType;
    QColor _backgroundColor;
    QColor _gradientBackgroundColor;
    QColor _inactiveBackgroundColor;
    QColor _borderColor;
    unsigned _borderEdges = 0;
    double _borderWidth = 0;
    QColor _insetBorderColor;
    double _insetBorderWidth = 0;
    double _cornerRadius = 0;
    double _contentPadding = 0;
    bool _opaque = false;
    bool _disposed = false;
    std::shared_ptr<HVShape> _contentShape;
    std::shared_ptr<HVNotificationObserver> _windowObserver;
    QPointer<QWidget> _observedWindow;
    std::shared_ptr<HVViewObjectFace> _face;
};

// The ready-made look of an action area: light grey with lines along its top and bottom edges.
class HVBackgroundViewActionAreaGradient : public HVBackgroundView
{
    Q_OBJECT

public:
    explicit HVBackgroundViewActionAreaGradient(const QRectF &frame, QWidget *parent = nullptr);

protected:
    HVBackgroundView *instanceWithFrame(const QRectF &frame) const override;
};
