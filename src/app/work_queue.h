// The work queue that carries jobs from background tasks to the window
// thread: post appends under the lock and wakes the window thread; the drain
// takes the whole batch and runs it there, in posting order.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vlm {

using Job = std::function<void()>;
using JobList = std::deque<Job>;
// Wakes the window thread (the program posts WM_APP); false when it could not.
using WakeFn = std::function<bool()>;
using LogFn = std::function<void(const std::string&)>;

// The wake-up message of the window procedure, WM_APP.
inline constexpr int kWakeMessage = 0x8000;

// Appends job to q under mu, then calls wake (its result is not examined: a
// job whose wake-up is lost runs with the next wake-up that arrives).
void postJob(std::mutex& mu, JobList& q, Job job, const WakeFn& wake);
// Takes the whole of q under mu and runs it in order without the lock. A job
// that throws ends the batch: the jobs after it are dropped and log gets
// "recovered in wndProc (msg=<msg>): <what>". Jobs posted meanwhile wait for
// the next drain. Returns how many jobs ran to their end.
int drainJobs(std::mutex& mu, JobList& q, int msg, const LogFn& log);
// The text the window procedure's guard logs for a failure.
std::string recoveredText(int msg, std::string_view what);

// The same with its own lock and list.
class WorkQueue {
public:
    WorkQueue(WakeFn wake, LogFn log) : wake_(std::move(wake)), log_(std::move(log)) {}
    void post(Job job) { postJob(mu_, q_, std::move(job), wake_); }
    int drain() { return drainJobs(mu_, q_, kWakeMessage, log_); }
    size_t pending() const {
        std::lock_guard<std::mutex> lock(mu_);
        return q_.size();
    }

private:
    WakeFn wake_;
    LogFn log_;
    mutable std::mutex mu_;
    JobList q_;
};

}  // namespace vlm
