#pragma once

#include "core/PortixException.hpp"
#include "core/executor.hpp"
#include "core/executor_error.hpp"
#include "core/job.hpp"
#include "core/safe_executor.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
            const auto at = find(subscriber);
            if (at.second) {
                return;
            }
            auto next = std::make_shared<entries>();
            next->reserve(size() + 1);
            if (subscribers_) {
                next->assign(subscribers_->begin(), subscribers_->end());
            }
            next->insert(next->begin() + static_cast<std::ptrdiff_t>(at.first),
                         entry{subscriber, std::move(executor)});
            subscribers_ = std::move(next);
            inserted = true;
        }
        if (inserted) {
            on_subscribe(subscriber);
        }
    }

    virtual void unsubscribe(E* subscriber) {
        bool erased = false;
        {
            std::unique_lock lock(subscribers_mutex_);
            const auto at = find(subscriber);
            if (!at.second) {
                return;
            }
            std::shared_ptr<entries> next;
            if (size() > 1) {
                next = std::make_shared<entries>(*subscribers_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(at.first));
            }
            subscribers_ = std::move(next);
            erased = true;
        }
        if (erased) {
            on_unsubscribe(subscriber);
        }
    }

    // Posts `call` for every subscriber (ascending address) on its executor,
    // as a job named `name`. Executor errors and PortixExceptions of a
    // delivery are dropped there.
    virtual void notify(std::function<void(E*)> call, std::string name) {
        std::shared_ptr<const entries> snapshot;
        {
            std::unique_lock lock(subscribers_mutex_);
            snapshot = subscribers_;
        }
        if (!snapshot) {
            return;
        }
        // The first delivery takes the call and the name over; the others
        // share them through it.
        std::shared_ptr<delivery> first;
        for (const auto& [subscriber, target] : *snapshot) {
            auto next =
                first ? std::make_shared<delivery>(subscriber, first)
                      : std::make_shared<delivery>(subscriber, std::move(call), std::move(name));
            if (!first) {
                first = next;
            }
            executor destination = target;
            std::shared_ptr<job::invoker> invoker(next, &next->invoker);
            destination.post(job(std::move(next), std::move(invoker)));
        }
    }

    virtual unsigned int subscriber_count() {
        std::unique_lock lock(subscribers_mutex_);
        return static_cast<unsigned int>(size());
    }

    virtual void on_subscribe(E* /*subscriber*/) {}
    virtual void on_unsubscribe(E* /*subscriber*/) {}

private:
    using entry = std::pair<E*, executor>;
    using entries = std::vector<entry>;

    // The event of one notify: the call that applies the handler and the
    // name of the delivery jobs.
    struct event {
        std::function<void(E*)> call;
        std::string name;
    };

    // One event delivered to one subscriber, as a job body. The first
    // delivery of a notify holds the event; the others keep it alive.
    class delivery final : public job::body {
    public:
        delivery(E* subscriber, std::function<void(E*)> call, std::string name)
            : subscriber_(subscriber), own_{std::move(call), std::move(name)}, event_(&own_) {}
        delivery(E* subscriber, const std::shared_ptr<delivery>& first)
            : subscriber_(subscriber), shared_(first, first->event_), event_(first->event_) {}

        void run() override {
            try {
                // Captures only `this`: the std::function holding it needs
                // no allocation.
                invoker.call([this] {
                    auto handler = event_->call;
                    handler(subscriber_);
                });
            } catch (const executor_error&) {
                // The subscriber's executor refused or its owner is gone.
            } catch (const PortixException&) {
                // Event delivery reports no failure to anyone.
            }
        }

        const std::string& name() const override { return event_->name; }

        job::invoker invoker;

    private:
        E* subscriber_;
        event own_;
        std::shared_ptr<const event> shared_;
        const event* event_;
    };

    // Index of `subscriber` in the list (or where it belongs) and whether it
    // is there. Under the mutex.
    std::pair<std::size_t, bool> find(E* subscriber) const {
        if (!subscribers_) {
            return {0, false};
        }
        const auto it =
            std::lower_bound(subscribers_->begin(), subscribers_->end(), subscriber,
                             [](const entry& e, E* s) { return std::less<E*>()(e.first, s); });
        return {static_cast<std::size_t>(it - subscribers_->begin()),
                it != subscribers_->end() && it->first == subscriber};
    }

    std::size_t size() const { return subscribers_ ? subscribers_->size() : 0; }

    // Ordered by subscriber address, never changed once published: notify
    // takes a reference under the lock instead of a copy, and a change
    // publishes a new list.
    std::shared_ptr<const entries> subscribers_;
    std::mutex subscribers_mutex_; // guards subscribers_ only
};

} // namespace portix
