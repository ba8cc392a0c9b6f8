// A simulated Bluetooth LE GATT stack behind the fake system: LE devices with
// services, characteristics and their descriptors, opened through device
// handles (real event handles, so whoever closes one closes something).
// Writes to a characteristic go to the device's SimulatedVxpDevice, whose
// replies come back as value-changed events on the stack's own thread, the
// way the Windows stack calls its callbacks. Faults: counts beyond the
// caller's buffer, lying value sizes (on a guarded page), failing
// descriptor writes and event registrations, and events that arrive after
// their registration is gone.
#pragma once

#include "platform/BluetoothGatt.hpp"
#include "tests/sim/SimTypes.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest {
class SimulatedVxpDevice;
} // namespace ffbtest

namespace ffbtest::windows {

class FakeGattApi {
public:
    struct Characteristic {
        GUID uuid{};
        // A 16-bit SIG UUID instead of `uuid`.
        bool short_uuid = false;
        USHORT short_value = 0;
        // Has a client characteristic configuration descriptor (always after
        // a user-description descriptor).
        bool configurable = true;
        // Further user-description descriptors after those.
        int extra_descriptors = 0;
    };
    struct Service {
        GUID uuid{};
        std::vector<Characteristic> characteristics;
    };
    struct Script {
        std::vector<Service> services;
        // Answers the writes; none: writes are only recorded.
        std::shared_ptr<SimulatedVxpDevice> peer;
    };
    // A write as the stack received it.
    struct Write {
        GUID characteristic{};
        Bytes data;
        ULONG flags = 0;
    };

    // A battery service first (short UUIDs, never the device's), then the
    // VXP service with its characteristic: the VXP one, or with `full_frame`
    // the one that carries whole frames.
    static Script vxp_device(std::shared_ptr<SimulatedVxpDevice> peer, bool full_frame = false);

    FakeGattApi();
    FakeGattApi(const FakeGattApi&) = delete;
    FakeGattApi& operator=(const FakeGattApi&) = delete;
    // On the stack's thread (an event's handler let go of the last holder)
    // it leaves that thread to end as the handler returns.
    ~FakeGattApi();

    // ---- script ----
    void add_device(const std::wstring& path, Script script);
    bool has_device(const std::wstring& path) const;
    // A new handle on the device (a real event handle); null for an unknown path.
    HANDLE open(const std::wstring& path);
    // Forgets an open handle; false when it was none of the stack's.
    bool close(HANDLE handle);
    int open_handles(const std::wstring& path) const;
    // The device path of an open handle; empty for one that is not the stack's.
    std::wstring path_of(HANDLE handle) const;

    // ---- faults ----
    // Listings of the device claim every entry it has, with success, even
    // beyond the room the caller gave (they still fill only that room).
    void claim_all_entries(const std::wstring& path, bool claim);
    // Descriptor writes fail with `result` (S_OK: they work again).
    void fail_descriptor_writes(HRESULT result);
    // Event registrations fail with `result` (S_OK: they work again).
    void fail_event_registrations(HRESULT result);

    // ---- events ----
    // A value change of the written (last VXP) characteristic with `data`,
    // to every live registration of the device, on the stack's thread.
    void notify(const std::wstring& path, const Bytes& data);
    // The same, with a value record that claims `claimed_size` data bytes
    // while it holds only `data` and ends where a page without access begins.
    void notify_lying(const std::wstring& path, const Bytes& data, ULONG claimed_size);
    // The same value to every registration ever made for the device,
    // unregistered ones included, with the context each was made with.
    void notify_late(const std::wstring& path, const Bytes& data);
    // Waits until the stack's thread has delivered everything queued.
    bool wait_idle();

    // ---- record ----
    std::vector<Write> writes(const std::wstring& path) const;
    // Values written to configuration descriptors: true = notifications on.
    std::vector<bool> configuration_writes(const std::wstring& path) const;
    int live_registrations(const std::wstring& path) const;
    // Calls naming a service, characteristic or descriptor the stack never
    // listed, or a handle that is no open device handle.
    int unknown_queries() const;

