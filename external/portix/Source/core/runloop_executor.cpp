/*
 * Forwards each call to the runloop_executor_impl made in the constructor, recovered from the
 * shared impl by a static cast.
 */
#include "core/runloop_executor.hpp"

#include "core/runloop_executor_impl.hpp"

#include <utility>

namespace portix {

runloop_executor::runloop_executor()
    : safe_executor(executor(std::make_shared<runloop_executor_impl>())) {}

runloop_executor::~runloop_executor() {
    // Copies handed out outlive this owner; stopping here makes their later posts fail.
    stop();
}

void runloop_executor::enable_delivery_tracking() {
    loop_impl()->enable_delivery_tracking();
}

void runloop_executor::set_delivery(std::function<void(unsigned)> delivery) {
    loop_impl()->set_delivery(std::move(delivery));
}

void runloop_executor::run(unsigned id) {
    loop_impl()->run(id);
}

void runloop_executor::stop() {
    loop_impl()->stop();
}

std::shared_ptr<runloop_executor_impl> runloop_executor::loop_impl() const {
    return std::static_pointer_cast<runloop_executor_impl>(impl);
}

} // namespace portix
