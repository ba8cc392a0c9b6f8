// Construction, configuration events and shutdown of the runtime Bluetooth
// LE bus.
#include "Windows/winrt/WinRTBluetoothBus.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/winrt/IWinRTSystem.hpp"
#include "Windows/winrt/WinRTBluetoothDevice.hpp"
#include "Windows/winrt/WinRTEntryPoints.hpp"
#include "Windows/winrt/WinRTEventDelegate.hpp"
#include "Windows/winrt/WinRTString.hpp"
#include "Windows/winrt/WinRTSystem.hpp"
#include "Windows/winrt/WinRTVector.hpp"
#include "core/IExecutor.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/weak_executor.hpp"

#include <utility>

namespace portix {

namespace {

namespace rt = platform::winrt;

// The constructors' queue and the fresh one that stop_watching swaps in carry this name and the
// same three settings.
constexpr const char* kQueueName = "bluetooth bus jobs";

// The runtime is initialised once per thread and never uninitialised: other
// runtime users of the thread may rely on it.
void initialise_runtime_on_this_thread() {
    // There is one flag per thread, so a second bus made on this thread skips the check and the
    // initialisation. Either throw below leaves the flag false, so the next construction on this
    // thread tries again.
    thread_local bool initialised = false;
    if (initialised) {
        return;
    }
    if (!winrt_available()) {
        throw PortixExceptionFailure("Windows Runtime not found", 0);
    }
    const HRESULT hr = winrt_initialize(1);
    if (FAILED(hr)) {
        throw PortixExceptionFailure("hresult_error", static_cast<std::uint32_t>(hr));
    }
    initialised = true;
}

// Gives an empty pointer when there is no primary bus, when its device host is gone, or when that
// host is not an IDeviceManager; on_subscribe then subscribes to nothing.
std::weak_ptr<IDeviceManager> manager_of(const std::shared_ptr<Win32Bus>& primary) {
    if (!primary) {
        return {};
    }
    return std::dynamic_pointer_cast<IDeviceManager>(primary->device_host().lock());
}

template <class Sender, class Args>
using Delegate = WinRTEventDelegate<Sender, Args, WinRTBluetoothBus>;

} // namespace

// gate_ exists before construct registers any delegate, since every delegate holds it. The runtime
// is initialised before winrt_system is asked for its table.
WinRTBluetoothBus::WinRTBluetoothBus(std::shared_ptr<Win32Bus> primary, bool watch_le)
    : gate_(std::make_shared<WinRTHandlerGate<WinRTBluetoothBus>>(this)),
      bus_queue_(kQueueName, 0, 1, 0) {
    initialise_runtime_on_this_thread();
    manager_ = manager_of(primary);
    system_ = winrt_system();
    construct(watch_le);
}

WinRTBluetoothBus::WinRTBluetoothBus(std::weak_ptr<IDeviceManager> manager, bool watch_le,
                                     std::shared_ptr<IWinRTSystem> system)
    : manager_(std::move(manager)), system_(std::move(system)),
      gate_(std::make_shared<WinRTHandlerGate<WinRTBluetoothBus>>(this)),
      bus_queue_(kQueueName, 0, 1, 0) {
    construct(watch_le);
}

// Builds the property list once, then the LE watcher (only when asked for and when LE statics
// exist), the classic watcher and the advertisement watcher. None of them is started here.
void WinRTBluetoothBus::construct(bool watch_le) {
    // The properties each watcher reports with its devices.
    WinRTString address(L"System.Devices.Aep.DeviceAddress");
    WinRTString connected(L"System.Devices.Aep.IsConnected");
    WinRTString paired(L"System.Devices.Aep.IsPaired");
    // The three names are appended in this order and handed to each watcher as one iterable, so
    // each watcher reports them with every device it finds.
    auto properties = make_winrt_object<WinRTVector<HSTRING>>();
    throw_if_failed(properties->Append(address.get()));
    throw_if_failed(properties->Append(connected.get()));
    throw_if_failed(properties->Append(paired.get()));
    rt::ComPtr<rt::IIterable<HSTRING>> iterable;
    throw_if_failed(properties.As(&iterable));

    if (watch_le) {
        rt::ComPtr<rt::IBluetoothLEDeviceStatics> statics;
        system_->bluetooth_le_device_statics(statics);
        if (statics) {
            WinRTString selector;
            throw_if_failed(statics->GetDeviceSelector(selector.put()));
            le_watcher_ = make_watcher(selector.get(), iterable.Get());
            // The raw pointer is taken once as an identity to compare event senders against; it is
            // never dereferenced.
            le_watcher_identity_ = le_watcher_.watcher.Get();
        }
    } else {
        // With no LE watcher wanted, the LE half of the first enumeration counts as done, so
        // devices() waits on the classic watcher alone.
        le_enumerated_ = true;
    }

    rt::ComPtr<rt::IBluetoothDeviceStatics> classic_statics;
    system_->bluetooth_device_statics(classic_statics);
    WinRTString classic_selector;
    throw_if_failed(classic_statics->GetDeviceSelector(classic_selector.put()));
    classic_watcher_ = make_watcher(classic_selector.get(), iterable.Get());
    classic_watcher_identity_ = classic_watcher_.watcher.Get();

    // The Received handler is registered now, but scanning starts only through
    // start_advertisement_scan.
    system_->advertisement_watcher(advertisement_scanner_);
    advertisement_scanner_->add_Received(
        Delegate<rt::BluetoothLEAdvertisementWatcher,
                 rt::BluetoothLEAdvertisementReceivedEventArgs>::
            make(gate_, &WinRTBluetoothBus::on_advertisement_received)
                .Get(),
        &received_token_);
}

// All four handlers reach the bus through gate_, so once the destructor closes it, a late event
// reaches no bus. The tokens are kept in the Watcher so that remove_watcher can undo exactly these
// registrations.
WinRTBluetoothBus::Watcher WinRTBluetoothBus::make_watcher(HSTRING selector,
                                                           rt::IIterable<HSTRING>* properties) {
    rt::ComPtr<rt::IDeviceInformationStatics> statics;
    system_->device_information_statics(statics);
    Watcher made;
    throw_if_failed(statics->CreateWatcherAqsFilterAndAdditionalProperties(
        selector, properties, made.watcher.GetAddressOf()));
    // The registrations' results are not examined: a watcher that refuses
    // one never raises that event.
    made.watcher->add_Added(Delegate<rt::DeviceWatcher, rt::DeviceInformation>::make(
                                gate_, &WinRTBluetoothBus::on_device_added)
                                .Get(),
                            &made.added);
    made.watcher->add_EnumerationCompleted(Delegate<rt::DeviceWatcher, IInspectable*>::make(
                                               gate_, &WinRTBluetoothBus::on_enumeration_completed)
                                               .Get(),
                                           &made.enumeration_completed);
    made.watcher->add_Updated(Delegate<rt::DeviceWatcher, rt::DeviceInformationUpdate>::make(
                                  gate_, &WinRTBluetoothBus::on_device_updated)
                                  .Get(),
                              &made.updated);
    made.watcher->add_Removed(Delegate<rt::DeviceWatcher, rt::DeviceInformationUpdate>::make(
                                  gate_, &WinRTBluetoothBus::on_device_removed)
                                  .Get(),
                              &made.removed);
    return made;
}

WinRTBluetoothBus::~WinRTBluetoothBus() {
    // Delegates the runtime still calls, or is calling now, reach nothing
    // from here on.
    gate_->close();
    // When the owner already called stop_watching, the watchers, scanner and radio it swaps out
    // are empty, so no registration is removed twice.
    stop_watching();
    // The queue stopped here is the fresh one that stop_watching swapped in.
    bus_queue_.stop();
}

// bus_queue_ is read under objects_mutex_ because stop_watching may be swapping it at the same
// moment.
executor WinRTBluetoothBus::bus_executor() {
    executor queue;
    {
        std::lock_guard lock(objects_mutex_);
        queue = bus_queue_;
    }
    return weak_executor(std::move(queue), weak_from_this());
}

// Touches only the given Watcher. An empty one (no LE watcher, or one already removed) is skipped;
// otherwise its four tokens are removed and it is reset, so a repeated call returns at once.
void WinRTBluetoothBus::remove_watcher(Watcher& w) {
    if (!w.watcher) {
        return;
    }
    w.watcher->remove_Added(w.added);
    w.watcher->remove_EnumerationCompleted(w.enumeration_completed);
    w.watcher->remove_Updated(w.updated);
    w.watcher->remove_Removed(w.removed);
    w = Watcher{};
}

void WinRTBluetoothBus::stop_watching() {
    // The old queue is drained first: a radio continuation still running
    // there would otherwise register on the radio after it was let go.
    {
        // A fresh queue with the same settings takes bus_queue_'s place, so bus_executor still
        // finds a queue while the old one is stopped outside the lock.
        portix::job_queue old(kQueueName, 0, 1, 0);
        {
            std::lock_guard lock(objects_mutex_);
            old.swap(bus_queue_);
        }
        old.stop();
    }
    // The watchers are swapped into locals under the lock and unregistered after it is let go;
    // from then on the members read as empty to watchers() and to a repeated stop_watching.
    Watcher le;
    Watcher classic;
    {
        std::lock_guard lock(objects_mutex_);
        std::swap(le, le_watcher_);
        std::swap(classic, classic_watcher_);
    }
    remove_watcher(le);
    remove_watcher(classic);
    // Called while advertisement_scanner_ still holds the scanner; only afterwards is it swapped
    // out below.
    stop_advertisement_scan();
    rt::ComPtr<rt::IBluetoothLEAdvertisementWatcher> scanner;
    RadioPtr radio;
    EventRegistrationToken received{};
    EventRegistrationToken radio_state{};
    {
        std::lock_guard lock(objects_mutex_);
        std::swap(scanner, advertisement_scanner_);
        std::swap(received, received_token_);
        std::swap(radio, radio_);
        std::swap(radio_state, radio_state_token_);
    }
    // A token is removed only from an object that was there, so a zeroed token with no object is
    // never passed on.
    if (scanner) {
        scanner->remove_Received(received);
    }
    if (radio) {
        radio->remove_StateChanged(radio_state);
    }
    // The devices leave the map under the lock but are released when this function returns, after
    // device_map_mutex_ is let go.
    DeviceMap forgotten;
    {
        std::lock_guard lock(device_map_mutex_);
        forgotten.swap(device_map_);
    }
    // The watchers' registrations and any radio look-up under way are gone:
    // nothing else would end the wait of a listing.
    set_both_enumerated();
}

// Looks the bus up on every post instead of keeping one queue. A post after the bus is gone throws
// executor_error capture_expired; a live bus hands the job to bus_executor.
class WinRTBluetoothBus::CurrentQueue final : public IExecutor {
public:
    explicit CurrentQueue(std::weak_ptr<WinRTBluetoothBus> bus) : bus_(std::move(bus)) {}
    void post(job j) override {
        const auto bus = bus_.lock();
        if (!bus) {
            throw executor_error(executor_errc::capture_expired);
        }
        bus->bus_executor().post(std::move(j));
    }

private:
    const std::weak_ptr<WinRTBluetoothBus> bus_;
};

// The subscriber argument is unused: the bus itself subscribes to the manager's configuration
// events, delivered through a CurrentQueue. With no manager, nothing is subscribed.
void WinRTBluetoothBus::on_subscribe(IIHardwareBus::PlugUnplug* /*subscriber*/) {
    auto manager = manager_.lock();
    if (!manager) {
        return;
    }
    // The manager is converted to its ConfigChanged producer side, which is what subscribe takes.
    std::shared_ptr<Producer<IIDeviceManager::ConfigChanged>> producer = manager;
    Subscriber<IIDeviceManager::ConfigChanged>::subscribe(
        producer, executor(std::make_shared<CurrentQueue>(weak_from_this())));
}

// Only BleScan matters. The radio is looked up on the bus queue, and with the radio missing or off
// the option is not acted on here; otherwise true starts the scan and false stops it.
void WinRTBluetoothBus::onConfigChanged(ConfigItem item, bool value) {
    if (item != ConfigItem::BleScan) {
        return;
    }
    bluetooth_radio_async(bus_executor())
        .via(bus_executor())
        .with_weakref(weak_from_this())
        .then(
            [this, value](future<RadioPtr> found) {
                // keep_radio runs before the state check, so the first radio found is kept and
                // followed even when it is off.
                keep_radio(found);
                if (!radio_is_on(radio())) {
                    return;
                }
                if (value) {
                    start_advertisement_scan();
                } else {
                    stop_advertisement_scan();
                }
            },
            "WinRTBluetoothBus scan option")
        .ignore();
}

} // namespace portix
