#pragma once

#include <QList>

#include <memory>

class ASSportDiary;

// The athlete of the activity store: heart-rate figures and the sport diaries. The store's
// entity class provides it.
class ASAthlete
{
public:
    // Beats per minute from start to start plus length; a length of 0 when it is not known.
    struct HeartRateRange
    {
        int location = 0;
        int length = 0;
    };

    virtual ~ASAthlete() = default;

    // Works the maximum heart rate out from weight, gender and age, and stores it.
    virtual void updateMaxHeartRate() = 0;
    // The range of the zone, from the maximum and resting heart rates.
    virtual HeartRateRange heartRateRangeForZone(int zone) const = 0;
    // The athlete's diaries, one per sport the athlete keeps.
    virtual QList<std::shared_ptr<ASSportDiary>> sportDiaries() const = 0;
};
