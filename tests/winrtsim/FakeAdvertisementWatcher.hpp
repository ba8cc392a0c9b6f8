/*
 * Declares the scan fakes and how they own one another. AdvertisementContent holds references to
 * data sections, each FakeAdvertisement owns one content, and each set of received-event arguments
 * owns one advertisement built from its content. Each class frees what it holds in
 * on_final_release, so the chain of references falls away when the outer object's last reference
 * goes. The watcher also keeps atomic counters and settings that a test reads back after driving
 * it.
 */
#pragma once
// The advertisement scan: a watcher that reports the advertisements the test
// makes, and the received-event arguments, advertisement and data sections
// it hands out.
#include "platform/WinRTBluetooth.hpp"
#include "platform/WinRTStreams.hpp"
#include "tests/winrtsim/FakeEventSource.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ffbtest::winrt {

// A data section whose buffer claims `claimed_length` bytes when given,
// whatever it holds (a stack that misreports a length).
class FakeAdvertisementDataSection final
    : public FakeObject<platform::winrt::IBluetoothLEAdvertisementDataSection> {
public:
    // Leave claimed_length empty to get a buffer exactly as long as data.
    FakeAdvertisementDataSection(std::uint8_t type, std::vector<std::uint8_t> data,
                                 std::optional<UINT32> claimed_length = std::nullopt);

    HRESULT STDMETHODCALLTYPE get_DataType(BYTE* type) override;
    HRESULT STDMETHODCALLTYPE put_DataType(BYTE) override;
    HRESULT STDMETHODCALLTYPE get_Data(platform::winrt::IBuffer** data) override;
    HRESULT STDMETHODCALLTYPE put_Data(platform::winrt::IBuffer*) override;

    // Public and const, so the advertisement can filter sections by type without a COM call;
    // get_DataType reports this same value.
    const std::uint8_t type;

protected:
    // Resetting data_ drops only the section's own reference; callers that took the buffer through
    // get_Data keep theirs.
    void on_final_release() override { data_.Reset(); }

private:
    ComPtr<platform::winrt::IBuffer> data_;
};

// Sections are held by ComPtr, so copying a content shares the same section objects, and one
// section can appear in several advertisements.
struct AdvertisementContent {
    std::wstring local_name;
    std::vector<GUID> service_uuids;
    // Only these are served: GetSectionsByType filters them, while get_DataSections returns
    // E_NOTIMPL.
    std::vector<ComPtr<FakeAdvertisementDataSection>> sections;
};

class FakeAdvertisement final : public FakeObject<platform::winrt::IBluetoothLEAdvertisement> {
public:
    explicit FakeAdvertisement(AdvertisementContent content) : content_(std::move(content)) {}

    HRESULT STDMETHODCALLTYPE get_Flags(IInspectable**) override;
    HRESULT STDMETHODCALLTYPE put_Flags(IInspectable*) override;
    HRESULT STDMETHODCALLTYPE get_LocalName(HSTRING* name) override;
    HRESULT STDMETHODCALLTYPE put_LocalName(HSTRING) override;
    HRESULT STDMETHODCALLTYPE get_ServiceUuids(platform::winrt::IVector<GUID>** uuids) override;
    HRESULT STDMETHODCALLTYPE get_ManufacturerData(
        platform::winrt::IVector<platform::winrt::BluetoothLEManufacturerData>**) override;
    HRESULT STDMETHODCALLTYPE get_DataSections(
        platform::winrt::IVector<platform::winrt::BluetoothLEAdvertisementDataSection>**) override;
    HRESULT STDMETHODCALLTYPE GetManufacturerDataByCompanyId(
        UINT16,
        platform::winrt::IVectorView<platform::winrt::BluetoothLEManufacturerData>**) override;
    HRESULT STDMETHODCALLTYPE GetSectionsByType(
        BYTE type,
        platform::winrt::IVectorView<platform::winrt::BluetoothLEAdvertisementDataSection>**
            sections) override;

protected:
    // Clearing sections releases this advertisement's references to them; local_name and
    // service_uuids remain until destruction.
    void on_final_release() override { content_.sections.clear(); }

private:
    AdvertisementContent content_;
};

class FakeAdvertisementReceivedEventArgs final
    : public FakeObject<platform::winrt::IBluetoothLEAdvertisementReceivedEventArgs> {
public:
    FakeAdvertisementReceivedEventArgs(std::uint64_t address,
                                       platform::winrt::BluetoothLEAdvertisementType type,
                                       AdvertisementContent content);

    HRESULT STDMETHODCALLTYPE get_RawSignalStrengthInDBm(INT16* strength) override;
    HRESULT STDMETHODCALLTYPE get_BluetoothAddress(UINT64* address) override;
    HRESULT STDMETHODCALLTYPE
    get_AdvertisementType(platform::winrt::BluetoothLEAdvertisementType* type) override;
    HRESULT STDMETHODCALLTYPE get_Timestamp(platform::winrt::DateTime* timestamp) override;
    HRESULT STDMETHODCALLTYPE
    get_Advertisement(platform::winrt::IBluetoothLEAdvertisement** advertisement) override;

protected:
    // Releasing the advertisement lets it, and through it its sections, go once no caller of
    // get_Advertisement still holds it.
    void on_final_release() override { advertisement_.Reset(); }

private:
    const std::uint64_t address_;
    const platform::winrt::BluetoothLEAdvertisementType type_;
    // One advertisement per event, made in the constructor, so every get_Advertisement call
    // returns the same object.
    ComPtr<FakeAdvertisement> advertisement_;
};

