/*
 * Wraps an executor so that every posted job carrying an invoker is given a new invoker that first
 * locks a weak owner; the job then goes on to the target unchanged. weak_executor only builds this
 * impl and exposes it as a safe_executor.
 */
#include "core/weak_executor.hpp"

#include "core/executor_error.hpp"
#include "core/weak_executor_impl.hpp"

#include <utility>

namespace portix {

weak_executor_impl::weak_executor_impl(executor target, std::weak_ptr<void> owner)
    : target_(std::move(target)), owner_(std::move(owner)) {}

void weak_executor_impl::post(job j) {
    // A job without an invoker is posted unwrapped and runs whether or not the owner lives.
    if (auto invoker = j.get_invoker()) {
        // The previous invoker is taken and called inside the new one, so wrappers chain instead
        // of replacing each other.
        auto inner = invoker->take();
        invoker->set(
            [owner = owner_, inner](std::function<void()> work) {
                // Held until the work has returned: the owner cannot die
                // under its own job.
                auto locked = owner.lock();
                if (!locked) {
                    // The work is not run; the job fails with capture_expired instead.
                    throw executor_error(executor_errc::capture_expired);
                }
                inner->call(std::move(work));
            },
            "weak_executor");
    }
    target_.post(std::move(j));
}

weak_executor::weak_executor(const executor& target, std::weak_ptr<void> owner)
    : safe_executor(executor(std::make_shared<weak_executor_impl>(target, std::move(owner)))) {}

} // namespace portix
