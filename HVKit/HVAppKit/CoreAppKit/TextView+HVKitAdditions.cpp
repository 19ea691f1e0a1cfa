/*
 * Puts a text edit inside a scroll area that does the scrolling for it: the text edit's own scroll
 * bars are off, and a document sizer keeps it as wide as the clip view and high enough for its
 * text. The text edit goes into the scroll view before the sizer is made, since the sizer hooks up
 * the document it finds at construction. Without a text edit the result is the configured but
 * empty scroll view.
 */
#include "TextView+HVKitAdditions.h"

#include "NSTextViewScrollView.h"
#include "ScrollView+Autolayout.h"
#include "UXScrollViewDocumentSizer.h"

#include <QTextEdit>

namespace HVKitTextViewAdditions {

namespace TextViewHVKitAdditionsDetail {

// The largest size the text view may grow to, in both directions.
constexpr int kMaximumTextViewExtent = 10'000'000;

} // namespace TextViewHVKitAdditionsDetail

NSTextViewScrollView *createEmbeddingScrollViewWithScrollingMask(QTextEdit *textView, unsigned sizingMask)
{
    using namespace TextViewHVKitAdditionsDetail;
    auto *scrollView = new NSTextViewScrollView;
    scrollView->setGeometry(QRect());
    scrollView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A mask of 16 allows the vertical scroller only, 2 the horizontal one only, and 18 both.
    scrollView->setVerticalScrollBarPolicy(
        (sizingMask & Autolayout::UXViewHeightSizable) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scrollView->setHorizontalScrollBarPolicy(
        (sizingMask & Autolayout::UXViewWidthSizable) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scrollView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A resizable widget would be sized by the scroll area itself, against the sizer below.
    scrollView->setWidgetResizable(false);
    if (!textView)
        return scrollView;

    // The scroll view around it scrolls, not the text view itself.
    textView->setMinimumSize(0, 0);
    textView->setMaximumSize(kMaximumTextViewExtent, kMaximumTextViewExtent);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setLineWrapMode(QTextEdit::WidgetWidth);
    scrollView->setWidget(textView);
    // The sizer is a child of the scroll view and is deleted with it.
    auto *sizer = new UXScrollViewDocumentSizer(scrollView, Autolayout::UXViewWidthSizable | Autolayout::UXViewHeightSizable);
    sizer->sizeDocument();
    return scrollView;
}

} // namespace HVKitTextViewAdditions
