/*
 * Provides the library's process-wide entry point: one static CPortix that creates a DeviceManager
 * on demand and forwards every public call to it. Three atomic flags gate access. stopped_ makes
 * get_manager answer null and record ShuttingDown as the last error. destroyed_ makes every lookup
 * answer null once static destruction has begun. process_detached_ keeps the destructor from
 * destroying the manager while the loader lock is held. Without a manager, a call fails with a
 * shutting-down exception (thrown, or in a future) or gives an empty or false answer, depending on
 * the call.
 */
#include "Windows/manager/CPortix.hpp"

#include "Windows/manager/DeviceManager.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"

namespace portix {

namespace {

// Made during the library's static initialisation, destroyed at exit.
CPortix library_root;

// Built fresh at each call, so every refusal carries its own exception object.
std::exception_ptr shutting_down() {
    return std::make_exception_ptr(PortixExceptionShuttingDown(nullptr, 0, {}));
}

template <class T>
future<T> refused() {
    return make_exceptional_future<T>(shutting_down());
}

// Keeps a manager alive, and reachable, until the process ends.
void keep_until_process_exit(std::shared_ptr<DeviceManager> manager) {
    // Both objects are allocated and never deleted, so they outlive static destruction; a manager
    // parked here is never destroyed and its threads are never joined.
    static auto* kept_mutex = new std::mutex();
    static auto* kept = new std::vector<std::shared_ptr<DeviceManager>>();
    std::lock_guard lock(*kept_mutex);
    kept->push_back(std::move(manager));
}

} // namespace

CPortix& CPortix::instance() {
    return library_root;
}

CPortix::CPortix() = default;

CPortix::~CPortix() {
    // Set first, so a call arriving during static destruction finds null rather than a manager
    // being torn down.
    destroyed_.exchange(true);
    // When the process is not detaching, this local drops the reference at the end of the scope,
    // which destroys the manager if it was the last holder.
    std::shared_ptr<DeviceManager> manager = std::move(manager_);
    if (manager && process_detached_.load()) {
        // Destroying the manager joins its threads, which cannot end while
        // the loader lock is held: it is left to the process's end.
        keep_until_process_exit(std::move(manager));
    }
}

std::shared_ptr<DeviceManager> CPortix::get_manager() {
    if (destroyed_.load()) {
        return nullptr;
    }
    // The lock makes the first creation happen once even when two threads arrive together.
    std::lock_guard lock(manager_mutex_);
    // Checked under the lock: once stopped, callers get null even while a manager still exists.
    if (stopped_.load()) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return nullptr;
    }
    if (!manager_) {
        manager_ = std::make_shared<DeviceManager>();
    }
    return manager_;
}

// Unlike get_manager, this never creates a manager and ignores stopped_, so reports and
// unsubscriptions still reach a manager that is winding down.
std::shared_ptr<DeviceManager> CPortix::existing_manager() {
    if (destroyed_.load()) {
        return nullptr;
    }
    std::lock_guard lock(manager_mutex_);
    return manager_;
}

void CPortix::shutdown() {
    if (destroyed_.load()) {
        return;
    }
    std::shared_ptr<DeviceManager> manager;
    {
        std::lock_guard lock(manager_mutex_);
        // Moved out under the lock, so later calls see no manager and the wait below holds no
        // lock.
        manager = std::move(manager_);
        manager_.reset();
    }
    stopped_.store(false);
    if (!manager) {
        return;
    }
    try {
        // Blocks this thread until the manager's shutdown completes; the reference then drops at
        // the end of the scope.
        manager->manager_shutdown_async().get();
    } catch (...) {
        // The manager is released whatever its devices answered.
    }
}

void CPortix::stop_and_shutdown() {
    stopped_.store(true);
    shutdown();
}

// Only sets flags: the manager is neither shut down nor released here, and the destructor later
// parks it instead of destroying it.
void CPortix::mark_process_detach() {
    stopped_.store(true);
    process_detached_.store(true);
}

std::shared_ptr<Producer<IIDeviceManager::ArrivalRemoval>> CPortix::arrival_removal_producer() {
    auto manager = get_manager();
    if (!manager) {
        return nullptr;
    }
    // Aliasing constructor: the result points at the manager's Producer base but shares ownership
    // of the whole manager, so it keeps the manager alive.
    return std::shared_ptr<Producer<IIDeviceManager::ArrivalRemoval>>(
        manager, static_cast<Producer<IIDeviceManager::ArrivalRemoval>*>(manager.get()));
}

// ---- forwarding ----

future<void> CPortix::manager_shutdown_async() {
    auto manager = get_manager();
    // Asynchronous calls report a missing manager in the returned future rather than by throwing,
    // so callers meet the refusal where they wait for the result.
    return manager ? manager->manager_shutdown_async() : refused<void>();
}

future<IIDeviceManager::DeviceList> CPortix::devices_async() {
    auto manager = get_manager();
    return manager ? manager->devices_async() : refused<DeviceList>();
}

future<IIDeviceManager::DeviceList> CPortix::devices_on_bus_async(std::shared_ptr<IDevice> host) {
    auto manager = get_manager();
    return manager ? manager->devices_on_bus_async(std::move(host)) : refused<DeviceList>();
}

future<void> CPortix::set_persist_async(std::string directory) {
    auto manager = get_manager();
    return manager ? manager->set_persist_async(std::move(directory)) : refused<void>();
}

// Calls whose answer a caller cannot do without throw the shutting-down exception; calls that
// write through a pointer answer false instead.
void CPortix::set_software_id(unsigned id) {
    auto manager = get_manager();
    if (!manager) {
        std::rethrow_exception(shutting_down());
    }
    manager->set_software_id(id);
}

