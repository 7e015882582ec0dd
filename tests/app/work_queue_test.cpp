// The work queue: order across posting threads, jobs posted by jobs, a failing
// job, and wake-ups that are lost or come after the window is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/work_queue.h"

using namespace vlm;

namespace {

// Stands in for the main window: a thread with a message queue of wake-ups,
// each of which drains the work queue, as the window procedure does on WM_APP.
class FakeWindow {
public:
    FakeWindow() : queue_([this] { return postWake(); }, [this](const std::string& s) { logged.push_back(s); }) {
        thread_ = std::thread([this] { loop(); });
    }
    ~FakeWindow() { destroy(); }

    WorkQueue& queue() { return queue_; }
    // The window is destroyed: later wake-ups fail and nothing drains again.
    void destroy() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            gone_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // Waits until every wake-up posted so far has been handled.
    void settle() {
        std::unique_lock<std::mutex> lock(mu_);
        idleCv_.wait(lock, [this] { return gone_ || (msgs_ == 0 && !busy_); });
    }
    std::thread::id id() const { return thread_.get_id(); }
    int wakeCalls() const { return wakeCalls_.load(); }
    void failNextWake() { failNext_ = true; }

    std::vector<std::string> logged;  // window thread only

private:
    bool postWake() {
        ++wakeCalls_;
        if (failNext_.exchange(false)) return false;  // message queue full
        std::lock_guard<std::mutex> lock(mu_);
        if (gone_) return false;
        ++msgs_;
        cv_.notify_all();
        return true;
    }
    void loop() {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            cv_.wait(lock, [this] { return gone_ || msgs_ > 0; });
            if (gone_) break;
            --msgs_;
            busy_ = true;
            lock.unlock();
            queue_.drain();
            lock.lock();
            busy_ = false;
            idleCv_.notify_all();
        }
        idleCv_.notify_all();
    }

    WorkQueue queue_;
    std::mutex mu_;
    std::condition_variable cv_, idleCv_;
    int msgs_ = 0;
    bool busy_ = false;
    bool gone_ = false;
    std::atomic<int> wakeCalls_{0};
    std::atomic<bool> failNext_{false};
    std::thread thread_;
};

// A queue drained by hand: wake-ups are only counted.
struct ManualQueue {
    int wakes = 0;
    std::vector<std::string> logged;
    WorkQueue q{[this] { ++wakes; return true; }, [this](const std::string& s) { logged.push_back(s); }};
};

}  // namespace

TEST(WorkQueue, JobsFromTwoThreadsRunInPostingOrderOnTheWindowThread) {
    FakeWindow win;
    // The test's own lock fixes the posting order: seq grows in the order in
    // which jobs enter the queue, whichever thread posts them.
    std::mutex orderMu;
    int nextSeq = 0;
    std::vector<int> ran;  // touched by the window thread only
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false}, wrongThread{false};
    const std::thread::id winId = win.id();
    auto poster = [&] {
        for (int i = 0; i < 2000; ++i) {
            std::lock_guard<std::mutex> lock(orderMu);
            int seq = nextSeq++;
            win.queue().post([&, seq] {
                if (inside.fetch_add(1) != 0) overlap = true;
                if (std::this_thread::get_id() != winId) wrongThread = true;
                ran.push_back(seq);
                inside.fetch_sub(1);
            });
        }
    };
    std::thread a(poster), b(poster);
    a.join();
    b.join();
    win.settle();
    ASSERT_EQ(ran.size(), 4000u);
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(ran[i], i) << "position " << i;
    EXPECT_FALSE(overlap);
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(win.wakeCalls(), 4000);  // one wake-up per post
}

