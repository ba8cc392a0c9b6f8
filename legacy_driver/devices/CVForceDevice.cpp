/*
 * Implements the DirectInput effect calls shared by every force device kind. Effects live in a
 * fixed table of slots, and a handle is its slot plus one; each per-effect call checks the handle,
 * takes the device lock and acts on that slot's CEffect. SendForceFeedbackCommand changes the
 * device-wide bits in m_state, and ApplyState pushes them to the simulation thread: it pauses or
 * resumes the thread and, on non-rumble kinds, resends centring through the virtual SendConfig.
 * Properties built from a DeviceModel supply effect gains and centring levels. Init creates the
 * thread, and Release or destruction stops it.
 */
#include "legacy_driver/devices/CVForceDevice.hpp"

#include "legacy_driver/devices/DeviceLock.hpp"
#include "legacy_driver/devices/ForceParameterTable.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/system/CTimerPeriod.hpp"
#include "legacy_driver/system/SystemTimer.hpp"

#include <algorithm>

namespace {

// dwSize, dwState and dwLoad of DIDEVICESTATE.
constexpr DWORD StateRecordSize = 12;

} // namespace

// The same timestamp is stored as the properties' change time and as m_appliedTime, so a new
// device starts with its properties counted as applied.
CVForceDevice::CVForceDevice(const DeviceModel& model) {
    CTimerPeriod period;
    period.Begin();
    period.time = SystemTimer::Now();
    CDeviceProperties* properties = CDeviceProperties::CreateDefault();
    // If CreateDefault fails, m_properties stays empty; Disabled() then answers false, so the
    // device still serves calls, just without properties.
    if (properties != nullptr) {
        // The id packs the vendor in the high 16 bits and the product in the low 16; for Pellith
        // that is 0x2E4B << 16 | 0x1202 = 0x2E4B1202.
        properties->Reset((uint32_t{DeviceModels::VendorId} << 16) | model.productId);
        properties->SetCurveThreshold(model.curveThreshold);
        uint8_t table[6];
        std::copy(std::begin(model.centringTable), std::end(model.centringTable), table);
        properties->SetCentringTable(table);
        properties->SetOutputReportId(model.outputReportId);
        properties->SetOutputRange(model.outputRange[0], model.outputRange[1]);
        properties->Recompute();
        m_properties.reset(properties);
        m_properties->Recompute();
        m_properties->SetChangeTime(period.time);
    }
    m_appliedTime = period.time;
    period.End();
}

CVForceDevice::~CVForceDevice() {
    StopSimThread();
}

bool CVForceDevice::Disabled() const {
    // Disabled only when properties exist and report enabled as 0; a device without properties
    // counts as enabled.
    return m_properties && m_properties->GetEnabled() == 0;
}

std::optional<uint32_t> CVForceDevice::SlotOf(uint32_t handle) {
    // DirectInput only passes handles that DownloadEffect gave out; any other
    // would index past the table.
    if (handle == 0 || handle > kEffectSlots)
        return std::nullopt;
    // Handles are 1-based so that 0 can mean "no effect": handle 1 is slot 0 and handle 3 is slot
    // 2.
    return handle - 1;
}

