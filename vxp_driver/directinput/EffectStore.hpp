#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"
#include "vxp_driver/directinput/Effect.hpp"
#include "vxp_driver/directinput/IEffectMessages.hpp"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Norv::DirectInput {

// The effects DirectInput downloaded for one device, with their play states.
// DirectInput's threads change it and the driver thread reads it, so every
// operation runs whole under the store's lock and hands out copies: no caller
// sees a half-changed record or list. Changes the wheel has to learn of are
// posted to the driver thread while it still exists.
class EffectStore {
public:
    explicit EffectStore(std::weak_ptr<IEffectMessages> thread);
    EffectStore(const EffectStore&) = delete;
    EffectStore& operator=(const EffectStore&) = delete;

    void set_serial_number(std::uint32_t serial);

    // Validates and converts `effect`; `*handle` 0 makes a new record, any
    // other value updates that record. Writes the record's handle and
    // whether anything changed. False (changed false) for a refused
    // description or an unknown handle; the store is then unchanged.
    bool download(DWORD effect_id, DWORD* handle, const DIEFFECT* effect, DWORD flags,
                  bool* changed);

    // False for an unknown handle. The record stays until the driver thread
    // has freed the effect on the wheel and calls remove.
    bool destroy(std::uint32_t handle);
    bool start(std::uint32_t handle);
    bool stop(std::uint32_t handle);
    void stop_all();
    // Pausing holds the playing effects; continuing plays the held ones
    // again. A stopped effect stays stopped through both.
    void pause_all();
    void continue_all();
    // Removes every record; handles are not reused afterwards.
    void reset();

    // True when some effect is paused and none plays.
    bool all_paused() const;
    // True when every effect is stopped, also for an empty store.
    bool all_stopped() const;

    // ---- for the driver thread ----
    std::optional<Effect> find(std::uint32_t handle) const;
    // Slot 0 names no slot and finds nothing.
    std::optional<Effect> find_by_slot(std::uint32_t slot) const;
    // Stores the wheel's slot of an effect; false for an unknown handle.
    bool set_slot(std::uint32_t handle, std::uint32_t slot);
    // Marks the effects in these wheel slots stopped; slots that no record
    // holds are passed over. Returns how many records were stopped.
    std::size_t stop_slots(const std::vector<unsigned>& slots);
    // Removes every record with that handle; posts nothing.
    void remove(std::uint32_t handle);
    // The wheel that held the slots is gone: every record forgets its slot,
    // so that the next wheel gets each effect as a new one. Returns the
    // handles of all records, in order.
    std::vector<std::uint32_t> forget_slots();

private:
    Effect* record(std::uint32_t handle);
    const Effect* record(std::uint32_t handle) const;
    // Slot 0 names no slot and finds nothing.
    Effect* record_by_slot(std::uint32_t slot);
    const Effect* record_by_slot(std::uint32_t slot) const;
    // The driver thread, when it still exists.
    std::shared_ptr<IEffectMessages> thread() const;

    const std::weak_ptr<IEffectMessages> thread_;
    mutable std::mutex records_mutex_; // guards every member below
    std::list<Effect> records_;
    std::uint32_t next_handle_ = 1;
    std::uint32_t serial_ = 0;
};

} // namespace Norv::DirectInput
