#pragma once

#include "core/IExecutor.hpp"
#include "core/continuable.hpp"
#include "core/job.hpp"

#include <memory>

namespace portix {

// Copyable value handle on a shared executor implementation. Copies share the
// implementation; an empty handle fails every job with invalid_executor.
class executor : public continuable {
public:
    executor() = default;
    executor(std::shared_ptr<IExecutor> impl);
    executor(const executor&) = default;
    executor& operator=(const executor&) = default;
    ~executor() override = default;

    void post(job j) override;
    std::shared_ptr<IExecutor> get_impl() const override { return impl; }
    bool valid() const { return impl != nullptr; }

    // Orders by implementation address (sets of executors).
    bool operator<(const executor& other) const { return impl.get() < other.impl.get(); }

protected:
    std::shared_ptr<IExecutor> impl;
};

} // namespace portix
