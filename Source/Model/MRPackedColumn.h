#pragma once

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// How a column keeps its values narrow while every one of them comes back unchanged: the
// forms devices record in. Values are compared bit for bit, so that -0 and NaN come back as
// they went in (or the column keeps them wide).
namespace MRPackedColumnCodec {

template<typename T>
bool same(T a, T b)
{
    if constexpr (sizeof(T) == 8)
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    else
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
// Altitudes, distances, speeds: a FIT file writes them as floats.
struct AsFloat
{
    using Narrow = float;
    static double widened(float value) { return value; }
    static bool narrowed(double value, float &narrow)
    {
        // Converting a value beyond the float's range is undefined.
        if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
            return false;
        narrow = float(value);
        return same(widened(narrow), value);
    }
};
// Latitudes and longitudes in the semicircles of a FIT file (2^31 to 180 degrees).
struct AsSemicircles
{
    using Narrow = std::int32_t;
    static constexpr double DegreesPerSemicircle = 90.0 / 1073741824.0;
    static constexpr double SemicirclesPerDegree = 1073741824.0 / 90.0;
    static double widened(std::int32_t value) { return double(value) * DegreesPerSemicircle; }
    static bool narrowed(double value, std::int32_t &narrow)
    {
        // Rounded by hand, not by a library call: this runs for every sample of a recording, and
        // a wrong neighbour would only fail the check below.
        const double semicircles = value * SemicirclesPerDegree;
        if (!(std::fabs(semicircles) <= double(std::numeric_limits<std::int32_t>::max())))
            return false;
        narrow = std::int32_t(semicircles < 0 ? semicircles - 0.5 : semicircles + 0.5);
        return same(widened(narrow), value);
    }
};
// Times of whole seconds.
struct AsWholeSeconds
{
    using Narrow = std::int32_t;
    static double widened(std::int32_t value) { return value; }
    static bool narrowed(double value, std::int32_t &narrow)
    {
        if (!(std::fabs(value) <= double(std::numeric_limits<std::int32_t>::max())))
            return false;
        narrow = std::int32_t(value);
        return same(widened(narrow), value);
    }
};
// Counts that fit the narrow type: heart rates, cadences, powers, lap numbers.
template<typename T, typename N>
struct AsSmaller
{
    using Narrow = N;
    static T widened(N value) { return value; }
    static bool narrowed(T value, N &narrow)
    {
        if (value > T(std::numeric_limits<N>::max()))
            return false;
        if constexpr (std::is_signed_v<T>)
            if (value < T(std::numeric_limits<N>::lowest()))
                return false;
        narrow = N(value);
        return true;
    }
};

} // namespace MRPackedColumnCodec

// A column of values, one per sample of a recording (or point of a track): one value for every
// sample until a sample differs, then a value per sample, kept narrow while the codec keeps
// every value (see MRPackedColumnCodec) and wide from the first it does not. A recording of a
// hundred thousand samples thus costs about the bytes its file gave each value.
//
// Columns cut from one another (slice: a lap of its workout's recording) share the values
// until one of them changes a value; it then takes a copy of its own run first.
template<typename T, typename Codec>
struct MRPackedColumn
{
    using Narrow = typename Codec::Narrow;
    struct Values
    {
        std::vector<Narrow> narrow;
        std::vector<T> wide;
        bool isWide = false;
    };

    T common{};
    std::shared_ptr<Values> values;
    std::size_t offset = 0;

    T at(qsizetype index) const
    {
        if (!values)
            return common;
        const std::size_t k = offset + std::size_t(index);
        return values->isWide ? values->wide[k] : Codec::widened(values->narrow[k]);
    }
    [[gnu::always_inline]] void append(T value, qsizetype index, qsizetype reserved)
    {
        // The two ways nearly every sample goes, kept small enough to be inlined: the value
        // the column holds for all, or one more narrow value to a column of its own.
        if (!values) {
            if (index == 0) {
                common = value;
                return;
            }
            if (MRPackedColumnCodec::same(value, common))
                return;
        } else if (!values->isWide && offset == 0 && values.use_count() == 1) {
            Narrow narrow{};
            if (Codec::narrowed(value, narrow)) {
                values->narrow.push_back(narrow);
                return;
            }
        }
        appendOtherwise(value, index, reserved);
    }

