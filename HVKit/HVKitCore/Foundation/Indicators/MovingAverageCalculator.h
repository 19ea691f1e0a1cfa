#pragma once

#include "AggregateCalculator.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

enum MovingAverageType : unsigned {
    MovingAverageTypeSimple = 0,
    MovingAverageTypeExponential = 1,
};

// The crossing of a value line X over a reference line R from the previous index (R′, X′) to
// this one (R, X): 1 when X rose above R, 2 when it fell below, 0 otherwise (touching
// included). A crossing equal to the last one reported answers 0; *lastCrossing keeps the last.
int MovingAverageCrossingSignal(double previousReference, double previousValue, double reference, double value,
                                int *lastCrossing);

// Simple or exponential moving average of a series over a window of `interval` indexes, with
// the crossing signal of the series against its average. The averages computed so far are
// kept by index, so the next index of an exponential average costs a single step.
class MovingAverageCalculator : public platform::Object
{
public:
    using DataBlock = AggregateCalculator::DataBlock;
    // (index, signal, average); the average is NaN where there is none.
    using ResultBlock = std::function<void(std::size_t index, int signal, double average)>;

    MovingAverageCalculator() = default;
    MovingAverageCalculator(const MovingAverageCalculator &) = delete;
    MovingAverageCalculator &operator=(const MovingAverageCalculator &) = delete;

    unsigned type() const { return _type; }
    void setType(unsigned type) { _type = type; }
    std::size_t interval() const { return _interval; }
    void setInterval(std::size_t interval) { _interval = interval; }
    const DataBlock &dataBlock() const { return _dataBlock; }
    void setDataBlock(DataBlock dataBlock) { _dataBlock = std::move(dataBlock); }
    NSRange indexRange() const { return _indexRange; }
    void setIndexRange(NSRange indexRange) { _indexRange = indexRange; }

    // Reports every index from 0 to the end of indexRange: NaN before the first full window.
    void enumerateResults(const ResultBlock &block);
    // The exponential average at the index, one step from the kept average of index − 1 when
    // there is one; otherwise computed over 0 … index.
    double calculateForIndex(std::size_t index);
    // 2 ÷ (interval + 1).
    double emaMultiplier() const;
    // The series value (NaN without one) and the kept average (NaN where there is none).
    double valueAtIndex(std::size_t index) const;
    double maAtIndex(std::size_t index) const;

    // Forgets the kept averages.
    void removeAllAverages() { _ma.clear(); }

    void ensureAggregators();

private:
    void storeAverage(std::size_t index, double average);

    unsigned _type = MovingAverageTypeSimple;
    std::size_t _interval = 0;
    DataBlock _dataBlock;
    NSRange _indexRange{0, 0};
    std::unique_ptr<AggregateCalculator> _avgAggregator;
    std::vector<double> _ma;
};
