/*
 * Sizes a new annotation view to its intrinsic content, rounded to whole units: a width of 66.4
 * becomes 66.
 */
#include "MVAnnotationView.h"

MVAnnotationView::MVAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent)
    : platform::AnnotationView(std::move(annotation), std::move(reuseIdentifier), parent)
{
    sizeToIntrinsicContent();
}

void MVAnnotationView::sizeToIntrinsicContent()
{
    setGeometry(QRect(QPoint(0, 0), intrinsicContentSize().toSize()));
}