HRESULT CVForceDevice::DownloadEffect(uint32_t type, uint32_t* handle, const DIEFFECT* effect,
                                      uint32_t flags) {
    // A disabled device, or a DIEP_NODOWNLOAD request, reports success without touching the handle
    // or the table.
    if (Disabled())
        return S_OK;
    if (flags & DIEP_NODOWNLOAD)
        return S_OK;
    if (handle == nullptr || effect == nullptr)
        return E_POINTER;
    // Downloading lifts a pause, and downloading with DIEP_START turns the actuators on; both run
    // through SendForceFeedbackCommand before this method takes the lock.
    if (m_state & DIGFFS_PAUSED)
        SendForceFeedbackCommand(DISFFC_CONTINUE);
    if ((flags & DIEP_START) && (m_state & DIGFFS_ACTUATORSOFF))
        SendForceFeedbackCommand(DISFFC_SETACTUATORSON);

    DeviceLock lock(*this);
    // A nonzero handle updates the parameters of an existing effect; an empty slot behind a valid
    // handle is accepted silently.
    if (*handle != 0) {
        const std::optional<uint32_t> slot = SlotOf(*handle);
        if (!slot)
            return E_INVALIDARG;
        return m_effects[*slot] ? m_effects[*slot]->SetParameters(flags, effect) : S_OK;
    }
    // Only a zero handle reaches here and gets a new slot; when all slots are taken, the caller
    // gets DIERR_DEVICEFULL.
    const uint32_t slot = FindFreeSlot();
    if (slot == kNoSlot)
        return DIERR_DEVICEFULL;
    *handle = slot + 1;
    // Types 0 to 10 and 256 pass; 11 to 255 and anything above 256 are refused.
    if (type > 256 || (type >= 11 && type <= 255))
        return E_INVALIDARG;
    const EffectRecipe* recipe = FindEffectRecipe(type, Conditions());
    std::unique_ptr<CEffect> made(recipe != nullptr ? recipe->make(*this) : nullptr);
    // A missing recipe (for example a condition type on a kind whose family has none) and a failed
    // allocation both end here with E_OUTOFMEMORY.
    if (!made)
        return E_OUTOFMEMORY;
    CEffect* created = made.get();
    m_effects[slot] = std::move(made);
    // recipe is non-null here, because made can only be set when a recipe was found.
    if (recipe->withOwner)
        created->SetOwner(m_simThread.get());
    // Through the member-function pointer, the effect gets the address of the property it takes
    // its gain from, such as spring gain or effective gain; it gets null when there are no
    // properties.
    created->SetGainSource(m_properties ? (m_properties.get()->*recipe->gainSource)() : nullptr);
    const HRESULT result = created->SetParameters(flags, effect);
    if (FAILED(result)) {
        // DirectInput keeps no effect whose download failed: leave none
        // behind, and no handle that a later effect could take.
        created->Stop();
        m_effects[slot].reset();
        *handle = 0;
    }
    return result;
}

template <typename Call>
HRESULT CVForceDevice::OnEffect(uint32_t handle, bool resume, Call call) {
    if (Disabled())
        return S_OK;
    const std::optional<uint32_t> slot = SlotOf(handle);
    if (!slot)
        return E_INVALIDARG;
    // Only StartEffect passes true, so starting an effect lifts a pause and turns the actuators on
    // before the lock is taken.
    if (resume) {
        if (m_state & DIGFFS_PAUSED)
            SendForceFeedbackCommand(DISFFC_CONTINUE);
        if (m_state & DIGFFS_ACTUATORSOFF)
            SendForceFeedbackCommand(DISFFC_SETACTUATORSON);
    }
    DeviceLock lock(*this);
    // The lambda receives the slot itself, so it can reset it; the table is read and changed only
    // while the lock is held.
    return call(m_effects[*slot]);
}

HRESULT CVForceDevice::DestroyEffect(uint32_t handle) {
    // Destroying a handle whose slot is already empty succeeds, unlike Stop or Start on such a
    // handle.
    return OnEffect(handle, false, [](std::unique_ptr<CEffect>& effect) {
        if (effect) {
            effect->Stop();
            effect.reset();
        }
        return S_OK;
    });
}

HRESULT CVForceDevice::GetEffectStatus(uint32_t handle, uint32_t* status) {
    if (status == nullptr)
        return E_POINTER;
    if (Disabled()) {
        *status = 0;
        return S_OK;
    }
    // A disabled device reports status 0 for any handle, valid or not, before the handle is
    // checked.
    return OnEffect(handle, false, [status](std::unique_ptr<CEffect>& effect) {
        if (!effect)
            return E_INVALIDARG;
        *status = effect->IsPlaying() != 0 ? DIEGES_PLAYING : 0;
        return S_OK;
    });
}

HRESULT CVForceDevice::StartEffect(uint32_t handle, uint32_t mode, uint32_t count) {
    return OnEffect(handle, true, [mode, count](std::unique_ptr<CEffect>& effect) {
        // Start and Stop on an empty slot are refused with E_INVALIDARG.
        return effect ? effect->Start(mode, count) : E_INVALIDARG;
    });
}

