#pragma once

#include <QScrollArea>

// Puts any view into a scroll view that scrolls along the axes of a sizing mask. The mask uses
// the platform's autoresizing bits: width sizable (2) scrolls horizontally, height sizable (16)
// vertically. The document is pinned to the top-left corner, takes the clip view's width when
// it does not scroll horizontally and its height when it does not scroll vertically, and
// otherwise sizes itself. Main thread only.
namespace Autolayout {

enum : unsigned { UXViewWidthSizable = 2, UXViewHeightSizable = 16 };

// Sets up a new scroll view around the document view (see scrollViewWithDocumentView()).
void setUpScrollViewWithDocumentView(QScrollArea *scrollView, QWidget *documentView, unsigned sizingMask);

// A new scroll view of the class asked for, holding the document view, which scrolls along the
// mask's axes. A document view that cannot be flipped (y growing downwards, as the platform's
// widgets draw) is wrapped in a flipped base view pinned to its four edges.
template<typename ScrollView = QScrollArea>
ScrollView *scrollViewWithDocumentView(QWidget *documentView, unsigned sizingMask)
{
    auto *scrollView = new ScrollView;
    setUpScrollViewWithDocumentView(scrollView, documentView, sizingMask);
    return scrollView;
}

} // namespace Autolayout
