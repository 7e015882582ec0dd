// Work queue: one short critical section per post and per drain; the jobs
// themselves always run without the lock, so a job may post more work.
#include "app/work_queue.h"

#include <exception>
#include <utility>

namespace vlm {

std::string recoveredText(int msg, std::string_view what) {
    std::string out = "recovered in wndProc (msg=";
    out += std::to_string(msg);
    out += "): ";
    out.append(what);
    return out;
}

void postJob(std::mutex& mu, JobList& q, Job job, const WakeFn& wake) {
    {
        std::lock_guard<std::mutex> lock(mu);
        q.push_back(std::move(job));
    }
    // One wake-up per post; a lost one (window gone, message queue full)
    // leaves the job for the next wake-up that does arrive.
    if (wake) wake();
}

int drainJobs(std::mutex& mu, JobList& q, int msg, const LogFn& log) {
    JobList batch;
    {
        std::lock_guard<std::mutex> lock(mu);
        batch.swap(q);
    }
    int ran = 0;
    // This is the guard of the window procedure for the wake-up message:
    // nothing may leave it, and a failure ends the batch it belongs to.
    try {
        for (Job& job : batch) {
            if (job) job();
            ++ran;
        }
    } catch (const std::exception& e) {
        if (log) log(recoveredText(msg, e.what()));
    } catch (...) {
        if (log) log(recoveredText(msg, "unknown failure"));
    }
    return ran;
}

}  // namespace vlm
