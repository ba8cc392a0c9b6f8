/*
 * One mutex guards the firmware text and location, so each accessor sees them consistently; the
 * armed check is a separate atomic outside that lock.
 */
#include "device/FirmwareRecord.hpp"

namespace portix {

std::string FirmwareRecord::text() const {
    std::lock_guard lock(record_mutex_);
    return text_;
}

void FirmwareRecord::clear_text() {
    std::lock_guard lock(record_mutex_);
    text_.clear();
}

bool FirmwareRecord::bind(const std::string& text) {
    std::lock_guard lock(record_mutex_);
    // Holding the same text again also returns true.
    if (!text_.empty() && text_ != text) {
        return false;
    }
    text_ = text;
    return true;
}

std::string FirmwareRecord::suffix() const {
    std::lock_guard lock(record_mutex_);
    if (text_.empty()) {
        return {};
    }
    // substr copes with shorter texts: a seven-character text is shown whole.
    return " (" + text_.substr(0, 12) + ")";
}

FirmwareRecord::Location FirmwareRecord::location() const {
    std::lock_guard lock(record_mutex_);
    return location_;
}

void FirmwareRecord::set_feature(int index, int version) {
    std::lock_guard lock(record_mutex_);
    location_.index = index;
    location_.version = version;
}

void FirmwareRecord::set_entity(int entity) {
    std::lock_guard lock(record_mutex_);
    location_.entity = entity;
}

void FirmwareRecord::record_reply(const Location& location, const std::string& text,
                                  bool take_text) {
    std::lock_guard lock(record_mutex_);
    // The whole location is replaced, entity included.
    location_ = location;
    if (take_text) {
        text_ = text;
    }
}

void FirmwareRecord::forget() {
    std::lock_guard lock(record_mutex_);
    text_.clear();
    location_ = Location{};
    check_armed_.store(false);
}

} // namespace portix
