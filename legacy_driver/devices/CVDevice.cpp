/*
 * Gives the base behaviour of a force-feedback device, whose virtual methods subclasses override.
 * Most defaults here either forward to the input reader and properties or answer E_NOTIMPL,
 * E_FAIL, false or 0. The constructor takes a DLL reference that the destructor drops, and it
 * builds escape handlers bound to this object. It also creates the input reader with nothrow, so
 * each method that forwards to the reader checks m_input first. The escape handlers turn decoded
 * commands into calls of the virtual LED and range methods, so a subclass's overrides are the ones
 * reached.
 */
#include "legacy_driver/devices/CVDevice.hpp"

#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/devices/DeviceLock.hpp"

#include <cmath>
#include <new>

CVDevice::CVDevice() {
    m_escapeHandlers = MakeEscapeHandlers(this);
    DllAddRef();
    m_state = kInitialState;
    m_gain = DI_FFNOMINALMAX;
    // On allocation failure m_input stays null, and Init then answers E_OUTOFMEMORY.
    m_input.reset(new (std::nothrow) CInput(GetDllInstance()));
    m_ledLevel = 0;
    m_appliedTime = 0;
}

CVDevice::~CVDevice() {
    // Waits for any holder of the mutex before the input reader and effects are destroyed.
    m_mutex.Lock(INFINITE);
    m_input.reset();
    for (auto& effect : m_effects)
        effect.reset();
    m_mutex.Unlock();
    m_properties.reset();
    DllRelease();
}

HRESULT CVDevice::DownloadEffect(uint32_t, uint32_t*, const DIEFFECT*, uint32_t) {
    return E_NOTIMPL;
}

bool CVDevice::Escape(uint32_t /*effect*/, DIEFFESCAPE* escape) {
    if (escape == nullptr)
        return false;
    return m_escapeHandlers.decode(escape);
}

// Holds the device mutex for all of Open. The id keeps only its low 16 bits, so 0x10002 opens
// joystick 2.
HRESULT CVDevice::Init(uint32_t externalId) {
    DeviceLock lock(*this);
    return m_input ? m_input->Open(static_cast<uint16_t>(externalId)) : E_OUTOFMEMORY;
}

HRESULT CVDevice::Release() {
    return 0;
}

bool CVDevice::PropertiesChanged() {
    return false;
}

HRESULT CVDevice::ApplyProperties() {
    return E_NOTIMPL;
}

// Returns the lowest empty slot, whose effect handle is the slot plus 1, or kNoSlot once all 64
// slots are taken.
uint32_t CVDevice::FindFreeSlot() {
    for (uint32_t i = 0; i < kEffectSlots; ++i)
        if (!m_effects[i])
            return i;
    return kNoSlot;
}

HRESULT CVDevice::ApplyState() {
    return 0;
}

// Null for an empty slot as well as for an index past the table.
CEffect* CVDevice::GetEffect(uint32_t slot) {
    return slot < kEffectSlots ? m_effects[slot].get() : nullptr;
}

HANDLE CVDevice::GetHidHandle() {
    return m_input ? m_input->GetHidHandle() : INVALID_HANDLE_VALUE;
}

// Without properties the force passes through unchanged and unclamped; with them it is clamped to
// -127..127 and shaped by the curve.
int32_t CVDevice::ApplyResponseCurve(int32_t force) {
    return m_properties ? m_properties->ApplyCurve(force) : force;
}

CDeviceProperties* CVDevice::GetProperties() {
    return m_properties.get();
}

const uint32_t* CVDevice::GetScaledCalibration(uint32_t (&out)[6]) {
    if (m_input)
        return PutCalibration(m_input->GetScaledX(), m_input->GetScaledY(), out);
    // The same defaults that CInput starts with.
    return PutCalibration({0, 32768, 65535}, {0, 32768, 65535}, out);
}

const uint32_t* CVDevice::GetRawCalibration(uint32_t (&out)[6]) {
    if (m_input)
        return PutCalibration(m_input->GetRawX(), m_input->GetRawY(), out);
    return PutCalibration({0, 128, 255}, {0, 128, 255}, out);
}

