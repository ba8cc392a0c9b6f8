#pragma once
#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "legacy_driver/devices/EffectRecipes.hpp"
#include "legacy_driver/simulation/CSimThread.hpp"

#include <memory>
#include <optional>

// The effect-driver operations that every device kind shares (DirectInput's
// calls for one joystick id), the simulation thread every kind owns, and the
// model construction. The four device kinds derive from it.
class CVForceDevice : public CVDevice {
public:
    ~CVForceDevice() override;

    HRESULT DownloadEffect(uint32_t type, uint32_t* handle, const DIEFFECT* effect,
                           uint32_t flags) override;
    virtual HRESULT DestroyEffect(uint32_t handle);
    virtual HRESULT GetEffectStatus(uint32_t handle, uint32_t* status);
    virtual HRESULT StartEffect(uint32_t handle, uint32_t mode, uint32_t count);
    virtual HRESULT StopEffect(uint32_t handle);
    virtual HRESULT GetForceFeedbackState(DIDEVICESTATE* state);
    virtual HRESULT SendForceFeedbackCommand(uint32_t command);
    virtual HRESULT SetGain(uint32_t gain);
    HRESULT SetForceParameter(CForceParameter* parameter) override;
    HRESULT GetForceParameter(CForceParameter* parameter) override;
    HRESULT Init(uint32_t externalId) override;
    HRESULT Release() override;
    HRESULT ApplyProperties() override;
    HRESULT ApplyState() override;

    // The device's own centring spring (joystick, wheel and flight-controller
    // kinds); E_NOTIMPL elsewhere.
    virtual HRESULT SendConfig(uint32_t centringStrength, uint32_t centringEnabled);
    virtual uint32_t GetCentringStrength();

    CSimThread* GetSimThread() const { return m_simThread.get(); }

    // Centring levels 1 and 2 for a strength per 10000 and a centring table.
    static void MapCentringLevels(uint32_t strength, const uint8_t* table, uint8_t& level1,
                                  uint8_t& level2);

protected:
    explicit CVForceDevice(const DeviceModel& model);

    // Which condition effects this kind makes.
    virtual ConditionFamily Conditions() const { return ConditionFamily::None; }
    // The kind's simulation thread; none for a kind without one.
    virtual std::unique_ptr<CSimThread> MakeSimThread() = 0;
    virtual bool IsRumble() const { return false; }
    // Whether Init deletes the thread when the input cannot be opened.
    virtual bool DropThreadOnFailedInit() const { return true; }
    // Run before the thread is stopped by Release and by destruction.
    virtual void BeforeThreadStops() {}

    // Takes the thread out of service: effects forget it, then it stops.
    void StopSimThread();
    // What the centring forms read: the actuator state and whether the user
    // has the device's centring on.
    struct CentringState {
        bool on;
        bool off;
        bool centring;
    };
    // Nullopt for a device without properties, which sends no centring.
    std::optional<CentringState> CurrentCentring() const;
    // Queues a 64-byte report whose first bytes are given (under the mutex).
    bool QueueReport(std::initializer_list<uint8_t> bytes);
    // The two centring forms of the models.
    HRESULT SendConfigF4F5(uint32_t strength);
    HRESULT SendConfig14F5(uint32_t strength);

    std::unique_ptr<CSimThread> m_simThread;

private:
    bool Disabled() const;
    // Slot of a handle 1 to kEffectSlots; nullopt for any other handle.
    static std::optional<uint32_t> SlotOf(uint32_t handle);
    // The per-effect calls: a disabled device ignores them, a handle that
    // DownloadEffect never gave out is refused, and the effect's slot is
    // reached under the device mutex. `resume` first undoes a pause and
    // turns the actuators on.
    template <typename Call>
    HRESULT OnEffect(uint32_t handle, bool resume, Call call);
    // Both centring forms: the on command when turnsOn says so, else F5 while
    // the actuators are on.
    HRESULT SendCentring(uint32_t strength, uint8_t onCommand,
                         bool (*turnsOn)(const CentringState& state));
    // The centring steps of both forms: queue the command that turns the
    // device's centring on (noting the level the strength gives), or F5,
    // which turns it off.
    void QueueCentringOn(uint8_t command, uint32_t strength);
    void QueueCentringOff();
};
