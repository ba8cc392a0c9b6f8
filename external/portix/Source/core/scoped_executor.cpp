#include "core/scoped_executor.hpp"

#include "core/executor_error.hpp"
#include "core/scoped_executor_impl.hpp"

#include <utility>

namespace portix {
namespace {

// Scopes whose jobs are running on this thread, innermost first, linked
// through the guards' stack frames. Closing a scope from inside one of its
// own jobs must not wait for that job. (No thread_local with a destructor:
// mingw destroys those after freeing the thread's TLS block.)
struct ActiveScope {
    const scoped_executor_impl* scope;
    const ActiveScope* outer;
};
thread_local const ActiveScope* innermost_scope = nullptr;

} // namespace

scoped_executor_impl::scoped_executor_impl(executor target) : target_(std::move(target)) {}

void scoped_executor_impl::post(job j) {
    if (auto invoker = j.get_invoker()) {
        auto inner = invoker->take();
        invoker->set([self = shared_from_this(),
                      inner](std::function<void()> work) { self->guard(inner, std::move(work)); },
                     "scoped_executor");
    }
    target_.post(std::move(j));
}

void scoped_executor_impl::guard(const std::shared_ptr<job::invoker>& inner,
                                 std::function<void()> work) {
    const ActiveScope entry{this, innermost_scope};
    innermost_scope = &entry;
    {
        std::unique_lock lock(mutex_);
        if (closed_) {
            innermost_scope = entry.outer;
            throw executor_error(executor_errc::job_queue_stopped);
        }
        ++running_;
    }
    struct leave {
        scoped_executor_impl* self;
        const ActiveScope* outer;
        ~leave() {
            innermost_scope = outer;
            bool closing = false;
            {
                std::unique_lock lock(self->mutex_);
                --self->running_;
                closing = self->closed_;
            }
            // A closer inside one of the scope's own jobs waits for the count
            // to fall to its own jobs, not to zero: every decrease may be
            // the one it waits for.
            if (closing) {
                self->wake_.notify_all();
            }
        }
    } done{this, entry.outer};
    inner->call(std::move(work));
}

void scoped_executor_impl::shutdown() {
    // Jobs of this scope on the calling thread's own stack cannot end while
    // it waits: they are not waited for.
    int own = 0;
    for (const ActiveScope* active = innermost_scope; active != nullptr; active = active->outer) {
        own += active->scope == this ? 1 : 0;
    }
    std::unique_lock lock(mutex_);
    // Closed before waiting: under a steady stream of new jobs the count
    // would otherwise never reach zero.
    closed_ = true;
    wake_.wait(lock, [&] { return running_ <= own; });
}

scoped_executor::scoped_executor(const executor& target)
    : safe_executor(executor(std::make_shared<scoped_executor_impl>(target))) {}

scoped_executor::~scoped_executor() {
    scope_impl()->shutdown();
}

std::shared_ptr<scoped_executor_impl> scoped_executor::scope_impl() const {
    return std::static_pointer_cast<scoped_executor_impl>(impl);
}

} // namespace portix
