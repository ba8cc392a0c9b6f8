/*
 * Implements jobs and their invokers. An invoker's function, when set, receives the work and
 * decides how to run it, and take() lets a guard wrap the function installed before it. run calls
 * a job's body or plain work; fail installs a rethrowing function and then runs the job.
 */
#include "core/job.hpp"

#include <utility>

namespace portix {

void job::invoker::set(function_type new_function, std::string new_name) {
    function = std::move(new_function);
    name = std::move(new_name);
}

std::shared_ptr<job::invoker> job::invoker::take() {
    auto taken = std::make_shared<invoker>();
    taken->function = std::move(function);
    taken->name = std::move(name);
    // Reset explicitly: a moved-from std::function is valid but unspecified, and this invoker must
    // be left empty.
    function = nullptr;
    name.clear();
    return taken;
}

void job::invoker::call(std::function<void()> work) const {
    if (function) {
        function(std::move(work));
    } else {
        work();
    }
}

job::job(std::function<void()> work, std::shared_ptr<invoker> invoker, std::string name)
    : work_(std::move(work)), name_(std::move(name)), invoker_(std::move(invoker)) {}

job::job(std::shared_ptr<body> work, std::shared_ptr<invoker> invoker)
    : body_(std::move(work)), invoker_(std::move(invoker)) {}

void job::run() {
    if (body_) {
        body_->run();
        return;
    }
    if (!work_) {
        throw std::bad_function_call();
    }
    work_();
}

void job::fail(std::exception_ptr e) {
    if (!invoker_) {
        return;
    }
    // Replaces rather than wraps: a guard installed earlier no longer applies to this invoker.
    invoker_->set([e](std::function<void()>) { std::rethrow_exception(e); }, "job_fail");
    run();
}

} // namespace portix
