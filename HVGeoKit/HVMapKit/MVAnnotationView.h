#pragma once

#include "Platform/MapKit/AnnotationView.h"

// The kit's base annotation view: from creation on its frame has its origin at zero and the
// size of its intrinsic content, which subclasses answer.
class MVAnnotationView : public platform::AnnotationView
{
    Q_OBJECT
public:
    MVAnnotationView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);

protected:
    // Subclasses whose intrinsic size is only known once they are made call this at the end of
    // their constructor (a constructor cannot reach a subclass's answer).
    void sizeToIntrinsicContent();
};
