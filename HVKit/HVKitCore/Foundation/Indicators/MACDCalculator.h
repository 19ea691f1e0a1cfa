#pragma once

#include "MovingAverageCalculator.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// Moving-average convergence/divergence: the difference of a short (intervalK) and a long
// (intervalD) exponential average of the series, its exponential average over intervalS as the
// signal line, and the crossing signal of the two.
class MACDCalculator : public platform::Object
{
public:
    using DataBlock = AggregateCalculator::DataBlock;
    // (index, signal, MACD, signal line); NaN where a line has no value yet.
    using ResultBlock = std::function<void(std::size_t index, int signal, double macd, double signalLine)>;

    MACDCalculator() = default;
    MACDCalculator(const MACDCalculator &) = delete;
    MACDCalculator &operator=(const MACDCalculator &) = delete;

    std::size_t intervalK() const { return _intervalK; }
    void setIntervalK(std::size_t interval) { _intervalK = interval; }
    std::size_t intervalD() const { return _intervalD; }
    void setIntervalD(std::size_t interval) { _intervalD = interval; }
    std::size_t intervalS() const { return _intervalS; }
    void setIntervalS(std::size_t interval) { _intervalS = interval; }
    const DataBlock &dataBlock() const { return _dataBlock; }
    void setDataBlock(DataBlock dataBlock) { _dataBlock = std::move(dataBlock); }
    NSRange indexRange() const { return _indexRange; }
    void setIndexRange(NSRange indexRange) { _indexRange = indexRange; }

    // Reports every index of indexRange; each enumeration starts from fresh averages.
    void enumerateResults(const ResultBlock &block);
    // The MACD value at a position counted from the first index with a value.
    double macdAtIndex(std::size_t position) const;

    void ensureAggregators();

private:
    std::size_t _intervalK = 0;
    std::size_t _intervalD = 0;
    std::size_t _intervalS = 0;
    DataBlock _dataBlock;
    NSRange _indexRange{0, 0};
    std::unique_ptr<MovingAverageCalculator> _smaKAggregator;
    std::unique_ptr<MovingAverageCalculator> _smaDAggregator;
    std::unique_ptr<MovingAverageCalculator> _smaSAggregator;
    std::vector<double> _macd;
};
