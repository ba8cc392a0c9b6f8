#pragma once
// Device enumeration: a device watcher whose events the test raises, the
// device records and updates it reports, and the factory that makes one
// watcher per selector.
#include "platform/WinRTBluetooth.hpp"
#include "tests/winrtsim/FakeEventSource.hpp"
#include "tests/winrtsim/FakeObject.hpp"
#include "tests/winrtsim/FakePropertyMap.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::winrt {

class FakeDeviceInformation final : public FakeObject<platform::winrt::IDeviceInformation> {
public:
    FakeDeviceInformation(std::wstring id, std::wstring name,
                          std::map<std::wstring, ComPtr<IInspectable>> properties);

    HRESULT STDMETHODCALLTYPE get_Id(HSTRING* id) override;
    HRESULT STDMETHODCALLTYPE get_Name(HSTRING* name) override;
    HRESULT STDMETHODCALLTYPE get_IsEnabled(boolean* enabled) override;
    HRESULT STDMETHODCALLTYPE get_IsDefault(boolean* is_default) override;
    HRESULT STDMETHODCALLTYPE get_EnclosureLocation(platform::winrt::IEnclosureLocation**) override;
    HRESULT STDMETHODCALLTYPE
    get_Properties(platform::winrt::IPropertyMapView** properties) override;
    HRESULT STDMETHODCALLTYPE Update(platform::winrt::IDeviceInformationUpdate*) override;
    HRESULT STDMETHODCALLTYPE GetThumbnailAsync(IInspectable**) override;
    HRESULT STDMETHODCALLTYPE GetGlyphThumbnailAsync(IInspectable**) override;

    // Calls the code under test made on the record.
    int reads() const { return reads_; }

protected:
    void on_final_release() override { properties_.Reset(); }

private:
    const std::wstring id_;
    const std::wstring name_;
    ComPtr<FakePropertyMap> properties_;
    std::atomic<int> reads_{0};
};

class FakeDeviceInformationUpdate final
    : public FakeObject<platform::winrt::IDeviceInformationUpdate> {
public:
    FakeDeviceInformationUpdate(std::wstring id,
                                std::map<std::wstring, ComPtr<IInspectable>> properties);

    HRESULT STDMETHODCALLTYPE get_Id(HSTRING* id) override;
    HRESULT STDMETHODCALLTYPE
    get_Properties(platform::winrt::IPropertyMapView** properties) override;

protected:
    void on_final_release() override { properties_.Reset(); }

private:
    const std::wstring id_;
    ComPtr<FakePropertyMap> properties_;
};

// The properties of a device record: the address, connected and paired, each
// left out when its pointer is null.
std::map<std::wstring, ComPtr<IInspectable>>
device_properties(const wchar_t* address, const bool* connected, const bool* paired);

class FakeDeviceWatcher final : public FakeObject<platform::winrt::IDeviceWatcher> {
public:
    template <class Args>
    using Handler = platform::winrt::ITypedEventHandler<platform::winrt::DeviceWatcher, Args>;
    using AddedHandler = Handler<platform::winrt::DeviceInformation>;
    using UpdateHandler = Handler<platform::winrt::DeviceInformationUpdate>;
    using PlainHandler = Handler<IInspectable*>;

    // ---- script: each raises the event on the calling thread ----
    void add(platform::winrt::IDeviceInformation* info);
    void update(platform::winrt::IDeviceInformationUpdate* update);
    void remove(platform::winrt::IDeviceInformationUpdate* update);
    void complete_enumeration();

    int starts() const { return starts_; }
    int stops() const { return stops_; }
    platform::winrt::DeviceWatcherStatus status() const { return status_; }
    void set_status(platform::winrt::DeviceWatcherStatus status) { status_ = status; }
    // Makes get_Status fail with `result` (S_OK: answers again).
    void fail_status(HRESULT result) { status_failure_ = result; }
    // Makes Stop fail with `result`, as the runtime refuses to stop a watcher
    // that is no longer started (kIllegalMethodCall); the status stays as it
    // was and no stop is counted. S_OK: stops again.
    void fail_stop(HRESULT result) { stop_failure_ = result; }
    // Registrations held now, over the four events.
    std::size_t registrations() const;
    // A reference to the Added handler registered now (null when none): what
    // the runtime holds while it is about to deliver an event.
    ComPtr<AddedHandler> added_handler() const;

