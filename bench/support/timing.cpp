/*
 * Turns pairs of clock readings into seconds, and sets of such spans into one figure. now()
 * samples the wall and processor clocks together and between() subtracts two samples. median() and
 * fastest() reduce many runs, giving zeros for an empty list.
 */
#include "timing.h"

#include <algorithm>
#include <ctime>

namespace {

qint64 clockNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

Stamp now()
{
    // The monotonic clock does not jump when the system time is set during a run.
    return {clockNs(CLOCK_MONOTONIC), clockNs(CLOCK_PROCESS_CPUTIME_ID)};
}

Span between(const Stamp &from, const Stamp &to)
{
    return {double(to.wallNs - from.wallNs) / 1e9, double(to.cpuNs - from.cpuNs) / 1e9};
}

Stamp later(const Stamp &a, const Stamp &b)
{
    return a.wallNs >= b.wallNs ? a : b;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted values 1, 2, 4, 9 give (2 + 4) / 2 = 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Span median(const std::vector<Span> &runs)
{
    std::vector<double> walls, cpus;
    for (const Span &run : runs) {
        walls.push_back(run.wall);
        cpus.push_back(run.cpu);
    }
    return {median(walls), median(cpus)};
}

Span fastest(const std::vector<Span> &runs)
{
    const auto least = std::min_element(runs.begin(), runs.end(),
                                        [](const Span &a, const Span &b) { return a.wall < b.wall; });
    return least == runs.end() ? Span() : *least;
}
