#pragma once

#include "core/PortixException.hpp"
#include "core/executor.hpp"
#include "core/executor_error.hpp"
#include "core/job.hpp"
#include "core/safe_executor.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace portix {

// The raising side of the event interface E: keeps each subscriber with the
// executor its handlers are to run on, and delivers every event as one named
// job per subscriber, never under its own lock.
template <class E>
class Producer {
public:
    Producer() = default;
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;
    // Subscribers are not told.
    virtual ~Producer() = default;

    // A subscriber already present keeps its first executor.
    virtual void subscribe(E* subscriber, safe_executor executor) {
        bool inserted = false;
        {
            std::unique_lock lock(subscribers_mutex_);
            inserted = subscribers_.emplace(subscriber, std::move(executor)).second;
        }
        if (inserted) {
            on_subscribe(subscriber);
        }
    }

    virtual void unsubscribe(E* subscriber) {
        bool erased = false;
        {
            std::unique_lock lock(subscribers_mutex_);
            erased = subscribers_.erase(subscriber) != 0;
        }
        if (erased) {
            on_unsubscribe(subscriber);
        }
    }

    // Posts `call` for every subscriber (ascending address) on its executor,
    // as a job named `name`. Executor errors and PortixExceptions of a
    // delivery are dropped there.
    virtual void notify(std::function<void(E*)> call, std::string name) {
        std::map<E*, executor> snapshot;
        {
            std::unique_lock lock(subscribers_mutex_);
            snapshot = subscribers_;
        }
        for (const auto& [subscriber, target] : snapshot) {
            executor destination = target;
            auto invoker = std::make_shared<job::invoker>();
            destination.post(job(
                [call, subscriber = subscriber, invoker]() {
                    try {
                        auto handler = call;
                        invoker->call([handler, subscriber] { handler(subscriber); });
                    } catch (const executor_error&) {
                        // The subscriber's executor refused or its owner is gone.
                    } catch (const PortixException&) {
                        // Event delivery reports no failure to anyone.
                    }
                },
                invoker, name));
        }
    }

    virtual unsigned int subscriber_count() {
        std::unique_lock lock(subscribers_mutex_);
        return static_cast<unsigned int>(subscribers_.size());
    }

    virtual void on_subscribe(E* /*subscriber*/) {}
    virtual void on_unsubscribe(E* /*subscriber*/) {}

private:
    std::map<E*, executor> subscribers_;
    std::mutex subscribers_mutex_; // guards subscribers_ only
};

} // namespace portix
