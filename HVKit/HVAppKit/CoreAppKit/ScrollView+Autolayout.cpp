/*
 * Prepares a scroll area, makes sure its document draws with y growing downwards, then hands the
 * sizing to a document sizer. The document view goes in directly if it is flipped or can be
 * switched to flipped, and inside a flipped wrapper otherwise.
 */
#include "ScrollView+Autolayout.h"

#include "HVDebug.h"
#include "UXBaseView.h"
#include "UXScrollViewDocumentSizer.h"
#include "View+LayoutConstraints.h"

#include "Platform/AppKit/LayoutConstraint.h"

#include <QMetaProperty>

namespace Autolayout {

namespace ScrollViewAutolayoutDetail {

// The platform's widgets draw with y growing downwards: flipped in the kit's terms. The kit's
// views that can draw either way say so with a "flipped" property.
bool isFlipped(const QWidget *view)
{
    // A view without the property reads as not flipped, so a plain widget ends up in the wrapper.
    const QVariant flipped = view->property("flipped");
    return !flipped.isValid() ? false : flipped.toBool();
}

bool canBeFlipped(const QWidget *view)
{
    // Looks only at properties declared in the class. A dynamic "flipped" property, which
    // isFlipped() does see, is not found here.
    const int index = view->metaObject()->indexOfProperty("flipped");
    return index >= 0 && view->metaObject()->property(index).isWritable();
}

} // namespace ScrollViewAutolayoutDetail

using namespace ScrollViewAutolayoutDetail;
using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

void setUpScrollViewWithDocumentView(QScrollArea *scrollView, QWidget *documentView, unsigned sizingMask)
{
    if (!scrollView)
        return;
    scrollView->setGeometry(QRect());
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->viewport()->setAutoFillBackground(false);
    platform::setTranslatesAutoresizingMaskIntoConstraints(scrollView, false);
    // A mask of 16 gives a vertical bar when needed and no horizontal one; 18 allows both, 0
    // neither.
    scrollView->setVerticalScrollBarPolicy(
        (sizingMask & UXViewHeightSizable) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scrollView->setHorizontalScrollBarPolicy(
        (sizingMask & UXViewWidthSizable) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Keeps a document smaller than the viewport in the top-left corner.
    scrollView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The sizer below gives the document its size; the scroll view only moves it.
    scrollView->setWidgetResizable(false);
    // Without a document the scroll view is still configured, but gets no widget and no sizer.
    if (!documentView)
        return;

    QWidget *document = documentView;
    if (isFlipped(documentView)) {
        platform::setTranslatesAutoresizingMaskIntoConstraints(documentView, false);
    } else if (canBeFlipped(documentView)) {
        platform::setTranslatesAutoresizingMaskIntoConstraints(documentView, false);
        documentView->setProperty("flipped", true);
        // Reads the value back, because a property's setter may leave it unchanged.
        if (!isFlipped(documentView))
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("documentView.flipped")));
    } else {
        auto *wrapper = new UXBaseView(QRectF());
        platform::setTranslatesAutoresizingMaskIntoConstraints(wrapper, false);
        wrapper->setFlipped(true);
        // Four equalities without offset keep wrapper and document view the same size, so sizing
        // one sizes the other.
        LayoutConstraints::addSubviewActivatingConstraints(wrapper, documentView,
            {
                LayoutConstraint::constraintWithItem(wrapper, LayoutAttribute::Left, LayoutRelation::Equal,
                    documentView, LayoutAttribute::Left, 1.0, 0),
                LayoutConstraint::constraintWithItem(wrapper, LayoutAttribute::Right, LayoutRelation::Equal,
                    documentView, LayoutAttribute::Right, 1.0, 0),
                LayoutConstraint::constraintWithItem(wrapper, LayoutAttribute::Top, LayoutRelation::Equal,
                    documentView, LayoutAttribute::Top, 1.0, 0),
                LayoutConstraint::constraintWithItem(wrapper, LayoutAttribute::Bottom, LayoutRelation::Equal,
                    documentView, LayoutAttribute::Bottom, 1.0, 0),
            });
        document = wrapper;
    }
    // The scroll area takes ownership of the widget set here, be it the document view or its
    // wrapper.
    scrollView->setWidget(document);
    auto *sizer = new UXScrollViewDocumentSizer(scrollView, sizingMask);
    sizer->sizeDocument();
}

} // namespace Autolayout