    void set(qsizetype index, T value, qsizetype count)
    {
        if (MRPackedColumnCodec::same(at(index), value))
            return;
        const Narrow narrow = writable(value, count, count);
        if (values->isWide)
            values->wide[std::size_t(index)] = value;
        else
            values->narrow[std::size_t(index)] = narrow;
    }
    // set(k, change(at(k)), count) at every index k below count, the values taken once: a lap
    // moves the distances of its thousands of samples by its start.
    template<typename Change>
    void transform(qsizetype count, const Change &change)
    {
        qsizetype k = 0;
        for (; k < count; ++k)
            if (const T value = at(k); !MRPackedColumnCodec::same(change(value), value))
                break;
        if (k == count)
            return;
        makeOwn(count, count);
        if (!values->isWide) {
            for (; k < count; ++k) {
                const T value = change(Codec::widened(values->narrow[std::size_t(k)]));
                Narrow narrow{};
                if (!Codec::narrowed(value, narrow)) {
                    widen();
                    values->wide[std::size_t(k++)] = value;
                    break;
                }
                values->narrow[std::size_t(k)] = narrow;
            }
        }
        if (values->isWide)
            for (; k < count; ++k)
                values->wide[std::size_t(k)] = change(values->wide[std::size_t(k)]);
    }
    // The values from `first` on, sharing these.
    MRPackedColumn slice(qsizetype first) const
    {
        MRPackedColumn part = *this;
        if (part.values)
            part.offset += std::size_t(first);
        return part;
    }
    // Columns one after the other as one column sharing their values: when each holds the
    // same common value, or when they are runs of one column in order (a workout's laps cut
    // from its recording). Nothing otherwise. Each run is a column and its count.
    static std::optional<MRPackedColumn> joined(const std::vector<std::pair<const MRPackedColumn *, qsizetype>> &runs)
    {
        if (runs.empty())
            return std::nullopt;
        const MRPackedColumn &first = *runs.front().first;
        std::size_t next = first.offset;
        for (const auto &[column, count] : runs) {
            if (first.values ? column->values != first.values || column->offset != next
                             : column->values || !MRPackedColumnCodec::same(column->common, first.common))
                return std::nullopt;
            next += std::size_t(count);
        }
        return first;
    }
    std::size_t byteSize() const
    {
        if (!values)
            return 0;
        return values->isWide ? values->wide.capacity() * sizeof(T) : values->narrow.capacity() * sizeof(Narrow);
    }

private:
    // The first value that differs from the common one, one the codec does not keep, or one for
    // a column that shares its values.
    void appendOtherwise(T value, qsizetype index, qsizetype reserved)
    {
        const Narrow narrow = writable(value, index, std::max(reserved, index + 1));
        if (values->isWide)
            values->wide.push_back(value);
        else
            values->narrow.push_back(narrow);
    }
    // Before values are written: the column's own `count` values, spread from the common value
    // with room for `room` when it has none.
    void makeOwn(qsizetype count, qsizetype room)
    {
        if (!values)
            spread(count, room);
        else
            own(count);
    }
    // makeOwn() before a value is written, made wide when the codec would not keep the value.
    // The value's narrow form, while the column stays narrow.
    Narrow writable(T value, qsizetype count, qsizetype room)
    {
        makeOwn(count, room);
        Narrow narrow{};
        if (!values->isWide && !Codec::narrowed(value, narrow))
            widen();
        return narrow;
    }
    // `count` copies of the common value, room for `room`.
    void spread(qsizetype count, qsizetype room)
    {
        values = std::make_shared<Values>();
        Narrow narrow{};
        values->isWide = !Codec::narrowed(common, narrow);
        if (values->isWide) {
            values->wide.reserve(std::size_t(room));
            values->wide.assign(std::size_t(count), common);
        } else {
            values->narrow.reserve(std::size_t(room));
            values->narrow.assign(std::size_t(count), narrow);
        }
    }
    // The `count` values of this column as its own, before one of them changes.
    void own(qsizetype count)
    {
        if (offset == 0 && values.use_count() == 1)
            return;
        auto copy = std::make_shared<Values>();
        copy->isWide = values->isWide;
        const auto from = std::ptrdiff_t(offset);
        const auto to = from + std::ptrdiff_t(count);
        if (copy->isWide)
            copy->wide.assign(values->wide.cbegin() + from, values->wide.cbegin() + to);
        else
            copy->narrow.assign(values->narrow.cbegin() + from, values->narrow.cbegin() + to);
        values = std::move(copy);
        offset = 0;
    }
    void widen()
    {
        std::vector<T> wide;
        wide.reserve(std::max(values->narrow.capacity(), values->narrow.size() + 1));
        for (const Narrow narrow : values->narrow)
            wide.push_back(Codec::widened(narrow));
        values->wide = std::move(wide);
        std::vector<Narrow>().swap(values->narrow);
        values->isWide = true;
    }
};
