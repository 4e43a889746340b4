// A call that may never return (a name lookup that the resolver never answers), run on a
// thread of its own and waited for until a time limit. One that is late is left to end by
// itself, and what it then returns goes to `discard`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace dravenok {

// What `work` returned within `ms` milliseconds; none when it was late or no thread could start.
template <class T, class Work, class Discard>
std::optional<T> call_within(int ms, Work work, Discard discard) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<T> result;
        bool abandoned = false;
    };
    const auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, work, discard]() mutable {
            T value = work();
            const std::lock_guard<std::mutex> hold(shared->mutex);
            if (shared->abandoned) return discard(value);
            shared->result = value;
            shared->ended.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock<std::mutex> hold(shared->mutex);
    if (shared->ended.wait_for(hold, std::chrono::milliseconds(ms), [&] { return shared->result.has_value(); }))
        return shared->result;
    shared->abandoned = true;
    return std::nullopt;
}

}  // namespace dravenok
