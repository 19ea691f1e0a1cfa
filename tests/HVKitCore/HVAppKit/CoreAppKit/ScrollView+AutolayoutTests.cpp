/*
 * Builds scroll views around several kinds of document view and checks the geometry, scroller
 * policies and wheel handling that result. The helper widgets differ in what the factory can do
 * with them: two answer a fixed size hint, one of them with no flip flag, and a third refuses to
 * flip. Geometry is read after events have been processed or a layout forced, since Qt defers both
 * showing and layout. The factory's results have no parent, so a test holds them in a smart
 * pointer or gives them to an outer widget.
 */
#include "NSTextViewScrollView.h"
#include "ScrollView+Autolayout.h"
#include "TextView+HVKitAdditions.h"
#include "UXBaseView.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

namespace ScrollViewAutolayoutTestsSupport {

class SizedBase : public UXBaseView
{
public:
    explicit SizedBase(QSize size)
        : _size(size)
    {
    }
    QSize sizeHint() const override { return _size; }

private:
    QSize _size;
};

// A plain QWidget has no flip flag to set, which is what makes the factory wrap it.
class Sized : public QWidget
{
public:
    explicit Sized(QSize size)
        : _size(size)
    {
    }
    QSize sizeHint() const override { return _size; }

private:
    QSize _size;
};

// A view that takes a flip flag but keeps drawing unflipped.
class Stubborn : public UXBaseView
{
public:
    bool isFlipped() const override { return false; }
    void setFlipped(bool) override {}
};

// Answers whether the target kept the wheel event; one it ignores goes on to the widgets
// around it (Qt passes on the wheel events of the window system that a widget ignores).
bool sendWheel(QWidget *target)
{
    // An angle delta of -120 is one wheel notch downwards, so a scroll bar resting at 0 has room
    // to move.
    QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    return wheel.isAccepted();
}

} // namespace ScrollViewAutolayoutTestsSupport

using namespace ScrollViewAutolayoutTestsSupport;

TEST(ScrollViewAutolayoutTests, TheMaskChoosesTheScrollersAndWhichClipSidesTheDocumentTakes)
{
    struct Case {
        unsigned mask;
        bool vertical;
        bool horizontal;
    };
    const Case cases[] = {
        {0, false, false},
        {Autolayout::UXViewHeightSizable, true, false},
        {Autolayout::UXViewWidthSizable, false, true},
        {Autolayout::UXViewWidthSizable | Autolayout::UXViewHeightSizable, true, true},
    };
    for (const Case &c : cases) {
        // The document asks for 400 by 300; the scroll view is 200 by 100.
        auto *document = new SizedBase(QSize(400, 300));
        // The raw document pointer is not freed here: the scroll area owns the widget set on it
        // and deletes it with itself.
        std::unique_ptr<QScrollArea> scrollView(Autolayout::scrollViewWithDocumentView(document, c.mask));
        EXPECT_EQ(scrollView->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, c.vertical) << c.mask;
        EXPECT_EQ(scrollView->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, c.horizontal) << c.mask;
        EXPECT_TRUE(document->isFlipped());
        EXPECT_EQ(scrollView->widget(), document);
        scrollView->resize(200, 100);
        scrollView->show();
        QCoreApplication::processEvents();
        // The clip is measured, not assumed to be 200 by 100, because a frame or scroll bars can
        // take space from the viewport.
        const QSize clip = scrollView->viewport()->size();
        EXPECT_EQ(document->pos(), QPoint(0, 0)) << c.mask;
        // An axis that scrolls keeps the document's own length; the other is filled from the clip.
        // With the height flag alone the document is as wide as the clip and 300 high.
        EXPECT_EQ(document->size(), QSize(c.horizontal ? 400 : clip.width(), c.vertical ? 300 : clip.height()))
            << c.mask;
    }
}

