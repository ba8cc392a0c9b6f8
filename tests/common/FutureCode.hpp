// The outcome of a library future as an error code, for tests that compare it.
#pragma once

#include "core/ErrorCode.hpp"
#include "core/PortixException.hpp"
#include "core/future.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

namespace ffbtest {

// The code `f` failed with, or Success. A future still pending after
// kWaitLimit fails the test by name and gives Failure, instead of waiting
// for ever for a completion that does not come.
template <class T>
portix::ErrorCode code_of(portix::future<T> f) {
    if (!ready_in_time(f)) {
        ADD_FAILURE() << "the future did not complete within " << kWaitLimit.count() << " s";
        return portix::ErrorCode::Failure;
    }
    try {
        f.get();
        return portix::ErrorCode::Success;
    } catch (const portix::PortixException& e) {
        return e.status().effective_code();
    }
}

} // namespace ffbtest
