#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// Runs `work`, which waits on a device (a phone answers request after
// request, seconds for a folder), on a thread of its own while the window's
// event loop turns, so that the window's thread never waits on the device.
// `slow` is called once when the wait outlasts a glance (to put up a busy
// window that takes the input); `stop`, asked at every turn of the loop,
// gives up waiting (Cancel): nothing then, and the thread finishes
// alone and drops its result, so `work` must own what it touches.
template<typename Work>
auto aside(Work work, const std::function<void()> &slow = {}, const std::function<bool()> &stop = {})
    -> std::optional<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    struct Job
    {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Result> result;
    };
    const auto job = std::make_shared<Job>();
    std::thread([job, work = std::move(work)]() mutable {
        Result result = work();
        const std::lock_guard<std::mutex> lock(job->mutex);
        job->result.emplace(std::move(result));
        job->finished.notify_all();
    }).detach();
    const auto started = std::chrono::steady_clock::now();
    bool slowSaid = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(job->mutex);
            if (job->finished.wait_for(lock, std::chrono::milliseconds(15), [&] { return job->result.has_value(); }))
                return std::move(job->result);
        }
        if (!slowSaid && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(150)) {
            slowSaid = true;
            if (slow)
                slow();
        }
        // The user's input waits in the queue until a busy window is up to take it.
        QCoreApplication::processEvents(slowSaid && slow ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents,
                                        15);
        if (stop && stop())
            return std::nullopt;
    }
}

// The same, waited for to its end, the window painting but taking no input.
template<typename Work>
auto whileWindowPaints(Work work) -> std::invoke_result_t<Work &>
{
    return *aside(std::move(work));
}