HRESULT CVForceDevice::StopEffect(uint32_t handle) {
    return OnEffect(handle, false, [](std::unique_ptr<CEffect>& effect) {
        return effect ? effect->Stop() : E_INVALIDARG;
    });
}

HRESULT CVForceDevice::GetForceFeedbackState(DIDEVICESTATE* state) {
    if (state == nullptr)
        return E_POINTER;
    // dwState and dwLoad end the 12-byte record: a shorter one has no room
    // for them, whether the device is enabled or not.
    if (state->dwSize < StateRecordSize)
        return E_INVALIDARG;
    // A disabled device reports its actuators off and no load, and leaves dwSize as the caller set
    // it.
    if (Disabled()) {
        state->dwState = DIGFFS_ACTUATORSOFF;
        state->dwLoad = 0;
        return S_OK;
    }
    DeviceLock lock(*this);
    state->dwSize = StateRecordSize;
    uint32_t occupied = 0;
    bool playing = false;
    for (const auto& effect : m_effects) {
        if (!effect)
            continue;
        ++occupied;
        if (effect->IsPlaying() != 0)
            playing = true;
    }
    // STOPPED is cleared only while some effect plays and the device is not paused; EMPTY follows
    // whether any slot is taken. For example, two loaded effects with one playing while paused
    // report STOPPED and not EMPTY.
    uint32_t reported = m_state;
    if (playing && !(m_state & DIGFFS_PAUSED))
        reported &= ~DWORD{DIGFFS_STOPPED};
    else
        reported |= DIGFFS_STOPPED;
    if (occupied > 0)
        reported &= ~DWORD{DIGFFS_EMPTY};
    else
        reported |= DIGFFS_EMPTY;
    state->dwState = reported;
    // Load is the percentage of slots in use, truncated by integer division; a full table gives
    // 100.
    state->dwLoad = occupied * 100 / kEffectSlots;
    return S_OK;
}

HRESULT CVForceDevice::SendForceFeedbackCommand(uint32_t command) {
    DeviceLock lock(*this);
    switch (command) {
    // RESET destroys every effect and frees its slot, so all old handles become empty; STOPALL
    // only stops the effects and keeps them loaded.
    case DISFFC_RESET:
        for (auto& effect : m_effects) {
            if (effect) {
                effect->Stop();
                effect.reset();
            }
        }
        m_state = kInitialState;
        break;
    case DISFFC_STOPALL:
        for (auto& effect : m_effects)
            if (effect)
                effect->Stop();
        m_state |= DIGFFS_STOPPED;
        break;
    case DISFFC_PAUSE:
        m_state |= DIGFFS_PAUSED;
        break;
    case DISFFC_CONTINUE:
        m_state &= ~DWORD{DIGFFS_PAUSED};
        break;
    case DISFFC_SETACTUATORSON:
        // Turning the actuators on is ignored without properties or while disabled, and it returns
        // before ApplyState runs.
        if (!m_properties || m_properties->GetEnabled() == 0)
            return S_OK;
        m_state = (m_state & ~DWORD{DIGFFS_ACTUATORSOFF}) | DIGFFS_ACTUATORSON;
        break;
    case DISFFC_SETACTUATORSOFF:
        m_state = (m_state & ~DWORD{DIGFFS_ACTUATORSON}) | DIGFFS_ACTUATORSOFF;
        break;
    default:
        // Unknown commands return E_NOTIMPL without calling ApplyState.
        return E_NOTIMPL;
    }
    // Every accepted command ends by pushing the new state to the thread.
    ApplyState();
    return S_OK;
}

HRESULT CVForceDevice::SetGain(uint32_t gain) {
    if (Disabled())
        return S_OK;
    DeviceLock lock(*this);
    // The gain is kept in the device and written to the properties, then ApplyState passes the
    // change on.
    m_gain = gain;
    if (m_properties)
        m_properties->SetGain(gain);
    ApplyState();
    return S_OK;
}

