#pragma once

#include "tags/tagreader.h"

#include <QByteArray>
#include <memory>
#include <vector>

// Tag reads for the scan on the reader pool, several files per task, handed
// back one by one in list order. As many tasks run as there are cores; more
// only while the tasks mostly wait on the disk. The slots are shared with
// the tasks: a read abandoned on Cancel finishes into them and touches
// nothing the scan owns (the folder's descriptor included).
class ParallelReads
{
public:
    // Takes over dirFd (closed once the last read is done).
    ParallelReads(int dirFd, std::vector<QByteArray> paths);
    ~ParallelReads();
    ParallelReads(const ParallelReads &) = delete;
    ParallelReads &operator=(const ParallelReads &) = delete;

    // Keeps tasks going for the files from `next` on, within a bounded window.
    void keepBusy(int next);
    // Waits up to timeoutMs for read `index`; false while it is not done.
    bool take(int index, int timeoutMs, SongRead *song);
    // Whether read `index` waits only for a task to be started.
    bool starved(int index) const { return index >= m_submitted; }

private:
    struct Slots;
    void submit(int begin, int end);
    void adapt();

    std::shared_ptr<Slots> m_slots;
    const int m_cores;
    const int m_maxTasks;
    int m_target;
    int m_submitted = 0;
};
