#pragma once
#include "legacy_driver/simulation/CElapsedTime.hpp"

#include <windows.h>

#include <dinput.h>

#include <cstdint>
#include <cstring>
#include <vector>

class CSimThread;

// One effect of a virtual device's table: its own copy of the DIEFFECT (times
// in milliseconds, a polar direction in 256ths of a circle), its clock (start
// delay, duration, iterations), envelope shaping and the split of a signed
// magnitude into X and Y forces. Every call reaches an effect with its
// device's mutex held.
class CEffect {
public:
    CEffect();
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    virtual uint32_t IsPlaying();
    // The mode (DirectInput's start flags) is not used.
    virtual HRESULT Start(uint32_t mode, uint32_t iterations);
    virtual HRESULT Stop();
    virtual HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff);
    virtual uint32_t Update(const CElapsedTime* elapsed);
    virtual HRESULT GetForce(int32_t* x, int32_t* y, uint32_t* kind);
    virtual uint32_t GetLoad();
    virtual void SetGainSource(const uint32_t* gain);
    virtual void SetOwner(CSimThread* owner);
    virtual bool IsSimulated() const = 0;
    virtual int32_t ApplyEnvelope(int32_t magnitude);
    virtual void SplitPolar(int32_t magnitude, uint8_t angle, int32_t* x, int32_t* y,
                            int32_t scale);

    // Split for cartesian (and spherical) directions.
    void SplitCartesian(int32_t magnitude, int32_t* x, int32_t* y, bool useDirection,
                        int32_t scale);

    // Read access for the device, the simulation threads and the tests.
    const DIEFFECT& Parameters() const { return m_effect; }
    bool HasEnvelope() const { return m_hasEnvelope; }
    const DIENVELOPE& Envelope() const { return m_envelope; }
    CSimThread* GetOwner() const { return m_owner; }
    const uint32_t* GetGainSource() const { return m_gainSource; }
    uint32_t GetElapsed() const { return m_elapsed; }
    int32_t GetRemainingStartDelay() const { return m_remainingStartDelay; }
    uint32_t GetRemainingIterations() const { return m_remainingIterations; }
    uint32_t GetUpdatedSinceStart() const { return m_updatedSinceStart; }

    // Magnitudes beyond this are far past full force; the splits cap them so
    // that their 32-bit products cannot overflow.
    static constexpr int32_t kMagnitudeLimit = 1000000;

protected:
    // The type-specific block as last given, when it holds at least a T.
    template <typename T>
    bool ReadTypeSpecific(T& out) const {
        if (m_typeSpecific.size() < sizeof(T))
            return false;
        std::memcpy(&out, m_typeSpecific.data(), sizeof(T));
        return true;
    }

    // Milliseconds from DirectInput microseconds; INFINITE stays INFINITE.
    static uint32_t ToMilliseconds(uint32_t microseconds);

    // The value of the gain source, 10000 without one.
    uint32_t SourceGain() const;
    // SetParameters of the condition effects: stores the parameters, and a
    // condition block given now is rescaled by the gain source (a held one
    // already is). *rescaled tells whether one was.
    HRESULT SetConditionParameters(uint32_t flags, const DIEFFECT* eff, bool* rescaled = nullptr);

    DIEFFECT m_effect{};
    CSimThread* m_owner = nullptr;
    uint32_t m_playing = 0;
    uint32_t m_updatedSinceStart = 0;
    uint32_t m_elapsed = 0;
    int32_t m_remainingStartDelay = 0;
    uint32_t m_remainingIterations = 0;
    const uint32_t* m_gainSource = nullptr;

private:
    // A direction as a unit vector scaled to 1024, as the cartesian split
    // uses it; not valid when the direction has no length.
    struct DirectionUnit {
        int32_t x = 0;
        int32_t y = 0;
        bool valid = false;
    };
    DirectionUnit UnitOf(bool useDirection) const;

    void SyncPointers();

    // The unit of the effect's own direction, worked out whenever the
    // parameters are set: the split would otherwise repeat a square root and
    // two divisions on every tick for a value that only SetParameters
    // changes.
    DirectionUnit m_directionUnit;

    // The storage behind the pointers of m_effect.
    std::vector<DWORD> m_axes;
    std::vector<LONG> m_directions;
    DIENVELOPE m_envelope{};
    bool m_hasEnvelope = false;
    std::vector<uint8_t> m_typeSpecific;
};
