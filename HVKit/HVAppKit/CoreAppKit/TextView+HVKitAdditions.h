#pragma once

class NSTextViewScrollView;
class QTextEdit;

namespace HVKitTextViewAdditions {

// A new text scroll view around the text view, with a bezel border and scrollers along the
// axes of the sizing mask (width sizable 2, height sizable 16). The text wraps at the scroll
// view's width and the text view grows downwards to hold its text.
NSTextViewScrollView *createEmbeddingScrollViewWithScrollingMask(QTextEdit *textView, unsigned sizingMask);

} // namespace HVKitTextViewAdditions
