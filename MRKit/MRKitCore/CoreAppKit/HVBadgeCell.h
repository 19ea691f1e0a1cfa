#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// A count badge: a short text drawn white on a rounded lozenge at the right edge of its frame,
// as source lists show how many entries a row holds. Its colours follow the row's selection and
// whether the application's main window is visible. Main thread only.
class HVBadgeCell
{
public:
    HVBadgeCell() = default;

    const QString &stringValue() const { return _stringValue; }
    void setStringValue(const QString &value) { _stringValue = value; }
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted) { _highlighted = highlighted; }
    // The background style the row gives the cell; 1 is the dark background of a selected row.
    int backgroundStyle() const { return _backgroundStyle; }
    void setBackgroundStyle(int style) { _backgroundStyle = style; }

    // The bold system font of 12 points (pixels here).
    static QFont badgeFont();
    // Width: the text's width, at least 12, plus 24; height: the text's height, at most the
    // proposed height.
    QSizeF intrinsicContentSizeWithProposedSize(const QSizeF &proposedSize) const;

    // The lozenge drawn in the frame, y-down: 10 narrower than the intrinsic width, 5 in from the
    // frame's right edge, centred vertically.
    QRectF badgeRectInFrame(const QRectF &frame) const;
    // Fill and text colours for the selection and the window's visibility.
    struct Colors
    {
        QColor fill;
        QColor text;
    };
    static Colors colorsFor(bool windowVisible, bool selected);
    bool isSelected() const { return _highlighted || _backgroundStyle == 1; }
    // Whether the application has a main window and it is visible.
    static bool isMainWindowVisible();

    void drawInteriorWithFrame(QPainter *painter, const QRectF &frame) const;

private:
    QString _stringValue;
    bool _highlighted = false;
    int _backgroundStyle = 0;
};