HRESULT CVForceDevice::SetForceParameter(CForceParameter* parameter) {
    if (parameter == nullptr)
        return E_POINTER;
    CTimerPeriod period;
    period.Begin();
    period.time = SystemTimer::Now();
    period.End();
    // Without properties, every parameter is accepted and then dropped.
    if (!m_properties)
        return S_OK;
    // Rows are looked up per selector and per rumble or non-rumble kind; an unknown selector or a
    // value above the row's limit is refused, and nothing is written.
    const ForceParameterRow* row = FindForceParameter(parameter->selector, IsRumble());
    if (row == nullptr || parameter->value > row->limit)
        return E_INVALIDARG;
    row->set(*m_properties, parameter->value);
    // Stamping the change time makes it differ from m_appliedTime until ApplyProperties copies it
    // over.
    m_properties->SetChangeTime(period.time);
    return S_OK;
}

HRESULT CVForceDevice::GetForceParameter(CForceParameter* parameter) {
    if (parameter == nullptr)
        return E_POINTER;
    const ForceParameterRow* row = FindForceParameter(parameter->selector, IsRumble());
    if (row == nullptr)
        return E_INVALIDARG;
    // Without properties, the row's default value is returned.
    parameter->value = m_properties ? row->get(*m_properties) : row->defaultValue;
    return S_OK;
}

HRESULT CVForceDevice::Init(uint32_t externalId) {
    const HRESULT result = CVDevice::Init(externalId);
    if (FAILED(result)) {
        // Kinds decide through DropThreadOnFailedInit whether a failed base Init also removes any
        // existing thread.
        if (DropThreadOnFailedInit())
            StopSimThread();
        return result;
    }
    // Every kind plays its effects on its thread: without one the device
    // cannot serve.
    std::unique_ptr<CSimThread> thread = MakeSimThread();
    if (!thread)
        return E_OUTOFMEMORY;
    // Any earlier thread is stopped, and its effects detached, before the new thread takes its
    // place.
    StopSimThread();
    m_simThread = std::move(thread);
    const DWORD started = m_simThread->Start();
    // Start returns a Win32 error code, with 0 meaning success; any other value becomes an
    // HRESULT.
    return started == 0 ? S_OK : HRESULT_FROM_WIN32(started);
}

HRESULT CVForceDevice::Release() {
    // The kind's hook runs while the thread still exists.
    BeforeThreadStops();
    StopSimThread();
    return 0;
}

void CVForceDevice::StopSimThread() {
    if (!m_simThread)
        return;
    // Effects must not reach a thread that is gone.
    {
        DeviceLock lock(*this);
        for (auto& effect : m_effects)
            if (effect)
                effect->SetOwner(nullptr);
    }
    // The lock is released before Stop, so a thread that takes the device lock on its ticks is not
    // kept waiting on it while it is being stopped.
    m_simThread->Stop();
    m_simThread.reset();
}

HRESULT CVForceDevice::ApplyState() {
    if (!m_simThread)
        return 0;
    // Rumble kinds have no centring spring, so only other kinds resend their centring strength and
    // switch.
    if (!IsRumble() && m_properties)
        SendConfig(m_properties->GetCentringStrength(), m_properties->GetCentringEnabled());
    // The PAUSED bit alone decides whether the thread pauses or resumes.
    if (m_state & DIGFFS_PAUSED)
        m_simThread->Pause();
    else
        m_simThread->Resume();
    return 0;
}

HRESULT CVForceDevice::ApplyProperties() {
    if (!m_simThread)
        return 0;
    if (!IsRumble() && m_properties)
        SendConfig(m_properties->GetCentringStrength(), m_properties->GetCentringEnabled());
    // Records which change to the properties has now been sent.
    if (m_properties)
        m_appliedTime = m_properties->GetChangeTime();
    return 0;
}

HRESULT CVForceDevice::SendConfig(uint32_t, uint32_t) {
    // The base class sends nothing; the Apply methods ignore the result.
    return E_NOTIMPL;
}

uint32_t CVForceDevice::GetCentringStrength() {
    // This is the level the last centring command recorded (level 2 of MapCentringLevels, or 0
    // when off); it is 100 without properties.
    return m_properties ? m_properties->GetCentringLevel() : 100;
}

