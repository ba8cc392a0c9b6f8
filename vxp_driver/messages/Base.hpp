#pragma once

#include <cstdint>
#include <typeinfo>

namespace Norv::Message {

// One piece of work for the driver thread. Equal messages (same kind, same
// key fields) replace each other while queued.
class Base {
public:
    explicit Base(std::uint32_t id) : id_(id) {}
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    virtual ~Base() = default;

    std::uint32_t id() const { return id_; }
    virtual bool equals(const Base& other) const = 0;

protected:
    // The other message as this kind, when it is exactly this kind with the
    // same id; otherwise null.
    template <class Kind>
    static const Kind* same_kind(const Kind& self, const Base& other) {
        const auto* kind = dynamic_cast<const Kind*>(&other);
        if (kind == nullptr || typeid(other) != typeid(self) || other.id() != self.id()) {
            return nullptr;
        }
        return kind;
    }

private:
    const std::uint32_t id_;
};

} // namespace Norv::Message
