#pragma once

#include "core/continuable.hpp"
#include "core/executor.hpp"
#include "core/safe_executor.hpp"
#include "core/weak_executor.hpp"

#include <memory>
#include <utility>

namespace portix {

// Mix-in of an object T owned by a std::shared_ptr (enable_shared_from_this):
// posts to `target` through a weak_executor on the object, so jobs addressed
// to it do not run once it is gone. The object passes `this`.
template <class T>
class weak_executor_from_this : public continuable {
public:
    weak_executor_from_this(executor target, T* owner)
        : target_(std::move(target)), owner_(owner) {}
    ~weak_executor_from_this() override = default;

    // std::bad_weak_ptr to the caller (the job is dropped) when the owner is
    // no longer owned by a shared pointer.
    void post(job j) override {
        auto locked = lock_owner();
        weak_executor(target_, std::weak_ptr<void>(locked)).post(std::move(j));
    }

    std::shared_ptr<IExecutor> get_impl() const override { return target_.get_impl(); }

    // A weak_executor on the target and the owner; std::bad_weak_ptr when the
    // owner is gone.
    executor get_executor() const {
        return weak_executor(target_, std::weak_ptr<void>(lock_owner()));
    }
    safe_executor get_safe_executor() const {
        return weak_executor(target_, std::weak_ptr<void>(lock_owner()));
    }

private:
    std::shared_ptr<void> lock_owner() const {
        std::shared_ptr<void> locked = owner_->weak_from_this().lock();
        if (!locked) {
            throw std::bad_weak_ptr();
        }
        return locked;
    }

    executor target_;
    T* owner_;
};

} // namespace portix
