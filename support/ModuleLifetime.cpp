#include "support/ModuleLifetime.hpp"

#include "support/ReferenceCounter.hpp"

namespace Norv {

namespace {

// Set at process attach, before any other thread of the module can run.
std::shared_ptr<ReferenceCounter> g_module_counter;
HINSTANCE g_module_instance = nullptr;

} // namespace

void module_process_attach(HINSTANCE instance) {
    g_module_counter = std::make_shared<ReferenceCounter>();
    g_module_instance = instance;
    if (instance != nullptr)
        DisableThreadLibraryCalls(instance);
}

void module_lock() {
    if (g_module_counter)
        g_module_counter->increment();
}

void module_unlock() {
    if (!g_module_counter)
        return;
    try {
        g_module_counter->decrement();
    } catch (...) {
        // An unbalanced release must not escape into a destructor; the count
        // simply stays at zero.
    }
}

std::weak_ptr<ReferenceCounter> module_counter() {
    return g_module_counter;
}

HINSTANCE module_instance() {
    return g_module_instance;
}

} // namespace Norv