    // ---- the GATT functions ----
    HRESULT GetServices(HANDLE device, USHORT capacity, platform::BTH_LE_GATT_SERVICE* services,
                        USHORT* actual);
    HRESULT GetCharacteristics(HANDLE device, const platform::BTH_LE_GATT_SERVICE* service,
                               USHORT capacity, platform::BTH_LE_GATT_CHARACTERISTIC* found,
                               USHORT* actual);
    HRESULT GetDescriptors(HANDLE device,
                           const platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
                           USHORT capacity, platform::BTH_LE_GATT_DESCRIPTOR* found,
                           USHORT* actual);
    HRESULT GetDescriptorValue(HANDLE device, const platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                               ULONG value_size, platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                               USHORT* size_required);
    HRESULT SetDescriptorValue(HANDLE device, const platform::BTH_LE_GATT_DESCRIPTOR* descriptor,
                               const platform::BTH_LE_GATT_DESCRIPTOR_VALUE* value);
    HRESULT SetCharacteristicValue(HANDLE device,
                                   const platform::BTH_LE_GATT_CHARACTERISTIC* characteristic,
                                   const platform::BTH_LE_GATT_CHARACTERISTIC_VALUE* value,
                                   ULONG flags);
    HRESULT RegisterEvent(HANDLE device, platform::BTH_LE_GATT_EVENT_TYPE type, PVOID parameter,
                          platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback, PVOID context,
                          platform::BLUETOOTH_GATT_EVENT_HANDLE* event_handle);
    HRESULT UnregisterEvent(platform::BLUETOOTH_GATT_EVENT_HANDLE event_handle);

private:
    struct Attribute {
        std::size_t service = 0;
        std::size_t characteristic = 0;
    };
    struct Device {
        std::wstring path;
        Script script;
        // Attribute handles: service s (up to 30) is 0x800 * (s + 1); its
        // characteristic c (up to 30) is that + 0x40 * (c + 1); the value
        // handle + 1; its descriptors from + 2 on.
        bool claim_all = false;
        std::vector<Write> writes;
        std::vector<bool> configuration_writes;
    };
    struct Registration {
        std::size_t device = 0;
        USHORT value_handle = 0;
        platform::PFNBLUETOOTH_GATT_EVENT_CALLBACK callback = nullptr;
        PVOID context = nullptr;
        bool live = true;
    };
    // A value record the callbacks read, owned by the queued delivery.
    struct ValueRecord;

    Device* device_of(HANDLE handle);       // under state_mutex_
    Device* find(const std::wstring& path); // under state_mutex_
    const Device* find(const std::wstring& path) const;
    static USHORT service_handle(std::size_t s);
    static USHORT characteristic_handle(std::size_t s, std::size_t c);
    // The descriptors of a characteristic as the stack lists them.
    static std::vector<platform::BTH_LE_GATT_DESCRIPTOR>
    descriptors_of(const Device& device, std::size_t s, std::size_t c);
    // Finds the characteristic of an attribute handle; false when none.
    static bool characteristic_of(const Device& device, USHORT handle, std::size_t& s,
                                  std::size_t& c);
    // The answer to a listing of `size` entries into room for `capacity`.
    static HRESULT listed(const Device& device, std::size_t size, USHORT capacity, USHORT* actual);
    // The characteristic the device writes to: its last VXP one.
    static bool last_vxp(const Device& device, std::size_t& s, std::size_t& c);
    void deliver(const std::wstring& path, std::shared_ptr<ValueRecord> record, bool late);
    void deliver_locked(std::size_t device, USHORT value_handle,
                        std::shared_ptr<ValueRecord> record, bool late);
    void post(std::function<void()> job); // under state_mutex_
    void stack_thread();

    mutable std::mutex state_mutex_; // guards every member below
    std::condition_variable changed_;
    std::vector<Device> devices_;
    std::map<HANDLE, std::size_t> handles_;
    std::map<std::uintptr_t, Registration> registrations_;
    std::uintptr_t next_registration_ = 0xE000;
    HRESULT descriptor_write_result_ = S_OK;
    HRESULT registration_result_ = S_OK;
    int unknown_queries_ = 0;
    std::deque<std::function<void()>> queue_;
    bool delivering_ = false;
    bool stopping_ = false;
    // The stack's thread's own flag, set when a job destroys the stack: the
    // thread then touches nothing of it any more. That thread only.
    bool* destroyed_on_stack_ = nullptr;
    std::thread thread_;
};

} // namespace ffbtest::windows
