#pragma once

#include "core/PortixException.hpp"
#include "core/executor.hpp"
#include "core/future.hpp"
#include "features/framework/IFeature.hpp"

#include <memory>

namespace portix {

// Building blocks of the discovery continuations.

// The owner behind `weak`; std::bad_weak_ptr once it is gone.
template <class T>
std::shared_ptr<T> lock_or_throw(const std::weak_ptr<T>& weak) {
    auto owner = weak.lock();
    if (!owner) {
        throw std::bad_weak_ptr();
    }
    return owner;
}

// `feature` as its interface T; a Failure with `text` when it is none.
template <class T>
std::shared_ptr<T> cast_or_fail(const std::shared_ptr<IFeature>& feature, const char* text) {
    auto cast = std::dynamic_pointer_cast<T>(feature);
    if (!cast) {
        throw PortixExceptionFailure(text);
    }
    return cast;
}

inline future<std::shared_ptr<IFeature>> feature_not_present() {
    return make_exceptional_future<std::shared_ptr<IFeature>>(PortixExceptionFeatureNotPresent());
}

// Starting from `first`, appends for each of `values` in order the step
// `step(previous future, value)` as the continuation `name` on `on`. Each step
// starts when the one before it has completed.
template <class T, class Values, class Step>
future<T> chain_each(const executor& on, future<T> first, const Values& values, Step step,
                     const char* name) {
    for (const auto value : values) {
        first = first.via(on).then(
            [step, value](future<T> previous) { return step(std::move(previous), value); }, name);
    }
    return first;
}

// Tries `lookup(kind)` for each of `kinds` in order until one yields a
// feature: a failure of one kind, whatever its code, moves on to the next;
// with no kind left the last failure (FeatureNotPresent with none) remains.
template <class Kinds, class Lookup>
future<std::shared_ptr<IFeature>> first_found(const executor& on, const Kinds& kinds, Lookup lookup,
                                              const char* name) {
    using FeaturePtr = std::shared_ptr<IFeature>;
    return chain_each(
        on, feature_not_present(), kinds,
        [lookup](future<FeaturePtr> previous, int kind) -> future<FeaturePtr> {
            try {
                return make_ready_future(previous.get());
            } catch (...) {
                // The previous kind has no such feature, for whatever reason.
                return lookup(kind);
            }
        },
        name);
}

} // namespace portix
