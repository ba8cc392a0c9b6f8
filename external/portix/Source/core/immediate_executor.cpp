/*
 * Runs each posted job inline on the posting thread; one executor instance serves the whole
 * process.
 */
#include "core/immediate_executor.hpp"

#include "core/immediate_impl.hpp"

#include <memory>

namespace portix {

void immediate_impl::post(job j) {
    j.run();
}

executor immediate_executor() {
    static const executor instance(std::make_shared<immediate_impl>());
    return instance;
}

} // namespace portix
