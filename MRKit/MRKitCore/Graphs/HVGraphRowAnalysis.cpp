#include "HVGraphRowAnalysis.h"

#if __has_include("HVDataAnalyser.h")
#include "HVDataAnalyser.h"
#define HV_GRAPH_ROW_HAS_ANALYSER 1
#else
// Until the analyser is there, rows have no analyser: their y extent reads 0.
class HVDataAnalyser
{
};
#define HV_GRAPH_ROW_HAS_ANALYSER 0
#endif

namespace HVGraphRowAnalysis {

#if HV_GRAPH_ROW_HAS_ANALYSER
#error "adapt to the analyser"
#else
std::shared_ptr<HVDataAnalyser> makeAnalyser(const platform::ObjectList &, const QString &, const QString &, double,
                                             double, double, bool, double, double)
{
    return nullptr;
}
double minimum(HVDataAnalyser &)
{
    return 0;
}
double maximum(HVDataAnalyser &)
{
    return 0;
}
double median(HVDataAnalyser &)
{
    return 0;
}
void flushCaches(HVDataAnalyser &) {}
platform::ObjectList dataPointsForRule(HVDataAnalyser &, int)
{
    return {};
}
platform::ObjectList minSoftDataPoints(HVDataAnalyser &)
{
    return {};
}
platform::ObjectList maxSoftDataPoints(HVDataAnalyser &)
{
    return {};
}
#endif

} // namespace HVGraphRowAnalysis
