#pragma once

#include "AggregateCalculator.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The slow stochastic oscillator: fast %K places each closing value within the range of the
// highs and lows of the last intervalK indexes (0 … 100); slow %K and slow %D smooth it twice
// over intervalD; the crossing signal compares fast %K with slow %D.
class SlowStochasticsCalculator : public platform::Object
{
public:
    using DataBlock = AggregateCalculator::DataBlock;
    // (index, signal, fast %K, slow %D); NaN where a line has no value yet.
    using ResultBlock = std::function<void(std::size_t index, int signal, double fastK, double slowD)>;

    SlowStochasticsCalculator() = default;
    SlowStochasticsCalculator(const SlowStochasticsCalculator &) = delete;
    SlowStochasticsCalculator &operator=(const SlowStochasticsCalculator &) = delete;

    std::size_t intervalK() const { return _intervalK; }
    void setIntervalK(std::size_t interval) { _intervalK = interval; }
    std::size_t intervalD() const { return _intervalD; }
    void setIntervalD(std::size_t interval) { _intervalD = interval; }
    // Closing values.
    const DataBlock &dataBlock() const { return _dataBlock; }
    void setDataBlock(DataBlock dataBlock) { _dataBlock = std::move(dataBlock); }
    const DataBlock &dataBlockHigh() const { return _dataBlockHigh; }
    void setDataBlockHigh(DataBlock dataBlock) { _dataBlockHigh = std::move(dataBlock); }
    const DataBlock &dataBlockLow() const { return _dataBlockLow; }
    void setDataBlockLow(DataBlock dataBlock) { _dataBlockLow = std::move(dataBlock); }
    NSRange indexRange() const { return _indexRange; }
    void setIndexRange(NSRange indexRange) { _indexRange = indexRange; }

    // Reports every index of indexRange. Each enumeration computes its three series afresh,
    // counting windows and positions from the range's location.
    void enumerateResults(const ResultBlock &block);
    // The series values by position from each series' first defined index; NaN for none.
    double fastKAtIndex(std::size_t position) const;
    double slowKAtIndex(std::size_t position) const;
    double slowDAtIndex(std::size_t position) const;

    void ensureAggregators();

private:
    std::size_t _intervalK = 0;
    std::size_t _intervalD = 0;
    DataBlock _dataBlock;
    DataBlock _dataBlockHigh;
    DataBlock _dataBlockLow;
    NSRange _indexRange{0, 0};
    std::unique_ptr<AggregateCalculator> _highMaxAggregator;
    std::unique_ptr<AggregateCalculator> _lowMinAggregator;
    std::unique_ptr<AggregateCalculator> _fastKAggregator;
    std::unique_ptr<AggregateCalculator> _slowKAggregator;
    std::vector<double> _fastK;
    std::vector<double> _slowK;
    std::vector<double> _slowD;
};
