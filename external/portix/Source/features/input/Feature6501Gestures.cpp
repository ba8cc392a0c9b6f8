/*
 * Implements the 0x6501 gesture feature on top of a GestureDescriptor table that is filled lazily.
 * gesture() and GetDescriptorCode pull descriptor chunks from the device through interpret_until,
 * and stop once the requested gesture or code exists. Enable and divert states travel as single
 * bits, addressed by the bit numbers the table assigned. Parameters and specs travel as sized byte
 * values, indexed by their order in the descriptor. A nonzero group handle from BeginGroup turns
 * reads into cached lookups and writes into pending entries, which CommitGroup replays later
 * through the group-0 paths in a fixed order.
 */
#include "features/input/Feature6501Gestures.hpp"

#include <utility>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers of the feature's requests, passed as kit::request's function field.
constexpr int kGetDescriptor = 0;
constexpr int kGetEnabled = 1;
constexpr int kSetEnabled = 2;
constexpr int kGetDiverted = 3;
constexpr int kSetDiverted = 4;
constexpr int kGetSpec = 5;
constexpr int kGetParamDefault = 6;
constexpr int kGetParam = 7;
constexpr int kSetParam = 8;

// Spec ids that prepare_specs looks for in a gesture's spec list: the index width, the field
// widths and the count field.
constexpr std::uint32_t kSpecIndexWidth = 1;
constexpr std::uint32_t kSpecFieldWidths = 2;
constexpr std::uint32_t kSpecCountField = 3;

// Follows the index of a spec or parameter read, and the bytes of a parameter write.
constexpr Byte kValueEnd = 0xFF;

// Records the error code for the caller and returns false, so error paths can simply return
// fail(...).
bool fail(ErrorCode code) {
    set_last_error_code(code);
    return false;
}

// Mask of a bit inside its byte; the byte itself is bit >> 3. For bit 11 that is byte 1, mask
// 0x08.
Byte mask_of(std::uint32_t bit) {
    return static_cast<Byte>(1u << (bit & 7u));
}

} // namespace

