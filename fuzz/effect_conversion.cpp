// DIEFFECT descriptions as a game hands them to DownloadEffect, with the
// envelope, axes, directions and type-specific block they point to: each
// lies in memory of exactly the size its description claims, so a read past
// any of them is caught. Conversion runs only on what validation accepts, and
// the effect store takes exactly what validation accepts.
#include "fuzz/support/FuzzInput.hpp"
#include "vxp_driver/directinput/EffectConverter.hpp"
#include "vxp_driver/directinput/EffectKind.hpp"
#include "vxp_driver/directinput/EffectStore.hpp"
#include "vxp_driver/directinput/EffectValidator.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Norv::DirectInput::EffectConverter;
using Norv::DirectInput::EffectKind;
using Norv::DirectInput::EffectParameters;
using Norv::DirectInput::EffectStore;
using Norv::DirectInput::EffectValidator;

using Input = fuzzing::FuzzInput;

// Heap memory of exactly `size` bytes (at least one, so that a pointer to an
// empty block still points somewhere the sanitizer watches).
std::unique_ptr<std::uint8_t[]> exactly(std::size_t size) {
    return std::make_unique<std::uint8_t[]>(std::max<std::size_t>(size, 1));
}

// The structure size the game claims: selector 0 is the current layout, 1
// the DirectX 5 one, any other value that many bytes.
DWORD claimed_size(std::uint8_t selector) {
    switch (selector) {
    case 0:
        return sizeof(DIEFFECT);
    case 1:
        return sizeof(DIEFFECT_DX5);
    default:
        return selector;
    }
}

namespace Present {
constexpr std::uint8_t Axes = 1;
constexpr std::uint8_t Directions = 2;
constexpr std::uint8_t Envelope = 4;
constexpr std::uint8_t Block = 8;
} // namespace Present

} // namespace

// Layout: effect id, effect id of the update, flags (4 bytes), flags of the
// update (4), structure size selector, which pointers are set, axis count,
// envelope size (0: the current size), block size; then the description's
// remaining DWORD fields and the bytes of the envelope after its size, the
// axes, the directions and the block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const DWORD effect_id = in.byte();
    const DWORD update_id = in.byte();
    const DWORD flags = in.word32();
    const DWORD update_flags = in.word32();
    const DWORD structure_size = claimed_size(in.byte());
    const std::uint8_t present = in.byte();
    const DWORD axes = in.byte();
    const std::uint8_t envelope_selector = in.byte();
    const DWORD envelope_size =
        envelope_selector == 0 ? sizeof(DIENVELOPE) : std::max<DWORD>(envelope_selector, 4);
    const DWORD block_size = in.byte();

    DIEFFECT full{};
    full.dwSize = structure_size;
    full.dwFlags = in.word32();
    full.dwDuration = in.word32();
    full.dwSamplePeriod = in.word32();
    full.dwGain = in.word32();
    full.dwTriggerButton = in.word32();
    full.dwTriggerRepeatInterval = in.word32();
    full.cAxes = axes;
    full.cbTypeSpecificParams = block_size;
    full.dwStartDelay = in.word32();

    const auto envelope = exactly(envelope_size);
    std::memcpy(envelope.get(), &envelope_size, sizeof envelope_size);
    in.fill(envelope.get() + sizeof envelope_size, envelope_size - sizeof envelope_size);
    const auto axis_list = exactly(axes * sizeof(DWORD));
    in.fill(axis_list.get(), axes * sizeof(DWORD));
    const auto directions = exactly(axes * sizeof(LONG));
    in.fill(directions.get(), axes * sizeof(LONG));
    const auto block = exactly(block_size);
    in.fill(block.get(), block_size);

    if (present & Present::Axes) {
        full.rgdwAxes = reinterpret_cast<DWORD*>(axis_list.get());
    }
    if (present & Present::Directions) {
        full.rglDirection = reinterpret_cast<LONG*>(directions.get());
    }
    if (present & Present::Envelope) {
        full.lpEnvelope = reinterpret_cast<DIENVELOPE*>(envelope.get());
    }
    if (present & Present::Block) {
        full.lpvTypeSpecificParams = block.get();
    }

    // The game's structure ends where its size says.
    const auto structure = exactly(std::max<DWORD>(structure_size, sizeof(DWORD)));
    std::memcpy(structure.get(), &full, std::min<std::size_t>(structure_size, sizeof full));
    std::memcpy(structure.get(), &structure_size, sizeof structure_size);
    const auto* effect = reinterpret_cast<const DIEFFECT*>(structure.get());

    const bool accepted = EffectValidator::accept(effect_id, effect, flags);
    EffectParameters converted;
    if (accepted) {
        const auto kind = EffectKind::of(effect_id);
        if (!kind) {
            std::abort(); // accepted an effect id the driver does not serve
        }
        EffectConverter::convert(*kind, *effect, flags, converted);
    }

    // The path DownloadEffect takes: validate, merge into a record, convert
    // the merged description.
    EffectStore store{std::weak_ptr<Norv::DirectInput::IEffectMessages>()};
    DWORD handle = 0;
    bool changed = false;
    if (store.download(effect_id, &handle, effect, flags, &changed) != accepted) {
        std::abort();
    }
    if (accepted) {
        // A new record converts to what the description itself converts to.
        const auto record = store.find(handle);
        if (handle == 0 || !changed || !record || !(record->parameters() == converted)) {
            std::abort();
        }
    }

    // A second download into the same record (or a new one when the first
    // was refused) names other parts of the same description.
    const auto before = store.find(handle);
    const bool update_accepted = EffectValidator::accept(update_id, effect, update_flags);
    DWORD update_handle = handle;
    if (store.download(update_id, &update_handle, effect, update_flags, &changed) !=
        update_accepted) {
        std::abort();
    }
    if (!update_accepted && before && !(store.find(handle)->parameters() == before->parameters())) {
        std::abort(); // a refused update changed the record
    }
    return 0;
}
