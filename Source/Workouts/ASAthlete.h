#pragma once

#include "ActivityStoreObject.h"

#include <QList>

#include <memory>

class ASSportDiary;

// The athlete of the activity store: the person whose sport diaries the store keeps, with the
// figures the diary computes with (weight, age, heart rates). A new athlete is the computer's
// current user, 30 years old, 70 kg, 1.7 m, with heart rates 180 (maximum) and 70 (resting).
class ASAthlete : public ActivityStoreObject
{
public:
    // Beats per minute from start to start plus length; a length of 0 when it is not known.
    struct HeartRateRange
    {
        int location = 0;
        int length = 0;
    };

    // 0 is male, any other value female.
    quint64 gender() const;
    void setGender(quint64 gender);
    // Years between the birth year and this year (the day within the year does not count);
    // 30 without birth date.
    double age() const;
    // Works the maximum heart rate out from weight, gender and age and stores it without change
    // notification.
    virtual void updateMaxHeartRate();
    // The range of the training zone, from the maximum and resting heart rates.
    virtual HeartRateRange heartRateRangeForZone(int zone) const;
    // The athlete's diaries, oldest first.
    virtual QList<std::shared_ptr<ASSportDiary>> sportDiaries() const;

    // A missing or zero maximum heart rate is worked out before it is read.
    void willAccessValueForKey(const QString &key) const override;
    void awakeFromInsert() override;

    // The login name of the computer's current user.
    static QString currentUserName();
};