TEST(ScrollViewAutolayoutTests, AViewThatCannotBeFlippedIsWrappedOrReported)
{
    auto *plain = new Sized(QSize(120, 80));
    std::unique_ptr<QScrollArea> wrapped(Autolayout::scrollViewWithDocumentView(plain, 0));
    auto *wrapper = qobject_cast<UXBaseView *>(wrapped->widget());
    // Stops the test here if no wrapper was made, as the lines below dereference it.
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->isFlipped());
    EXPECT_EQ(plain->parentWidget(), wrapper);
    // Pinned to the wrapper's four edges.
    wrapped->viewport()->resize(300, 200);
    // This scroll view is never shown, so the pending layout requests are delivered by hand and
    // the layout is then given the wrapper's rectangle directly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    wrapper->layout()->setGeometry(wrapper->rect());
    EXPECT_EQ(plain->geometry(), wrapper->rect());

    auto *stubborn = new Stubborn;
    OutputCapture capture;
    // The capture has to exist before this call, which writes the report. The refusal is not
    // fatal: the view still becomes the document, without a wrapper.
    std::unique_ptr<QScrollArea> reported(Autolayout::scrollViewWithDocumentView(stubborn, 0));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for documentView.flipped")) << reports.constData();
    EXPECT_EQ(reported->widget(), stubborn);

    // Made through a subclass, the scroll view is of that subclass.
    std::unique_ptr<NSTextViewScrollView> typed(
        Autolayout::scrollViewWithDocumentView<NSTextViewScrollView>(new UXBaseView, 0));
    // The static type proves nothing about the object; the cast asks its meta-object, so a plain
    // QScrollArea would give null.
    EXPECT_NE(qobject_cast<NSTextViewScrollView *>(typed.get()), nullptr);
}

TEST(ScrollViewAutolayoutTests, ATextScrollViewWithoutScrollersPassesTheWheelOn)
{
    for (const unsigned mask : {0u, unsigned(Autolayout::UXViewHeightSizable)}) {
        QWidget outer;
        outer.resize(300, 300);
        auto *text = new QTextEdit;
        // 200 lines are far taller than the 100 pixel view, so an unmoved scroll bar cannot be put
        // down to text that fits.
        text->setPlainText(QString(QStringLiteral("line\n")).repeated(200));
        NSTextViewScrollView *scrollView = HVKitTextViewAdditions::createEmbeddingScrollViewWithScrollingMask(text, mask);
        // Hands ownership to the outer widget, which deletes the scroll view at the end of each
        // pass.
        scrollView->setParent(&outer);
        scrollView->setGeometry(0, 0, 200, 100);
        outer.show();
        QCoreApplication::processEvents();
        const bool kept = sendWheel(scrollView->viewport());
        if (mask == 0) {
            // Without scrollers the event must be left unaccepted and the text must also stay
            // where it is; a view that scrolled and then ignored the wheel would fail the second
            // check.
            EXPECT_FALSE(kept);
            EXPECT_EQ(scrollView->verticalScrollBar()->value(), 0);
        } else {
            EXPECT_TRUE(kept);
            EXPECT_GT(scrollView->verticalScrollBar()->value(), 0);
        }
    }
}

TEST(ScrollViewAutolayoutTests, TheEmbeddedTextWrapsAtTheScrollViewsWidthAndGrowsDownwards)
{
    auto *text = new QTextEdit;
    std::unique_ptr<NSTextViewScrollView> scrollView(HVKitTextViewAdditions::createEmbeddingScrollViewWithScrollingMask(
        text, Autolayout::UXViewHeightSizable));
    EXPECT_EQ(scrollView->widget(), text);
    EXPECT_EQ(scrollView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(scrollView->frameShape(), QFrame::NoFrame);
    scrollView->resize(220, 120);
    scrollView->show();
    QCoreApplication::processEvents();
    // Both baselines are taken while the text is empty. The viewport may get narrower once a
    // vertical scroll bar appears, so the width is read afresh after the text is set.
    const int clipWidth = scrollView->viewport()->width();
    const int emptyHeight = text->height();
    EXPECT_EQ(text->width(), clipWidth);
    // The 400 words form one paragraph without line breaks, so the text can gain height only by
    // wrapping.
    text->setPlainText(QString(QStringLiteral("word ")).repeated(400));
    QCoreApplication::processEvents();
    EXPECT_EQ(text->width(), scrollView->viewport()->width());
    EXPECT_GT(text->height(), emptyHeight);
    // Wrapped, not widened: the text's lines fit the width.
    EXPECT_LE(text->document()->idealWidth(), clipWidth);
}