const uint32_t* CVDevice::PutCalibration(const CInput::Calibration& x, const CInput::Calibration& y,
                                         uint32_t (&out)[6]) {
    out[0] = x.minimum;
    out[1] = x.centre;
    out[2] = x.maximum;
    out[3] = y.minimum;
    out[4] = y.centre;
    out[5] = y.maximum;
    return out;
}

uint32_t CVDevice::GetInputReportLength() {
    return m_input ? m_input->GetInputReportLength() : 0;
}

uint32_t CVDevice::GetOutputReportLength() {
    return m_input ? m_input->GetOutputReportLength() : 0;
}

uint8_t CVDevice::GetOutputReportId() {
    return m_properties ? m_properties->GetOutputReportId() : 0;
}

void CVDevice::GetOutputRange(uint8_t& low, uint8_t& high) {
    // Full range first, so a device without properties still reports 0..255.
    low = 0;
    high = 255;
    if (m_properties)
        m_properties->GetOutputRange(low, high);
}

uint32_t CVDevice::GetButtons(const BYTE* report, uint32_t length) {
    return m_input ? m_input->GetButtons(report, length) : 0;
}

uint32_t CVDevice::GetAxisValue(uint32_t axis, const BYTE* report, uint32_t length) {
    return m_input ? m_input->GetAxisValue(axis, report, length) : 0;
}

// The LED and range methods below are defaults that report no support.
HRESULT CVDevice::SetRpmLeds(float, float, float) {
    return E_FAIL;
}

bool CVDevice::GetLedCaps(Norv::Wheel::EscapeCommands::LedCaps*) {
    return false;
}

bool CVDevice::SetLedConfig(uint8_t, uint8_t, const std::vector<uint32_t>&) {
    return false;
}

bool CVDevice::SetRange(uint32_t) {
    return false;
}

std::optional<uint32_t> CVDevice::GetRange() {
    return std::nullopt;
}

DWORD CVDevice::Lock(DWORD timeout) {
    return m_mutex.Lock(timeout);
}

DWORD CVDevice::Unlock() {
    return m_mutex.Unlock();
}

Norv::Wheel::EscapeCommands CVDevice::MakeEscapeHandlers(CVDevice* device) {
    using Commands = Norv::Wheel::EscapeCommands;
    Commands table;
    table.playLed = [device](const Commands::Rpm& rpm) {
        // Only S_OK counts as success, not other success codes.
        return device->SetRpmLeds(rpm.rpm, rpm.first_led_rpm, rpm.red_line_rpm) == S_OK;
    };
    table.setLedDirect = [device](const Commands::LedConfig& config) {
        // The values live in the caller's memory; copy them before use.
        std::vector<uint32_t> values;
        // A null values pointer gives an empty list, while count is still passed on.
        if (config.values != nullptr)
            values.assign(config.values, config.values + config.count);
        return device->SetLedConfig(config.mode, static_cast<uint8_t>(config.count), values);
    };
    table.getLedCaps = [device]() -> std::optional<Commands::LedCaps> {
        Commands::LedCaps caps{};
        if (!device->GetLedCaps(&caps))
            return std::nullopt;
        return caps;
    };
    table.getWheelAperture = [device]() -> std::optional<double> {
        const std::optional<uint32_t> range = device->GetRange();
        if (!range)
            return std::nullopt;
        return static_cast<double>(*range);
    };
    table.setWheelAperture = [device](double degrees) {
        // NaN, infinities and values no unsigned 32-bit number holds are
        // refused. Callers send a negative range to ask for the widest one.
        if (!std::isfinite(degrees) || degrees >= 4294967296.0)
            return false;
        // Truncation means 270.9 sets 270 and -5 sets kWidestRange. -0.5 truncates to -0.0, which
        // is not below 0.0, so it sets 0 rather than the widest range.
        const double whole = std::trunc(degrees);
        if (whole < 0.0)
            return device->SetRange(kWidestRange);
        return device->SetRange(static_cast<uint32_t>(whole));
    };
    return table;
}