void CVForceDevice::MapCentringLevels(uint32_t strength, const uint8_t* table, uint8_t& level1,
                                      uint8_t& level2) {
    // Strength is capped at the int32 maximum so the signed arithmetic below cannot start from a
    // negative value.
    const auto s = static_cast<int32_t>(std::min<uint32_t>(strength, 0x7FFFFFFF));
    constexpr auto full = static_cast<int32_t>(CDeviceProperties::kFullScale);
    // The table holds two triples (low, nominal, high), one for each level.
    const auto map = [s](int32_t low, int32_t nominal, int32_t high) {
        if (s == full)
            return nominal;
        // Below full scale, the result scales s times (nominal minus low) over full, kept between
        // low and nominal; at s = 0 with low 0 the result is 0.
        if (s < full)
            return std::clamp(Kestle::MulDiv(s, nominal - low, full), std::min(low, nominal),
                              std::max(low, nominal));
        // Above full scale, each 5000 units of strength adds the whole distance from nominal to
        // high. For the triple {0, 217, 255}, full + 2500 gives 217 + 2500 × 38 / 5000 = 236, and
        // full + 5000 gives 255.
        return std::clamp(nominal + Kestle::MulDiv(s - full, high - nominal, 5000),
                          std::min(nominal, high), std::max(nominal, high));
    };
    // The clamps keep each result between two table bytes, so the cast to uint8_t cannot wrap.
    level1 = static_cast<uint8_t>(map(table[0], table[1], table[2]));
    level2 = static_cast<uint8_t>(map(table[3], table[4], table[5]));
}

bool CVForceDevice::QueueReport(std::initializer_list<uint8_t> bytes) {
    if (!m_simThread)
        return false;
    // The report is zero-filled; bytes beyond 64 are dropped. Without a thread, nothing is queued
    // and the result is false.
    uint8_t report[64] = {};
    std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64), report);
    return m_simThread->QueueReport(report, sizeof report) != 0;
}

std::optional<CVForceDevice::CentringState> CVForceDevice::CurrentCentring() const {
    if (!m_properties)
        return std::nullopt;
    return CentringState{(m_state & DIGFFS_ACTUATORSON) != 0, (m_state & DIGFFS_ACTUATORSOFF) != 0,
                         m_properties->GetCentringEnabled() != 0};
}

HRESULT CVForceDevice::SendCentring(uint32_t strength, uint8_t onCommand,
                                    bool (*turnsOn)(const CentringState& state)) {
    if (!m_simThread)
        return E_HANDLE;
    const std::optional<CentringState> state = CurrentCentring();
    if (!state)
        return S_OK;
    // If turnsOn says no, F5 is sent only while the actuators are on; if they are neither on nor
    // off, nothing is sent.
    if (turnsOn(*state)) {
        QueueCentringOn(onCommand, strength);
    } else if (state->on) {
        QueueCentringOff();
    }
    return S_OK;
}

HRESULT CVForceDevice::SendConfigF4F5(uint32_t strength) {
    return SendCentring(strength, 0xF4, [](const CentringState& state) {
        // Centring goes on when the user has it enabled and the actuator state is known. For
        // example, actuators off with centring enabled send F4, while actuators on with centring
        // disabled send F5.
        return state.centring && (state.on || state.off);
    });
}

HRESULT CVForceDevice::SendConfig14F5(uint32_t strength) {
    // These models centre while the actuators are off, whatever the setting.
    return SendCentring(strength, 0x14, [](const CentringState& state) {
        // With actuators off, 0x14 is sent even when centring is disabled; with actuators on,
        // centring disabled sends F5.
        return state.off || (state.on && state.centring);
    });
}

void CVForceDevice::QueueCentringOn(uint8_t command, uint32_t strength) {
    // The report carries only the command byte. m_properties is non-null here, because
    // SendCentring returns early when CurrentCentring is nullopt.
    QueueReport({command});
    uint8_t level1 = 0;
    uint8_t level2 = 0;
    MapCentringLevels(strength, m_properties->CentringTableAddress(), level1, level2);
    // Only level 2 is recorded, and GetCentringStrength later reads it back.
    m_properties->SetCentringLevel(level2);
}

void CVForceDevice::QueueCentringOff() {
    QueueReport({0xF5});
    // Recording 0 lets GetCentringStrength report centring as off.
    m_properties->SetCentringLevel(0);
}
