/*
 * Keeps the list of effect records for one device and tells the driver thread about each change.
 * Every public method takes records_mutex_, changes records and posts by serial and handle while
 * still holding the lock. When the thread is gone, the records still change but nothing is posted.
 * Downloads merge the caller's description into a record, convert it to parameter words, and post
 * only when the words or the play state changed. Slots arrive through set_slot and are the key for
 * stop_slots and find_by_slot; 0 means no slot.
 */
#include "vxp_driver/directinput/EffectStore.hpp"

#include "vxp_driver/directinput/EffectConverter.hpp"
#include "vxp_driver/directinput/EffectKind.hpp"
#include "vxp_driver/directinput/EffectValidator.hpp"

#include <algorithm>
#include <utility>

namespace Norv::DirectInput {

EffectStore::EffectStore(std::weak_ptr<IEffectMessages> thread) : thread_(std::move(thread)) {}

void EffectStore::set_serial_number(std::uint32_t serial) {
    // Set under the lock because every post reads it while holding the same lock.
    std::lock_guard lock(records_mutex_);
    serial_ = serial;
}

bool EffectStore::download(DWORD effect_id, DWORD* handle, const DIEFFECT* effect, DWORD flags,
                           bool* changed) {
    // Cleared first so that every failed download reports no change.
    if (changed != nullptr) {
        *changed = false;
    }
    // Validation runs before the lock is taken; it reads only the caller's description.
    if (handle == nullptr || !EffectValidator::accept(effect_id, effect, flags)) {
        return false;
    }
    // Not checked for empty below, so this relies on the validator refusing any id that
    // EffectKind::of does not serve.
    const auto kind = EffectKind::of(effect_id);
    std::lock_guard lock(records_mutex_);
    Effect* target = nullptr;
    bool did_change = false;
    // A nonzero handle names an existing record to update; an unknown handle fails without
    // creating anything.
    if (*handle != 0) {
        target = record(*handle);
        if (target == nullptr) {
            return false;
        }
        target->merge(effect, flags);
        EffectParameters block = target->parameters();
        // Converting from the stored block and the accumulated flags keeps the words this download
        // does not name.
        EffectConverter::convert(*kind, target->description(), target->flags(), block);
        did_change = target->set_parameters(block);
    } else {
        // A zero handle creates a record numbered from next_handle_, which is advanced only after
        // the record is stored.
        Effect fresh(next_handle_);
        fresh.merge(effect, flags);
        EffectParameters block;
        EffectConverter::convert(*kind, fresh.description(), fresh.flags(), block);
        fresh.set_parameters(block);
        records_.push_back(fresh);
        ++next_handle_;
        // Points at the copy held in the list, not at the local fresh.
        target = &records_.back();
        did_change = true;
    }
    // Starting an effect that was not playing counts as a change even when the words are the same.
    if ((flags & DIEP_START) && !target->is_playing()) {
        did_change = true;
    }
    if (flags & DIEP_START) {
        target->set_playing();
    }
    *handle = target->handle();
    if (changed != nullptr) {
        *changed = did_change;
    }
    // With DIEP_NODOWNLOAD the record and the handle are updated, but the wheel is not told.
    if (did_change && !(flags & DIEP_NODOWNLOAD)) {
        if (auto poster = thread()) {
            poster->postUpdateEffect(serial_, target->handle());
        }
    }
    return true;
}

bool EffectStore::destroy(std::uint32_t handle) {
    std::lock_guard lock(records_mutex_);
    if (record(handle) == nullptr) {
        return false;
    }
    // The record stays in the list until remove is called.
    if (auto poster = thread()) {
        poster->postDestroyEffect(serial_, handle);
    }
    return true;
}

bool EffectStore::start(std::uint32_t handle) {
    std::lock_guard lock(records_mutex_);
    Effect* effect = record(handle);
    if (effect == nullptr) {
        return false;
    }
    // Play-state changes post only a state update, not the parameters.
    effect->set_playing();
    if (auto poster = thread()) {
        poster->postUpdateEffectState(serial_, handle);
    }
    return true;
}

bool EffectStore::stop(std::uint32_t handle) {
    std::lock_guard lock(records_mutex_);
    Effect* effect = record(handle);
    if (effect == nullptr) {
        return false;
    }
    effect->set_stopped();
    if (auto poster = thread()) {
        poster->postUpdateEffectState(serial_, handle);
    }
    return true;
}

void EffectStore::stop_all() {
    std::lock_guard lock(records_mutex_);
    const auto poster = thread();
    // Every record is posted, whether it was already stopped or not.
    for (Effect& effect : records_) {
        effect.set_stopped();
        if (poster) {
            poster->postUpdateEffect(serial_, effect.handle());
        }
    }
}

void EffectStore::pause_all() {
    std::lock_guard lock(records_mutex_);
    const auto poster = thread();
    for (Effect& effect : records_) {
        // Only playing effects pause, so a later continue_all resumes just those.
        if (!effect.is_playing()) {
            continue;
        }
        effect.set_paused();
        if (poster) {
            poster->postUpdateEffect(serial_, effect.handle());
        }
    }
}

void EffectStore::continue_all() {
    std::lock_guard lock(records_mutex_);
    const auto poster = thread();
    for (Effect& effect : records_) {
        if (!effect.is_paused()) {
            continue;
        }
        effect.set_playing();
        if (poster) {
            poster->postUpdateEffect(serial_, effect.handle());
        }
    }
}

void EffectStore::reset() {
    std::lock_guard lock(records_mutex_);
    // The records are dropped first; the post then resets every effect for this serial.
    records_.clear();
    if (auto poster = thread()) {
        poster->postResetAllEffects(serial_);
    }
}

bool EffectStore::all_paused() const {
    std::lock_guard lock(records_mutex_);
    const bool any_paused = std::any_of(records_.begin(), records_.end(),
                                        [](const Effect& e) { return e.is_paused(); });
    const bool any_playing = std::any_of(records_.begin(), records_.end(),
                                         [](const Effect& e) { return e.is_playing(); });
    // An empty list, or one with nothing paused, gives false.
    return any_paused && !any_playing;
}

bool EffectStore::all_stopped() const {
    std::lock_guard lock(records_mutex_);
    // An empty list counts as all stopped.
    return std::all_of(records_.begin(), records_.end(),
                       [](const Effect& e) { return e.is_stopped(); });
}

std::optional<Effect> EffectStore::find(std::uint32_t handle) const {
    std::lock_guard lock(records_mutex_);
    const Effect* effect = record(handle);
    // Returns a copy the caller can read after the lock is released; its description pointers
    // refer to that copy.
    return effect != nullptr ? std::optional<Effect>(*effect) : std::nullopt;
}

std::optional<Effect> EffectStore::find_by_slot(std::uint32_t slot) const {
    std::lock_guard lock(records_mutex_);
    const Effect* effect = record_by_slot(slot);
    return effect != nullptr ? std::optional<Effect>(*effect) : std::nullopt;
}

bool EffectStore::set_slot(std::uint32_t handle, std::uint32_t slot) {
    std::lock_guard lock(records_mutex_);
    Effect* effect = record(handle);
    if (effect == nullptr) {
        return false;
    }
    effect->set_slot(slot);
    return true;
}

std::size_t EffectStore::stop_slots(const std::vector<unsigned>& slots) {
    std::lock_guard lock(records_mutex_);
    std::size_t stopped = 0;
    for (const unsigned slot : slots) {
        // Slots with no record, and slot 0, are skipped and not counted.
        if (Effect* effect = record_by_slot(slot)) {
            effect->set_stopped();
            ++stopped;
        }
    }
    return stopped;
}

void EffectStore::remove(std::uint32_t handle) {
    std::lock_guard lock(records_mutex_);
    records_.remove_if([handle](const Effect& e) { return e.handle() == handle; });
}

std::vector<std::uint32_t> EffectStore::forget_slots() {
    std::lock_guard lock(records_mutex_);
    std::vector<std::uint32_t> handles;
    for (Effect& effect : records_) {
        // Every record loses its slot; the returned handles list every record in list order.
        effect.set_slot(0);
        handles.push_back(effect.handle());
    }
    return handles;
}

Effect* EffectStore::record(std::uint32_t handle) {
    // The non-const lookups reuse the const ones; casting away const is allowed because the store
    // itself is non-const here.
    return const_cast<Effect*>(std::as_const(*this).record(handle));
}

const Effect* EffectStore::record(std::uint32_t handle) const {
    const auto it = std::find_if(records_.begin(), records_.end(),
                                 [handle](const Effect& e) { return e.handle() == handle; });
    return it != records_.end() ? &*it : nullptr;
}

Effect* EffectStore::record_by_slot(std::uint32_t slot) {
    return const_cast<Effect*>(std::as_const(*this).record_by_slot(slot));
}

const Effect* EffectStore::record_by_slot(std::uint32_t slot) const {
    // 0 marks a record without a slot, so it must never match.
    if (slot == 0) {
        return nullptr;
    }
    const auto it = std::find_if(records_.begin(), records_.end(),
                                 [slot](const Effect& e) { return e.slot() == slot; });
    return it != records_.end() ? &*it : nullptr;
}

std::shared_ptr<IEffectMessages> EffectStore::thread() const {
    // Null once the driver thread is gone; callers then skip posting.
    return thread_.lock();
}

} // namespace Norv::DirectInput
