/*
 * Implements device enumeration: records and updates whose properties sit in a FakePropertyMap, a
 * watcher whose five event sources are raised by the test's script calls, and a factory that makes
 * the watchers. The watcher tracks its status and counts starts and stops. The factory reads the
 * requested property list through its iterator and keeps every watcher it makes together with its
 * selector. A property list that runs past kPropertyLimit is reported as a gtest failure. Most
 * getters record themselves through note_call, and records also count reads in reads_.
 */
#include "tests/winrtsim/FakeDeviceWatcher.hpp"

#include "Windows/winrt/WinRTString.hpp"
#include "tests/winrtsim/FakePropertyValue.hpp"

#include <gtest/gtest.h>

namespace ffbtest::winrt {

namespace rt = platform::winrt;

namespace {

// Far more properties than the bus asks for: a list still going there never
// ends.
constexpr std::size_t kPropertyLimit = 1000;

// Each call hands out a fresh HSTRING with the stored text; a null out pointer gives E_POINTER.
HRESULT hand_out_text(const std::wstring& text, HSTRING* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = portix::WinRTString(text).release();
    return S_OK;
}

HRESULT hand_out_map(const ComPtr<FakePropertyMap>& map, rt::IPropertyMapView** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // Copying into an interface pointer adds a reference that Detach hands to the caller, so the
    // object keeps its own reference. Every caller gets the same map, not a copy of it.
    ComPtr<rt::IPropertyMapView> copy = map;
    *out = copy.Detach();
    return S_OK;
}

} // namespace

// Each non-null pointer adds one entry, so passing all nulls gives an empty map. Connected and
// paired are read through their pointers, so a false value still gives an entry. For example, an
// address, a null connected and paired pointing at false give two entries: the address and
// IsPaired false.
std::map<std::wstring, ComPtr<IInspectable>>
device_properties(const wchar_t* address, const bool* connected, const bool* paired) {
    std::map<std::wstring, ComPtr<IInspectable>> properties;
    if (address != nullptr) {
        properties[L"System.Devices.Aep.DeviceAddress"] = FakePropertyValue::string(address);
    }
    if (connected != nullptr) {
        properties[L"System.Devices.Aep.IsConnected"] =
            FakePropertyValue::boolean_value(*connected);
    }
    if (paired != nullptr) {
        properties[L"System.Devices.Aep.IsPaired"] = FakePropertyValue::boolean_value(*paired);
    }
    return properties;
}

// ---- device records ----

FakeDeviceInformation::FakeDeviceInformation(
    std::wstring id, std::wstring name, std::map<std::wstring, ComPtr<IInspectable>> properties)
    : id_(std::move(id)), name_(std::move(name)),
      properties_(make_fake<FakePropertyMap>(std::move(properties))) {}

HRESULT FakeDeviceInformation::get_Id(HSTRING* id) {
    note_call("get_Id");
    // reads_ counts only Id, Name and Properties reads; IsEnabled and IsDefault answer fixed
    // values and are neither noted nor counted.
    ++reads_;
    return hand_out_text(id_, id);
}
HRESULT FakeDeviceInformation::get_Name(HSTRING* name) {
    note_call("get_Name");
    ++reads_;
    return hand_out_text(name_, name);
}
HRESULT FakeDeviceInformation::get_IsEnabled(boolean* enabled) {
    if (enabled == nullptr) {
        return E_POINTER;
    }
    *enabled = true;
    return S_OK;
}
HRESULT FakeDeviceInformation::get_IsDefault(boolean* is_default) {
    if (is_default == nullptr) {
        return E_POINTER;
    }
    *is_default = false;
    return S_OK;
}
HRESULT
FakeDeviceInformation::get_EnclosureLocation(rt::IEnclosureLocation**) {
    return E_NOTIMPL;
}
HRESULT
FakeDeviceInformation::get_Properties(rt::IPropertyMapView** properties) {
    note_call("get_Properties");
    ++reads_;
    return hand_out_map(properties_, properties);
}
HRESULT FakeDeviceInformation::Update(rt::IDeviceInformationUpdate*) {
    return E_NOTIMPL;
}
HRESULT FakeDeviceInformation::GetThumbnailAsync(IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeDeviceInformation::GetGlyphThumbnailAsync(IInspectable**) {
    return E_NOTIMPL;
}

FakeDeviceInformationUpdate::FakeDeviceInformationUpdate(
    std::wstring id, std::map<std::wstring, ComPtr<IInspectable>> properties)
    : id_(std::move(id)), properties_(make_fake<FakePropertyMap>(std::move(properties))) {}

HRESULT FakeDeviceInformationUpdate::get_Id(HSTRING* id) {
    // Updates note their calls but keep no read count.
    note_call("get_Id");
    return hand_out_text(id_, id);
}
HRESULT
FakeDeviceInformationUpdate::get_Properties(rt::IPropertyMapView** properties) {
    note_call("get_Properties");
    return hand_out_map(properties_, properties);
}

// ---- the watcher ----

void FakeDeviceWatcher::add(rt::IDeviceInformation* info) {
    // The watcher passes itself as the sender, cast to IDeviceWatcher, so handlers receive the
    // interface pointer.
    added_.raise(static_cast<rt::IDeviceWatcher*>(this), info);
}
void FakeDeviceWatcher::update(rt::IDeviceInformationUpdate* update) {
    updated_.raise(static_cast<rt::IDeviceWatcher*>(this), update);
}
void FakeDeviceWatcher::remove(rt::IDeviceInformationUpdate* update) {
    removed_.raise(static_cast<rt::IDeviceWatcher*>(this), update);
}
void FakeDeviceWatcher::complete_enumeration() {
    // The status changes before the event is raised, so a handler that calls get_Status during the
    // event sees EnumerationCompleted.
    status_ = rt::DeviceWatcherStatus::EnumerationCompleted;
    enumeration_completed_.raise(static_cast<rt::IDeviceWatcher*>(this),
                                 static_cast<IInspectable*>(nullptr));
}

// Sums all five sources: Added, Updated, Removed, EnumerationCompleted and Stopped.
std::size_t FakeDeviceWatcher::registrations() const {
    return added_.count() + updated_.count() + removed_.count() + enumeration_completed_.count() +
           stopped_.count();
}

ComPtr<FakeDeviceWatcher::AddedHandler> FakeDeviceWatcher::added_handler() const {
    const auto handlers = added_.handlers();
    // When more than one handler is registered, only the one at the front of the source's list is
    // returned.
    return handlers.empty() ? nullptr : handlers.front();
}

HRESULT FakeDeviceWatcher::add_Added(AddedHandler* handler, EventRegistrationToken* token) {
    note_call("add_Added");
    return added_.add(handler, token);
}
HRESULT FakeDeviceWatcher::remove_Added(EventRegistrationToken token) {
    note_call("remove_Added");
    return added_.remove(token);
}
HRESULT FakeDeviceWatcher::add_Updated(UpdateHandler* handler, EventRegistrationToken* token) {
    note_call("add_Updated");
    return updated_.add(handler, token);
}
HRESULT FakeDeviceWatcher::remove_Updated(EventRegistrationToken token) {
    note_call("remove_Updated");
    return updated_.remove(token);
}
HRESULT FakeDeviceWatcher::add_Removed(UpdateHandler* handler, EventRegistrationToken* token) {
    note_call("add_Removed");
    return removed_.add(handler, token);
}
HRESULT FakeDeviceWatcher::remove_Removed(EventRegistrationToken token) {
    note_call("remove_Removed");
    return removed_.remove(token);
}
HRESULT
FakeDeviceWatcher::add_EnumerationCompleted(PlainHandler* handler, EventRegistrationToken* token) {
    note_call("add_EnumerationCompleted");
    return enumeration_completed_.add(handler, token);
}
HRESULT
FakeDeviceWatcher::remove_EnumerationCompleted(EventRegistrationToken token) {
    note_call("remove_EnumerationCompleted");
    return enumeration_completed_.remove(token);
}
HRESULT FakeDeviceWatcher::add_Stopped(PlainHandler* handler, EventRegistrationToken* token) {
    // Unlike the other events, Stopped registrations are not noted, so they never appear among the
    // recorded calls.
    return stopped_.add(handler, token);
}
HRESULT FakeDeviceWatcher::remove_Stopped(EventRegistrationToken token) {
    return stopped_.remove(token);
}
HRESULT FakeDeviceWatcher::get_Status(rt::DeviceWatcherStatus* status) {
    note_call("get_Status");
    if (status == nullptr) {
        return E_POINTER;
    }
    // A failure set through fail_status takes precedence over the status, but the pointer check
    // comes first. For example, after fail_status(E_FAIL) the call returns E_FAIL and leaves
    // *status untouched, while a null pointer still gives E_POINTER.
    if (status_failure_ < 0) {
        return status_failure_;
    }
    *status = status_;
    return S_OK;
}
HRESULT FakeDeviceWatcher::Start() {
    note_call("Start");
    // Start always succeeds, even on a watcher that is already started, and every call is counted.
    ++starts_;
    status_ = rt::DeviceWatcherStatus::Started;
    return S_OK;
}
HRESULT FakeDeviceWatcher::Stop() {
    note_call("Stop");
    // note_call has already recorded the attempt, so a refused Stop still shows among the calls.
    if (stop_failure_ < 0) {
        return stop_failure_;
    }
    ++stops_;
    status_ = rt::DeviceWatcherStatus::Stopped;
    return S_OK;
}

void FakeDeviceWatcher::on_final_release() {
    // Drops every registered handler once the last reference to the watcher is released.
    added_.clear();
    updated_.clear();
    removed_.clear();
    enumeration_completed_.clear();
    stopped_.clear();
}

// ---- the factory ----

std::vector<ComPtr<FakeDeviceWatcher>> FakeDeviceInformationStatics::watchers() const {
    std::lock_guard lock(watchers_guard_);
    return watchers_;
}

std::vector<std::wstring> FakeDeviceInformationStatics::selectors() const {
    std::lock_guard lock(watchers_guard_);
    return selectors_;
}

std::vector<std::wstring> FakeDeviceInformationStatics::requested_properties() const {
    std::lock_guard lock(watchers_guard_);
    return requested_;
}

HRESULT
FakeDeviceInformationStatics::CreateWatcherAqsFilterAndAdditionalProperties(
    HSTRING filter, rt::IIterable<HSTRING>* properties, rt::IDeviceWatcher** watcher) {
    // The call is noted before the out pointer is checked, so calls that fail are recorded too.
    note_call("CreateWatcherAqsFilterAndAdditionalProperties");
    if (watcher == nullptr) {
        return E_POINTER;
    }
    // Read the list as the runtime does: through an iterator, deleting every
    // string handed out.
    std::vector<std::wstring> names;
    if (properties != nullptr) {
        ComPtr<rt::IIterator<HSTRING>> at;
        boolean has = false;
        // A null list means no properties. A non-null list that cannot give an iterator or its
        // first state is refused with E_INVALIDARG, and no watcher is made.
        if (FAILED(properties->First(at.GetAddressOf())) || FAILED(at->get_HasCurrent(&has))) {
            return E_INVALIDARG;
        }
        while (has) {
            // The limit is checked before each read, so a list of exactly 1000 entries is
            // accepted, while a 1001st entry fails both the test and the call.
            if (names.size() == kPropertyLimit) {
                ADD_FAILURE() << "the list of properties did not end within " << kPropertyLimit
                              << " entries";
                return E_INVALIDARG;
            }
            portix::WinRTString name;
            if (FAILED(at->get_Current(name.put())) || FAILED(at->MoveNext(&has))) {
                return E_INVALIDARG;
            }
            // A name is stored only after MoveNext succeeds, so a failure partway through drops
            // the entry read in that turn, and the call returns before any state is recorded.
            names.push_back(name.text());
        }
    }
    auto made = make_fake<FakeDeviceWatcher>();
    {
        // One lock covers all three updates, so watchers_ and selectors_ stay the same length and
        // in the same order. requested_ keeps only the latest call's list and replaces the earlier
        // one.
        std::lock_guard lock(watchers_guard_);
        watchers_.push_back(made);
        selectors_.push_back(portix::winrt_string_text(filter));
        requested_ = std::move(names);
    }
    *watcher = made.Detach();
    return S_OK;
}

HRESULT
FakeDeviceInformationStatics::CreateFromIdAsync(HSTRING,
                                                rt::IAsyncOperation<rt::DeviceInformation>**) {
    return E_NOTIMPL;
}
HRESULT FakeDeviceInformationStatics::CreateFromIdAsyncAdditionalProperties(
    HSTRING, rt::IIterable<HSTRING>*, rt::IAsyncOperation<rt::DeviceInformation>**) {
    return E_NOTIMPL;
}
HRESULT FakeDeviceInformationStatics::FindAllAsync(IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeDeviceInformationStatics::FindAllAsyncDeviceClass(rt::DeviceClass, IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeDeviceInformationStatics::FindAllAsyncAqsFilter(HSTRING, IInspectable**) {
    return E_NOTIMPL;
}
HRESULT
FakeDeviceInformationStatics::FindAllAsyncAqsFilterAndAdditionalProperties(HSTRING,
                                                                           rt::IIterable<HSTRING>*,
                                                                           IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeDeviceInformationStatics::CreateWatcher(rt::IDeviceWatcher**) {
    return E_NOTIMPL;
}
HRESULT
FakeDeviceInformationStatics::CreateWatcherDeviceClass(rt::DeviceClass, rt::IDeviceWatcher**) {
    return E_NOTIMPL;
}
HRESULT
FakeDeviceInformationStatics::CreateWatcherAqsFilter(HSTRING, rt::IDeviceWatcher**) {
    return E_NOTIMPL;
}

void FakeDeviceInformationStatics::on_final_release() {
    // The local vector is declared before the lock, so it is destroyed after the lock is released,
    // and any watcher's final release runs without watchers_guard_ held.
    std::vector<ComPtr<FakeDeviceWatcher>> watchers;
    std::lock_guard lock(watchers_guard_);
    watchers.swap(watchers_);
}

} // namespace ffbtest::winrt
