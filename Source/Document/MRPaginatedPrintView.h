#pragma once

#include "HVRange.h"

#include <QRectF>
#include <QWidget>

class QPainter;
class QPrinter;
namespace platform {
class Error;
}

// A view that lays itself out on paper: it says which pages it has and which part of itself
// each page shows, and draws any part of itself on request. The print run asks it page by page
// and maps each page's rectangle onto the whole sheet (the views keep their margins themselves).
//
// Coordinates are points. A flipped view counts y down from its top, as widgets do; an unflipped
// one counts y up from its bottom, and its drawing turns its own coordinates over.
class MRPaginatedPrintView : public QWidget
{
public:
    explicit MRPaginatedPrintView(QWidget *parent = nullptr);

    virtual bool isFlipped() const = 0;
    // The pages, numbered from the range's location; NO when the view cannot say.
    virtual bool knowsPageRange(NSRange *range) const = 0;
    virtual QRectF rectForPage(long page) const = 0;
    // Draws the part of the view in the rectangle (view coordinates) with the painter, whose
    // coordinates are the widget's.
    virtual void drawRect(QPainter &painter, const QRectF &dirtyRect) = 0;

    // Every page on its own sheet of the printer. NO, with the reason in the error, when there is
    // no page or the printer cannot be used.
    bool printPages(QPrinter &printer, platform::Error *error);

protected:
    void paintEvent(QPaintEvent *event) override;
    // The rectangle of view coordinates as widget coordinates, and back: the same for a flipped
    // view, turned over the view's height for an unflipped one.
    QRectF widgetRectForViewRect(const QRectF &rect) const;
};
