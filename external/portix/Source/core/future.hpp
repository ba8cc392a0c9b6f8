#pragma once

#include "core/future_base.hpp"

namespace portix {

// Single-use reading side of a shared state: one get, ignore, share or then.
template <class T>
class future : public future_base<T> {
public:
    future() = default;
    future(std::shared_ptr<future_shared_state<T>> s, bool ready_when_made, bool already_counted)
        : future_base<T>(std::move(s), ready_when_made, already_counted) {}
    future(const future&) = default;
    future(future&&) noexcept = default;
    future& operator=(const future&) = default;
    future& operator=(future&&) noexcept = default;
    ~future() override = default;

    // Uses the handle up; no_state "portix future not valid" when it has no
    // state or was used already.
    void consume() override {
        if (!this->valid_ || !this->state) {
            raise_future_error(future_errc::no_state, "portix future not valid");
        }
        this->valid_ = false;
    }

    future& via(executor e) {
        future_base<T>::via(std::move(e));
        return *this;
    }

    future& with_weakref(std::weak_ptr<void> ref) {
        future_base<T>::with_weakref(std::move(ref));
        return *this;
    }

    // future<void> only: a copyable handle on the same state; uses this one up.
    template <class U = T>
    requires std::is_void_v<U> shared_future<U> share() {
        consume();
        return shared_future<U>(this->state, false, false);
    }
};

} // namespace portix

// The rest of the family, classes first, then the templates that use them.
#include "core/promise.hpp"
#include "core/shared_future.hpp"

#include "core/continuable_async.hpp"
#include "core/continuation.hpp"
#include "core/make_ready_future.hpp"
#include "core/sync_get.hpp"
