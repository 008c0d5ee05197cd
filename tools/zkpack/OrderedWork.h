// Work on items 0 to count - 1 done by workers of the tool and taken by one consumer in
// order. A worker starts item i only while fewer than window items from the one the
// consumer holds on are started, so at most window results exist at once whatever count is.
#ifndef ZKPACK_ORDEREDWORK_H
#define ZKPACK_ORDEREDWORK_H

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

template <class Result>
class OrderedWork {
public:
    // work(i, result) fills the result of item i; it runs on the workers, several at once.
    OrderedWork(size_t count, unsigned workers, size_t window, std::function<void(size_t, Result&)> work)
        : m_count(count), m_window(window < 1 ? 1 : window), m_work(std::move(work)),
          m_results(m_window), m_done(m_window, 0) {
        for (unsigned w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
    }
    // Stops the workers (items not started stay undone) and waits for them.
    ~OrderedWork() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_space.notify_all();
        for (std::thread& worker : m_workers) worker.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // The result of item i, once done; items are taken in order, each once. Valid until the
    // next Take: the item before gives its place to one more item.
    Result& Take(size_t i) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (i > 0) {
            m_done[(i - 1) % m_window] = 0;
            m_results[(i - 1) % m_window] = Result();
        }
        m_held = i;
        m_space.notify_all();
        m_ready.wait(lock, [&] { return m_done[i % m_window] != 0; });
        return m_results[i % m_window];
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_space.wait(lock, [&] { return m_stop || m_next >= m_count || m_next < m_held + m_window; });
            if (m_stop || m_next >= m_count) return;
            size_t i = m_next++;
            Result result;
            lock.unlock();
            m_work(i, result);
            lock.lock();
            // The slot is free: item i - window was given back before i could start.
            m_results[i % m_window] = std::move(result);
            m_done[i % m_window] = 1;
            m_ready.notify_all();
        }
    }

    const size_t m_count;
    const size_t m_window;
    const std::function<void(size_t, Result&)> m_work;
    std::mutex m_mutex;
    std::condition_variable m_space;  // workers wait here for a free place
    std::condition_variable m_ready;  // the consumer waits here for its item
    // Guarded by m_mutex: slot i % window holds item i from its end until it is given back.
    std::vector<Result> m_results;
    std::vector<char> m_done;
    size_t m_next = 0;  // the next item to start
    size_t m_held = 0;  // the item the consumer holds or waits for
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

#endif