class FakeAdvertisementWatcher final
    : public FakeObject<platform::winrt::IBluetoothLEAdvertisementWatcher> {
public:
    using ReceivedHandler = platform::winrt::ITypedEventHandler<
        platform::winrt::BluetoothLEAdvertisementWatcher,
        platform::winrt::BluetoothLEAdvertisementReceivedEventArgs>;
    using StoppedHandler = platform::winrt::ITypedEventHandler<
        platform::winrt::BluetoothLEAdvertisementWatcher,
        platform::winrt::BluetoothLEAdvertisementWatcherStoppedEventArgs>;

    // Reports an advertisement on the calling thread, while the scan runs.
    void advertise(std::uint64_t address, platform::winrt::BluetoothLEAdvertisementType type,
                   AdvertisementContent content);

    // True only while the status is Started, which only a successful Start sets and Stop ends.
    bool scanning() const;
    platform::winrt::BluetoothLEScanningMode mode() const { return mode_; }
    // starts counts successful Start calls only; refused ones count in refused_starts instead.
    int starts() const { return starts_; }
    int stops() const { return stops_; }
    // The sum over both events of handlers still registered; zero means every add was matched by a
    // remove.
    std::size_t registrations() const { return received_.count() + stopped_.count(); }
    // Makes Start fail with `result`, the scan not started (S_OK: starts
    // again); refused_starts counts the starts refused.
    void fail_start(HRESULT result) { start_failure_ = result; }
    int refused_starts() const { return refused_starts_; }

    HRESULT STDMETHODCALLTYPE get_MinSamplingInterval(platform::winrt::TimeSpan*) override;
    HRESULT STDMETHODCALLTYPE get_MaxSamplingInterval(platform::winrt::TimeSpan*) override;
    HRESULT STDMETHODCALLTYPE get_MinOutOfRangeTimeout(platform::winrt::TimeSpan*) override;
    HRESULT STDMETHODCALLTYPE get_MaxOutOfRangeTimeout(platform::winrt::TimeSpan*) override;
    HRESULT STDMETHODCALLTYPE
    get_Status(platform::winrt::BluetoothLEAdvertisementWatcherStatus* status) override;
    HRESULT STDMETHODCALLTYPE
    get_ScanningMode(platform::winrt::BluetoothLEScanningMode* mode) override;
    HRESULT STDMETHODCALLTYPE
    put_ScanningMode(platform::winrt::BluetoothLEScanningMode mode) override;
    HRESULT STDMETHODCALLTYPE
    get_SignalStrengthFilter(platform::winrt::IBluetoothSignalStrengthFilter**) override;
    HRESULT STDMETHODCALLTYPE
    put_SignalStrengthFilter(platform::winrt::IBluetoothSignalStrengthFilter*) override;
    HRESULT STDMETHODCALLTYPE
    get_AdvertisementFilter(platform::winrt::IBluetoothLEAdvertisementFilter**) override;
    HRESULT STDMETHODCALLTYPE
    put_AdvertisementFilter(platform::winrt::IBluetoothLEAdvertisementFilter*) override;
    HRESULT STDMETHODCALLTYPE Start() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE add_Received(ReceivedHandler* handler,
                                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Received(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_Stopped(StoppedHandler* handler,
                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Stopped(EventRegistrationToken token) override;

protected:
    void on_final_release() override;

private:
    // Received handlers get each advertise call made while scanning; Stopped handlers are only
    // stored.
    FakeEventSource<ReceivedHandler> received_;
    FakeEventSource<StoppedHandler> stopped_;
    // These are atomic so a test can read the state and counters from a thread other than the one
    // calling Start and Stop.
    std::atomic<platform::winrt::BluetoothLEAdvertisementWatcherStatus> status_{
        platform::winrt::BluetoothLEAdvertisementWatcherStatus::Created};
    std::atomic<platform::winrt::BluetoothLEScanningMode> mode_{
        platform::winrt::BluetoothLEScanningMode::Passive};
    std::atomic<int> starts_{0};
    std::atomic<int> stops_{0};
    // S_OK lets starts succeed; any negative HRESULT makes each Start return it until it is set
    // back.
    std::atomic<HRESULT> start_failure_{S_OK};
    std::atomic<int> refused_starts_{0};
};

} // namespace ffbtest::winrt
