#pragma once

#include "core/IExecutor.hpp"

namespace portix {

// Runs each job at once on the posting thread, before post returns. Catches
// nothing: what escapes the work reaches the poster.
class immediate_impl : public IExecutor {
public:
    void post(job j) override;
};

} // namespace portix
