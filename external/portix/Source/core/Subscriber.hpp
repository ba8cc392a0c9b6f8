#pragma once

#include "core/Producer.hpp"
#include "core/executor.hpp"
#include "core/safe_executor.hpp"

#include <memory>
#include <mutex>
#include <set>

namespace portix {

// The receiving side of the event interface E. Remembers its producers
// weakly and unsubscribes from those still alive when destroyed.
template <class E>
class Subscriber : public E {
public:
    Subscriber() = default;
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    ~Subscriber() override {
        for (const auto& weak : producers_) {
            if (auto producer = weak.lock()) {
                producer->unsubscribe(this);
            }
        }
    }

    // Once per producer: a second call, even with another executor, does
    // nothing. Lock order: this subscriber's mutex, then the producer's.
    virtual void subscribe(std::shared_ptr<Producer<E>> producer, const executor& executor) {
        std::unique_lock lock(producers_mutex_);
        if (!producer || producers_.count(producer) != 0) {
            return;
        }
        producer->subscribe(this, safe_executor(executor));
        producers_.insert(producer);
    }

    virtual void unsubscribe(std::shared_ptr<Producer<E>> producer) {
        std::unique_lock lock(producers_mutex_);
        if (!producer) {
            return;
        }
        auto it = producers_.find(producer);
        if (it == producers_.end()) {
            return;
        }
        producer->unsubscribe(this);
        producers_.erase(it);
    }

private:
    std::set<std::weak_ptr<Producer<E>>, std::owner_less<std::weak_ptr<Producer<E>>>> producers_;
    std::mutex producers_mutex_; // guards producers_
};

} // namespace portix