Feature6501Gestures::Feature6501Gestures(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Each pass asks for the chunk that starts at the number of codes read so far, sent as a
// big-endian 16-bit position, and runs it into the table. The loop ends once the table is complete
// or holds gesture index.
bool Feature6501Gestures::interpret_until(unsigned index) {
    while (!table_.complete() && table_.gestures().size() <= index) {
        // Caps the descriptor at kMaxCodes codes, so a device that never sends the end code cannot
        // keep this loop running.
        if (table_.codes().size() >= GestureDescriptor::kMaxCodes) {
            return fail(ErrorCode::CommandResponseInvalid);
        }
        std::vector<Byte> params(2);
        payload::put_be16(params, 0, static_cast<std::uint16_t>(table_.codes().size()));
        const auto answer = kit::request(
            *this, {.function = kGetDescriptor, .params = params, .cache_mode = kit::kCacheable});
        if (!answer) {
            return false;
        }
        // A chunk must start with a code: an empty answer or a leading 0x00 adds no codes, and the
        // next pass would ask for the same position again.
        if (answer->empty() || (*answer)[0] == 0x00) {
            return fail(ErrorCode::CommandResponseTooShort);
        }
        auto chunk = GestureDescriptor::Chunk::Read;
        // run_chunk runs under the table lock because it can push gestures and so move records a
        // report may be reading.
        change_table([&] { chunk = table_.run_chunk(*answer); });
        if (chunk == GestureDescriptor::Chunk::Invalid) {
            return fail(ErrorCode::CommandResponseInvalid);
        }
    }
    return true;
}

// The returned pointer points into the table's vector and stays usable only until the table grows
// again.
IIFeature6501Gestures::GestureInfo* Feature6501Gestures::gesture(unsigned index) {
    if (!interpret_until(index)) {
        return nullptr;
    }
    // The table ended before this gesture.
    if (index >= table_.gestures().size()) {
        set_last_error_code(ErrorCode::NoMoreItems);
        return nullptr;
    }
    return &table_.gestures()[index];
}

// Group 0 means no group: it succeeds with a null state, so callers go to the device directly.
bool Feature6501Gestures::find_group(int group, GroupState*& state) {
    state = nullptr;
    if (group == 0) {
        return true;
    }
    const auto it = groups_.find(group);
    if (it == groups_.end()) {
        return fail(ErrorCode::InvalidGroupHandle);
    }
    state = &it->second;
    return true;
}

// Each round asks interpret_until for one gesture beyond those already read, which reads at least
// one more chunk. Rounds continue until the code at position exists, or the table is complete
// without it.
bool Feature6501Gestures::GetDescriptorCode(unsigned position, int* code) {
    while (table_.codes().size() <= position) {
        if (table_.complete()) {
            return fail(ErrorCode::NoMoreItems);
        }
        if (!interpret_until(static_cast<unsigned>(table_.gestures().size()))) {
            return false;
        }
    }
    kit::output(code, table_.codes()[position]);
    return true;
}

bool Feature6501Gestures::GetGestureInfo(unsigned index, GestureInfo* info) {
    const auto* g = gesture(index);
    if (g == nullptr) {
        return false;
    }
    kit::output(info, *g);
    return true;
}

// For bit 11 the request carries 01 01 08, and the answer's first byte is tested against mask
// 0x08.
bool Feature6501Gestures::read_bit(int function, std::uint32_t bit, bool& state) {
    const auto answer =
        kit::request(*this, {.function = function,
                             .params = {static_cast<Byte>(bit >> 3), 0x01, mask_of(bit)},
                             .min_length = 1});
    if (!answer) {
        return false;
    }
    state = ((*answer)[0] & mask_of(bit)) != 0;
    return true;
}

// For bit 11 and true the parameters are 01 01 08 08; for false they are 01 01 08 00.
bool Feature6501Gestures::write_bit(int function, std::uint32_t bit, bool value) {
    const Byte mask = mask_of(bit);
    return kit::request(*this, {.function = function,
                                .params = {static_cast<Byte>(bit >> 3), 0x01, mask,
                                           value ? mask : Byte{0x00}}})
        .has_value();
}

// With a group, a value the group already holds answers without a request, and a value read from
// the device is kept in the group for later reads.
bool Feature6501Gestures::GetGestureEnabled(unsigned index, bool* enabled, int group) {
    const auto* g = gesture(index);
    if (g == nullptr) {
        return false;
    }
    if (!g->canEnable) {
        return fail(ErrorCode::NoCapability);
    }
    GroupState* state = nullptr;
    if (!find_group(group, state)) {
        return false;
    }
    if (state != nullptr) {
        if (const auto it = state->enabledValues.find(index); it != state->enabledValues.end()) {
            kit::output(enabled, it->second);
            return true;
        }
    }
    bool value = false;
    if (!read_bit(kGetEnabled, g->enableBit, value)) {
        return false;
    }
    kit::output(enabled, value);
    if (state != nullptr) {
        state->enabledValues[index] = value;
    }
    return true;
}

// In a group, neither index nor capability is checked yet: the value is only recorded as pending.
// The checks run when CommitGroup replays it with group 0.
bool Feature6501Gestures::SetGestureEnabled(unsigned index, bool enabled, int group) {
    GroupState* state = nullptr;
    if (group != 0) {
        if (!find_group(group, state)) {
            return false;
        }
        state->enabledValues[index] = enabled;
        state->enabledPending.insert(index);
        return true;
    }
    const auto* g = gesture(index);
    if (g == nullptr) {
        return false;
    }
    if (!g->canEnable) {
        return fail(ErrorCode::NoCapability);
    }
    if (!ensure_configured()) {
        return false;
    }
    return write_bit(kSetEnabled, g->enableBit, enabled);
}

// In a group, prepare_specs only marks the gesture for preparation at commit; without one, it
// reads the gesture's specs before the bit is read.
bool Feature6501Gestures::GetGestureDiverted(unsigned index, bool* diverted, int group) {
    const auto* g = gesture(index);
    if (g == nullptr) {
        return false;
    }
    if (!g->canDivert) {
        return fail(ErrorCode::NoCapability);
    }
    GroupState* state = nullptr;
    if (!find_group(group, state) || !prepare_specs(index, state)) {
        return false;
    }
    // The preparation may have grown the table: take the record afresh.
    const std::uint32_t bit = table_.gestures()[index].divertBit;
    if (state != nullptr) {
        if (const auto it = state->divertedValues.find(index); it != state->divertedValues.end()) {
            kit::output(diverted, it->second);
            return true;
        }
    }
    bool value = false;
    if (!read_bit(kGetDiverted, bit, value)) {
        return false;
    }
    kit::output(diverted, value);
    if (state != nullptr) {
        state->divertedValues[index] = value;
    }
    return true;
}

// A grouped set also marks the gesture for spec preparation, which CommitGroup runs before any
// divert write.
bool Feature6501Gestures::SetGestureDiverted(unsigned index, bool diverted, int group) {
    GroupState* state = nullptr;
    if (group != 0) {
        if (!find_group(group, state)) {
            return false;
        }
        state->prepareDivert.insert(index);
        state->divertedValues[index] = diverted;
        state->divertedPending.insert(index);
        return true;
    }
    const auto* g = gesture(index);
    if (g == nullptr) {
        return false;
    }
    if (!g->canDivert) {
        return fail(ErrorCode::NoCapability);
    }
    if (!ensure_configured() || !prepare_specs(index, nullptr)) {
        return false;
    }
    return write_bit(kSetDiverted, table_.gestures()[index].divertBit, diverted);
}

// The index must lie within sizes, which holds only the sizes known from the descriptor read so
// far. The answer is cut or zero-padded to the declared size: with size 2, an answer of four bytes
// keeps the first two, and an answer of one byte gets one zero appended.
bool Feature6501Gestures::read_value(int function, unsigned index,
                                     const std::vector<std::uint32_t>& sizes, int group,
                                     GroupValues kept, bool constant, std::vector<Byte>* value) {
    if (index >= sizes.size()) {
        return fail(ErrorCode::NoCapability);
    }
    GroupState* state = nullptr;
    if (!find_group(group, state)) {
        return false;
    }
    if (state != nullptr) {
        const auto& copies = state->*kept;
        if (const auto it = copies.find(index); it != copies.end()) {
            kit::output(value, it->second);
            return true;
        }
    }
    const std::uint32_t size = sizes[index];
    auto answer = kit::request(*this, {.function = function,
                                       .params = {static_cast<Byte>(index), kValueEnd},
                                       .cache_mode = constant ? kit::kCacheable : 0});
    if (!answer) {
        return false;
    }
    answer->resize(size, Byte{0});
    kit::output(value, *answer);
    if (constant && state != nullptr) {
        (state->*kept)[index] = std::move(*answer);
    }
    return true;
}

bool Feature6501Gestures::GetSpecValue(unsigned spec, std::vector<Byte>* value, int group) {
    return read_value(kGetSpec, spec, table_.spec_sizes(), group, &GroupState::specValues, true,
                      value);
}

bool Feature6501Gestures::GetParamDefault(unsigned param, std::vector<Byte>* value, int group) {
    return read_value(kGetParamDefault, param, table_.param_sizes(), group,
                      &GroupState::paramDefaults, true, value);
}

bool Feature6501Gestures::GetParam(unsigned param, std::vector<Byte>* value, int group) {
    // Only values set in the group answer from it: what the device holds is
    // read afresh each time.
    return read_value(kGetParam, param, table_.param_sizes(), group, &GroupState::paramValues,
                      false, value);
}

// Grouped writes are only recorded, and index and size are checked when the commit runs this path
// with group 0. A direct write needs exactly the declared size: param 3 with bytes 10 20 is sent
// as 03 10 20 FF.
bool Feature6501Gestures::SetParam(unsigned param, std::vector<Byte> value, int group) {
    GroupState* state = nullptr;
    if (group != 0) {
        if (!find_group(group, state)) {
            return false;
        }
        state->paramValues[param] = std::move(value);
        state->paramPending.insert(param);
        return true;
    }
    if (param >= table_.param_sizes().size()) {
        return fail(ErrorCode::NoCapability);
    }
    if (value.size() != table_.param_sizes()[param]) {
        return fail(ErrorCode::WrongSize);
    }
    if (!ensure_configured()) {
        return false;
    }
    std::vector<Byte> params{static_cast<Byte>(param)};
    params.insert(params.end(), value.begin(), value.end());
    params.push_back(kValueEnd);
    return kit::request(*this, {.function = kSetParam, .params = params}).has_value();
}

// Handles count up from 1, so no handle is 0, the value that means no group.
int Feature6501Gestures::BeginGroup() {
    ++groupCounter_;
    groups_.try_emplace(groupCounter_);
    return groupCounter_;
}

// Runs a group getter for each index so the group holds the values before use. The first failure
// stops the rest, and values already kept stay in the group.
template <class Getter>
bool Feature6501Gestures::prefetch(int group, const std::vector<unsigned>& indices, Getter getter) {
    if (group == 0 || groups_.find(group) == groups_.end()) {
        return fail(ErrorCode::InvalidGroupHandle);
    }
    for (const unsigned index : indices) {
        if (!(this->*getter)(index, nullptr, group)) {
            return false;
        }
    }
    return true;
}

bool Feature6501Gestures::PrefetchEnabled(int group, std::vector<unsigned> indices) {
    return prefetch(group, indices, &Feature6501Gestures::GetGestureEnabled);
}

bool Feature6501Gestures::PrefetchDiverted(int group, std::vector<unsigned> indices) {
    return prefetch(group, indices, &Feature6501Gestures::GetGestureDiverted);
}

bool Feature6501Gestures::PrefetchParamValues(int group, std::vector<unsigned> params) {
    return prefetch(group, params, &Feature6501Gestures::GetParam);
}

bool Feature6501Gestures::PrefetchParamDefaults(int group, std::vector<unsigned> params) {
    return prefetch(group, params, &Feature6501Gestures::GetParamDefault);
}

bool Feature6501Gestures::PrefetchParams(int group, std::vector<unsigned> params) {
    return prefetch(group, params, &Feature6501Gestures::GetParam);
}

// With group 0, this first reads the index width, once per feature, from the spec of id
// kSpecIndexWidth in the first gesture prepared. It then reads each gesture's field widths and
// count field, once per gesture. Index must name a gesture already in the table.
bool Feature6501Gestures::prepare_specs(unsigned index, GroupState* group) {
    if (group != nullptr) {
        group->prepareDivert.insert(index);
        return true;
    }
    // Each read is tried once: a failure is not retried by later calls.
    if (!indexWidthRead_) {
        change_table([&] { indexWidthRead_ = true; });
        for (const auto& spec : table_.gestures()[index].specs) {
            if (spec.id != kSpecIndexWidth) {
                continue;
            }
            std::vector<Byte> value;
            if (!GetSpecValue(spec.index, &value, 0)) {
                return false;
            }
            // An empty spec value leaves the width at 0.
            change_table([&] { indexWidth_ = value.empty() ? 0 : value[0]; });
            break;
        }
    }
    if (!table_.gestures()[index].specsRead) {
        change_table([&] { table_.gestures()[index].specsRead = true; });
        const auto specs = table_.gestures()[index].specs;
        for (const auto& spec : specs) {
            if (spec.id == kSpecFieldWidths) {
                std::vector<Byte> widths;
                if (!GetSpecValue(spec.index, &widths, 0)) {
                    return false;
                }
                change_table([&] { table_.gestures()[index].fieldWidths = std::move(widths); });
            } else if (spec.id == kSpecCountField) {
                std::vector<Byte> count;
                if (!GetSpecValue(spec.index, &count, 0)) {
                    return false;
                }
                // A count value shorter than two bytes leaves countField unchanged.
                if (count.size() >= 2) {
                    change_table(
                        [&] { table_.gestures()[index].countField = payload::be16(count, 0); });
                }
            }
        }
    }
    return true;
}

// Replays in a fixed order: enable writes, then spec preparation for marked gestures, then divert
// writes, then parameter writes. Each replay goes through the group-0 setter, so the checks
// skipped when the group recorded a value run here.
bool Feature6501Gestures::CommitGroup(int group) {
    const auto it = groups_.find(group);
    if (group == 0 || it == groups_.end()) {
        return fail(ErrorCode::InvalidGroupHandle);
    }
    // A failing step keeps its own and the later sets, and the group, so a
    // second commit retries from there.
    auto& state = it->second;
    for (const unsigned index : state.enabledPending) {
        if (!SetGestureEnabled(index, state.enabledValues[index], 0)) {
            return false;
        }
    }
    state.enabledPending.clear();
    for (const unsigned index : state.prepareDivert) {
        // gesture() reads the descriptor far enough for prepare_specs to index the record, and
        // fails for an index the table does not have.
        if (gesture(index) == nullptr || !prepare_specs(index, nullptr)) {
            return false;
        }
    }
    state.prepareDivert.clear();
    for (const unsigned index : state.divertedPending) {
        if (!SetGestureDiverted(index, state.divertedValues[index], 0)) {
            return false;
        }
    }
    state.divertedPending.clear();
    for (const unsigned param : state.paramPending) {
        if (!SetParam(param, state.paramValues[param], 0)) {
            return false;
        }
    }
    state.paramPending.clear();
    // Only a fully successful commit closes the group; its handle is invalid afterwards.
    groups_.erase(it);
    return true;
}

} // namespace portix
