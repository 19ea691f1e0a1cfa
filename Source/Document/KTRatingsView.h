#pragma once

#include "Platform/Foundation/Object.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace platform {
class ObservationToken;
}

// A whole-number rating as a row of stars followed by dots up to the maximum rating. Clicking or
// dragging across the row sets the rating: the first point of the row gives 0, each star's span
// its number. Bound through "rating" to a model key path, the view shows the model's value and
// writes the user's choice back; while the bound value is one of a controller's selection
// markers the view shows no star and takes no clicks. Main thread only.
class KTRatingsView : public QWidget
{
    Q_OBJECT

public:
    static inline const QString RatingBinding = QStringLiteral("rating");

    explicit KTRatingsView(QWidget *parent = nullptr);
    ~KTRatingsView() override;

    int rating() const { return _ratingValue; }
    // Capped at the maximum; there is no lower bound (a negative rating draws no star).
    void setRating(int rating);
    int maximumRating() const { return _maximumRating; }
    // Leaves the present rating as it is, also when it now lies above the maximum.
    void setMaximumRating(int maximumRating);
    bool drawDots() const { return _drawDots; }
    void setDrawDots(bool drawDots);
    // Whether a change repaints at once; turning it on repaints.
    bool updateAfterChange() const { return _updateAfterChange; }
    void setUpdateAfterChange(bool updateAfterChange);
    // "rating" without a value: no stars.
    void setNilValueForKey(const QString &key);

    // "rating" observes the key path on the object from now on (the present value is taken with
    // the next change) and replaces an earlier rating binding. Other names are not bound.
    void bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath);
    void unbind(const QString &binding);
    const platform::ObjectPtr &observedObjectForRating() const { return _observedObjectForRating; }
    const QString &observedKeyPathForRating() const { return _observedKeyPathForRating; }

    // The star image, whose width (whole points) sets the span of each position in the row.
    QIcon starImage();
    QIcon dotImage();

    QSize sizeHint() const override;

    // What a click or drag at the position chose; also the entry for tests and accessibility.
    void updateForMouseEvent(int rating);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void observeValueForKeyPath();
    void takePointerPosition(double x);
    void redrawIfNeeded();

    int _ratingValue = 0;
    bool _updateAfterChange = true;
    int _maximumRating = 5;
    bool _drawDots = true;
    int _starImageW = 0;
    platform::ObjectPtr _observedObjectForRating;
    QString _observedKeyPathForRating;
    bool _badSelectionForRating = false;
    std::unique_ptr<platform::ObservationToken> _ratingObservation;
};
