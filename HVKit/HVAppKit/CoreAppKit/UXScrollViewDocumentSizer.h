#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

// Sizes the document view of a scroll view along its sizing mask, whenever the clip view or the
// document changes size: the clip view's width when the document does not scroll horizontally,
// its height when it does not scroll vertically, and the document's own size otherwise. A text
// document grows to the height of its text at the width it is given. Lives on the scroll view.
class UXScrollViewDocumentSizer : public QObject
{
    Q_OBJECT

public:
    UXScrollViewDocumentSizer(QScrollArea *scrollView, unsigned sizingMask);

    unsigned sizingMask() const { return _sizingMask; }
    // Sizes the document now.
    void sizeDocument();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QScrollArea> _scrollView;
    unsigned _sizingMask;
    bool _sizing = false;
};