unsigned CPortix::software_id() {
    auto manager = get_manager();
    if (!manager) {
        std::rethrow_exception(shutting_down());
    }
    return manager->software_id();
}

bool CPortix::config_default(ConfigItem item, bool* value) {
    auto manager = get_manager();
    return manager && manager->config_default(item, value);
}

bool CPortix::config_default_value(ConfigItem item) {
    auto manager = get_manager();
    if (!manager) {
        std::rethrow_exception(shutting_down());
    }
    return manager->config_default_value(item);
}

bool CPortix::config_get(ConfigItem item, bool* value) {
    auto manager = get_manager();
    return manager && manager->config_get(item, value);
}

bool CPortix::config_value(ConfigItem item) {
    auto manager = get_manager();
    if (!manager) {
        std::rethrow_exception(shutting_down());
    }
    return manager->config_value(item);
}

future<void> CPortix::config_set_async(ConfigItem item, bool value) {
    auto manager = get_manager();
    return manager ? manager->config_set_async(item, value) : refused<void>();
}

// Unlike the other calls that return futures, this one throws rather than returning a failed
// future when no manager is available.
future<void> CPortix::add_arbalest_device(ArbalestDeviceEntry entry) {
    auto manager = get_manager();
    if (!manager) {
        std::rethrow_exception(shutting_down());
    }
    return manager->add_arbalest_device(std::move(entry));
}

std::vector<ArbalestDeviceEntry> CPortix::config_items() {
    auto manager = get_manager();
    if (!manager) {
        std::rethrow_exception(shutting_down());
    }
    return manager->config_items();
}

void CPortix::disable_blescan(unsigned seconds) {
    if (auto manager = get_manager()) {
        manager->disable_blescan(seconds);
    }
}

bool CPortix::active() {
    auto manager = get_manager();
    if (!manager) {
        std::rethrow_exception(shutting_down());
    }
    return manager->active();
}

future<void> CPortix::set_active_async(bool active) {
    auto manager = get_manager();
    return manager ? manager->set_active_async(active) : refused<void>();
}

void CPortix::unreported_error(const char* source) {
    // Reporting never creates a manager and is not blocked by the stop; with no manager, the
    // report is dropped.
    if (auto manager = existing_manager()) {
        manager->unreported_error(source);
    }
}

void CPortix::sentry_event(SentryEvent::Severity severity, SentryEvent::Category category,
                           std::string text, bool flagged) {
    if (auto manager = existing_manager()) {
        manager->sentry_event(severity, category, std::move(text), flagged);
    }
}

IIDeviceManager::DeviceList CPortix::devices() {
    auto manager = get_manager();
    // Without a manager the list is empty, which a caller cannot tell apart from a list with no
    // devices.
    return manager ? manager->devices() : DeviceList{};
}

IIDeviceManager::DeviceList CPortix::devices_on_bus(std::shared_ptr<IDevice> host) {
    auto manager = get_manager();
    return manager ? manager->devices_on_bus(std::move(host)) : DeviceList{};
}

bool CPortix::set_persist(std::string directory) {
    auto manager = get_manager();
    return manager && manager->set_persist(std::move(directory));
}

bool CPortix::set_active(bool active) {
    auto manager = get_manager();
    return manager && manager->set_active(active);
}

bool CPortix::config_set(ConfigItem item, bool value) {
    auto manager = get_manager();
    return manager && manager->config_set(item, value);
}

void CPortix::set_whitelist(Whitelist whitelist) {
    if (auto manager = get_manager()) {
        manager->set_whitelist(std::move(whitelist));
    }
}

// ---- subscriptions ----

template <class E>
void CPortix::forward_subscribe(E* subscriber, safe_executor executor) {
    // Subscribing goes through get_manager and so may create the manager; the cast selects the
    // Producer base for event type E.
    if (auto manager = get_manager()) {
        static_cast<Producer<E>&>(*manager).subscribe(subscriber, std::move(executor));
    }
}

template <class E>
void CPortix::forward_unsubscribe(E* subscriber) {
    // Never creates a manager, and still reaches one after the stop, so a subscriber can always
    // detach.
    if (auto manager = existing_manager()) {
        static_cast<Producer<E>&>(*manager).unsubscribe(subscriber);
    }
}

void CPortix::subscribe(IIDeviceManager::ArrivalRemoval* subscriber, safe_executor executor) {
    forward_subscribe(subscriber, std::move(executor));
}

void CPortix::unsubscribe(IIDeviceManager::ArrivalRemoval* subscriber) {
    forward_unsubscribe(subscriber);
}

void CPortix::subscribe(IIDeviceManager::ActiveChanged* subscriber, safe_executor executor) {
    forward_subscribe(subscriber, std::move(executor));
}

void CPortix::unsubscribe(IIDeviceManager::ActiveChanged* subscriber) {
    forward_unsubscribe(subscriber);
}

void CPortix::subscribe(IIDeviceManager::UnreportedError* subscriber, safe_executor executor) {
    forward_subscribe(subscriber, std::move(executor));
}

void CPortix::unsubscribe(IIDeviceManager::UnreportedError* subscriber) {
    forward_unsubscribe(subscriber);
}

void CPortix::subscribe(IIDeviceManager::SentryEvent* subscriber, safe_executor executor) {
    forward_subscribe(subscriber, std::move(executor));
}

void CPortix::unsubscribe(IIDeviceManager::SentryEvent* subscriber) {
    forward_unsubscribe(subscriber);
}

executor CPortix::job_queue() const {
    // The const_cast is needed because get_manager may create the manager; without one, the call
    // falls back to immediate_executor().
    if (auto manager = const_cast<CPortix*>(this)->get_manager()) {
        return manager->job_queue();
    }
    return immediate_executor();
}

} // namespace portix