    HRESULT STDMETHODCALLTYPE add_Added(AddedHandler* handler,
                                        EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Added(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_Updated(UpdateHandler* handler,
                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Updated(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_Removed(UpdateHandler* handler,
                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Removed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_EnumerationCompleted(PlainHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_EnumerationCompleted(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_Stopped(PlainHandler* handler,
                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Stopped(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_Status(platform::winrt::DeviceWatcherStatus* status) override;
    HRESULT STDMETHODCALLTYPE Start() override;
    HRESULT STDMETHODCALLTYPE Stop() override;

protected:
    void on_final_release() override;

private:
    FakeEventSource<AddedHandler> added_;
    FakeEventSource<UpdateHandler> updated_;
    FakeEventSource<UpdateHandler> removed_;
    FakeEventSource<PlainHandler> enumeration_completed_;
    FakeEventSource<PlainHandler> stopped_;
    std::atomic<platform::winrt::DeviceWatcherStatus> status_{
        platform::winrt::DeviceWatcherStatus::Created};
    std::atomic<int> starts_{0};
    std::atomic<int> stops_{0};
    std::atomic<HRESULT> status_failure_{S_OK};
    std::atomic<HRESULT> stop_failure_{S_OK};
};

// Makes one watcher per call and keeps the selectors and the texts of the
// properties each was asked to report.
class FakeDeviceInformationStatics final
    : public FakeObject<platform::winrt::IDeviceInformationStatics> {
public:
    // The watchers made so far, in the order they were made.
    std::vector<ComPtr<FakeDeviceWatcher>> watchers() const;
    std::vector<std::wstring> selectors() const;
    // The properties the last watcher was asked to report.
    std::vector<std::wstring> requested_properties() const;

    HRESULT STDMETHODCALLTYPE CreateFromIdAsync(
        HSTRING, platform::winrt::IAsyncOperation<platform::winrt::DeviceInformation>**) override;
    HRESULT STDMETHODCALLTYPE CreateFromIdAsyncAdditionalProperties(
        HSTRING, platform::winrt::IIterable<HSTRING>*,
        platform::winrt::IAsyncOperation<platform::winrt::DeviceInformation>**) override;
    HRESULT STDMETHODCALLTYPE FindAllAsync(IInspectable**) override;
    HRESULT STDMETHODCALLTYPE FindAllAsyncDeviceClass(platform::winrt::DeviceClass,
                                                      IInspectable**) override;
    HRESULT STDMETHODCALLTYPE FindAllAsyncAqsFilter(HSTRING, IInspectable**) override;
    HRESULT STDMETHODCALLTYPE FindAllAsyncAqsFilterAndAdditionalProperties(
        HSTRING, platform::winrt::IIterable<HSTRING>*, IInspectable**) override;
    HRESULT STDMETHODCALLTYPE CreateWatcher(platform::winrt::IDeviceWatcher**) override;
    HRESULT STDMETHODCALLTYPE CreateWatcherDeviceClass(platform::winrt::DeviceClass,
                                                       platform::winrt::IDeviceWatcher**) override;
    HRESULT STDMETHODCALLTYPE CreateWatcherAqsFilter(HSTRING,
                                                     platform::winrt::IDeviceWatcher**) override;
    HRESULT STDMETHODCALLTYPE CreateWatcherAqsFilterAndAdditionalProperties(
        HSTRING filter, platform::winrt::IIterable<HSTRING>* properties,
        platform::winrt::IDeviceWatcher** watcher) override;

protected:
    void on_final_release() override;

private:
    mutable std::mutex watchers_guard_; // guards the three members below
    std::vector<ComPtr<FakeDeviceWatcher>> watchers_;
    std::vector<std::wstring> selectors_;
    std::vector<std::wstring> requested_;
};

} // namespace ffbtest::winrt
