/*
 * Keeps the document widget of a scroll area sized to the clip view or to its own content. Event
 * filters on the viewport and the document and the text layout's size signal all lead to
 * sizeDocument(), which measures, clamps and resizes in one pass. The document has to be in the
 * scroll area before construction, because it is hooked up only there.
 */
#include "UXScrollViewDocumentSizer.h"

#include "ScrollView+Autolayout.h"

#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <QEvent>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>

UXScrollViewDocumentSizer::UXScrollViewDocumentSizer(QScrollArea *scrollView, unsigned sizingMask)
    : QObject(scrollView)
    , _scrollView(scrollView)
    , _sizingMask(sizingMask)
{
    scrollView->viewport()->installEventFilter(this);
    if (QWidget *document = scrollView->widget()) {
        document->installEventFilter(this);
        if (auto *text = qobject_cast<QTextEdit *>(document)) {
            // Typing can change the text's height without any resize of the widget, so the events
            // alone would miss it.
            connect(text->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &UXScrollViewDocumentSizer::sizeDocument);
        }
    }
}

bool UXScrollViewDocumentSizer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        sizeDocument();
    // The event is only observed here; the base class answers false, so the widget still gets it.
    return QObject::eventFilter(watched, event);
}

void UXScrollViewDocumentSizer::sizeDocument()
{
    // Setting the text width below can also make the layout report a new size, which would call
    // this again in the middle of measuring; the flag drops that call too.
    if (!_scrollView || _sizing)
        return;
    QWidget *document = _scrollView->widget();
    if (!document)
        return;
    // Resizing the document resizes nothing else, but its own resize event comes back here.
    _sizing = true;
    const QSize clip = _scrollView->viewport()->size();
    const bool scrollsHorizontally = _sizingMask & Autolayout::UXViewWidthSizable;
    const bool scrollsVertically = _sizingMask & Autolayout::UXViewHeightSizable;
    // A widget without a size hint answers -1 by -1; the last step lifts that to 0.
    const QSize own = document->sizeHint().expandedTo(document->minimumSizeHint()).expandedTo(QSize(0, 0));
    int width = scrollsHorizontally ? own.width() : clip.width();
    int height = scrollsVertically ? own.height() : clip.height();
    if (auto *text = qobject_cast<QTextEdit *>(document)) {
        // Text wraps at the width it is given and grows downwards to hold all of it.
        width = clip.width();
        const int frame = 2 * text->frameWidth();
        // The width must be set before the height is read, since the wrapping decides the height.
        // With a clip view of 300 by 200 and a frame width of 1, the text wraps at 298; text 450.2
        // high then gives 451 + 2 = 453, while text 100 high leaves the document at the clip
        // view's 200.
        text->document()->setTextWidth(qMax(0, width - frame));
        height = qMax(clip.height(), int(std::ceil(text->document()->size().height())) + frame);
    }
    // The document's own minimum and maximum win over the clip view's size.
    width = qBound(document->minimumWidth(), width, document->maximumWidth());
    height = qBound(document->minimumHeight(), height, document->maximumHeight());
    document->resize(width, height);
    _sizing = false;
}
