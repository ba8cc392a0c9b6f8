#pragma once

#include "core/job.hpp"

namespace portix {

// What every executor implementation offers: it takes a job and owns it from
// then on. Safe to call from any thread.
class IExecutor {
public:
    virtual void post(job j) = 0;
    virtual ~IExecutor() = default;
};

} // namespace portix