TEST(WorkQueue, ThreeJobsAlternatingBetweenTwoThreads) {
    FakeWindow win;
    std::vector<std::string> ran;
    std::mutex turnMu;
    std::condition_variable turnCv;
    int turn = 0;  // 0: A posts, 1: B posts, 2: A posts, 3: done
    auto waitTurn = [&](int t) {
        std::unique_lock<std::mutex> lock(turnMu);
        turnCv.wait(lock, [&] { return turn == t; });
    };
    auto pass = [&] {
        std::lock_guard<std::mutex> lock(turnMu);
        ++turn;
        turnCv.notify_all();
    };
    std::thread a([&] {
        waitTurn(0);
        win.queue().post([&] { ran.push_back("first"); });
        pass();
        waitTurn(2);
        win.queue().post([&] { ran.push_back("third"); });
        pass();
    });
    std::thread b([&] {
        waitTurn(1);
        win.queue().post([&] { ran.push_back("second"); });
        pass();
    });
    a.join();
    b.join();
    win.settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(WorkQueue, JobPostedByAJobRunsInALaterDrainAfterTheBatch) {
    ManualQueue m;
    std::vector<std::string> ran;
    m.q.post([&] {
        ran.push_back("A");
        m.q.post([&] { ran.push_back("C"); });
    });
    m.q.post([&] { ran.push_back("B"); });
    EXPECT_EQ(m.q.drain(), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m.q.pending(), 1u);
    EXPECT_EQ(m.wakes, 3);
    EXPECT_EQ(m.q.drain(), 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(m.q.drain(), 0);  // a later wake-up may find nothing
}

TEST(WorkQueue, FailingJobDropsTheRestOfItsBatchAndIsLogged) {
    struct Case { std::function<void()> thrower; std::string logged; } cases[] = {
        {[] { throw std::runtime_error("disk on fire"); }, "recovered in wndProc (msg=32768): disk on fire"},
        {[] { throw std::out_of_range("map::at"); }, "recovered in wndProc (msg=32768): map::at"},
        {[] { throw 42; }, "recovered in wndProc (msg=32768): unknown failure"},
    };
    for (const auto& c : cases) {
        ManualQueue m;
        std::vector<int> ran;
        m.q.post([&] { ran.push_back(1); });
        m.q.post([&] { c.thrower(); ran.push_back(2); });
        m.q.post([&] { ran.push_back(3); });
        EXPECT_EQ(m.q.drain(), 1);
        EXPECT_EQ(ran, (std::vector<int>{1}));
        EXPECT_EQ(m.logged, (std::vector<std::string>{c.logged}));
        EXPECT_EQ(m.q.pending(), 0u);  // the third job is gone, not kept
        m.q.post([&] { ran.push_back(4); });
        EXPECT_EQ(m.q.drain(), 1);
        EXPECT_EQ(ran, (std::vector<int>{1, 4}));
        EXPECT_EQ(m.logged.size(), 1u);
    }
}

TEST(WorkQueue, LostWakeUpRunsWithTheNextOne) {
    FakeWindow win;
    std::vector<int> ran;
    win.failNextWake();
    win.queue().post([&] { ran.push_back(1); });
    win.settle();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(win.queue().pending(), 1u);
    win.queue().post([&] { ran.push_back(2); });
    win.settle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(WorkQueue, PostAfterTheWindowIsGoneNeverRuns) {
    FakeWindow win;
    std::atomic<bool> ran{false};
    win.destroy();
    std::thread poster([&] { win.queue().post([&] { ran = true; }); });
    poster.join();  // the poster returns although the wake-up failed
    EXPECT_EQ(win.wakeCalls(), 1);
    EXPECT_EQ(win.queue().pending(), 1u);
    EXPECT_FALSE(ran);
}

TEST(WorkQueue, FreeFunctionsWorkOnTheCallersLockAndList) {
    std::mutex mu;
    JobList q;
    int wakes = 0;
    std::vector<std::string> logged;
    std::vector<int> ran;
    postJob(mu, q, [&] { ran.push_back(1); }, [&] { ++wakes; return false; });
    postJob(mu, q, [&] { throw std::runtime_error("x"); }, [&] { ++wakes; return true; });
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(drainJobs(mu, q, 32768, [&](const std::string& s) { logged.push_back(s); }), 1);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(logged, (std::vector<std::string>{"recovered in wndProc (msg=32768): x"}));
    EXPECT_EQ(recoveredText(kWakeMessage, "boom"), "recovered in wndProc (msg=32768): boom");
}
