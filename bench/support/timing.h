#pragma once

#include <QtGlobal>
#include <vector>

// Wall time and processor time of one run, in seconds. Processor time is
// the whole process's, every thread: the scan reads tags on a pool.
struct Span
{
    double wall = 0;
    double cpu = 0;
};

// A point in both clocks.
struct Stamp
{
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
};

Stamp now();
Span between(const Stamp &from, const Stamp &to);
Stamp later(const Stamp &a, const Stamp &b); // by wall time

template <typename F>
Span measure(F &&work)
{
    const Stamp start = now();
    work();
    return between(start, now());
}

// The middle value; of an even count, the mean of the two in the middle.
// The machine is shared: one run carries other people's work too.
double median(std::vector<double> values);
// The wall and the processor medians, each on its own.
Span median(const std::vector<Span> &runs);
// The run of the least wall time: what the code costs when nothing else ran.
Span fastest(const std::vector<Span> &runs);

template <typename F>
std::vector<Span> measureRuns(int runs, F &&work)
{
    std::vector<Span> spans;
    for (int i = 0; i < runs; ++i)
        spans.push_back(measure(work));
    return spans;
}

template <typename F>
Span medianOf(int runs, F &&work)
{
    return median(measureRuns(runs, work));
}

// The mean of one call over `calls` calls in a row, for calls too short to
// time one by one.
template <typename F>
Span perCall(int calls, F &&work)
{
    Span span = measure([&] {
        for (int i = 0; i < calls; ++i)
            work();
    });
    span.wall /= calls;
    span.cpu /= calls;
    return span;
}
