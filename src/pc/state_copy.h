// One pass over a part of the state of a run: saving appends every field to a buffer, restoring
// reads them back in the same order, and listing notes where each field lies in memory (for the
// test that no global is left out). Every unit whose globals change while the program runs gives
// a copy function beside its reset that copies its state struct whole: the PC's devices
// (pc/power.h passes over them all) and the game's units.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace pc {

class StateCopy {
  public:
    struct Place {
        const void* at;
        size_t size;
    };

    // Saving: every field is appended to `out`.
    explicit StateCopy(std::vector<uint8_t>& out) : way_(Way::save), out_(&out) {}
    // Restoring: the fields are read from `bytes`, from `offset` on.
    StateCopy(const std::vector<uint8_t>& bytes, size_t offset)
        : way_(Way::restore), in_(&bytes), at_(offset) {}
    // Listing: only where each field lies is kept.
    explicit StateCopy(std::vector<Place>& places) : way_(Way::list), places_(&places) {}

    template <typename T> void field(T& value) {
        static_assert(std::is_trivially_copyable_v<T>, "a state field is plain data");
        raw(&value, sizeof value);
    }
    template <typename T> void field(volatile T& value) {
        if (way_ == Way::list) {
            places_->push_back({const_cast<const T*>(&value), sizeof(T)});
            return;
        }
        T plain = value;
        field(plain);
        if (way_ == Way::restore) value = plain;
    }
    void raw(void* data, size_t size);

    bool restoring() const { return way_ == Way::restore; }
    // False when a restore ran past the end of its bytes (a state cut short).
    bool ok() const { return ok_; }
    // Restoring: where the next field would be read.
    size_t offset() const { return at_; }

  private:
    enum class Way : uint8_t { save, restore, list };
    Way way_;
    std::vector<uint8_t>* out_ = nullptr;
    const std::vector<uint8_t>* in_ = nullptr;
    std::vector<Place>* places_ = nullptr;
    size_t at_ = 0;
    bool ok_ = true;
};

inline void StateCopy::raw(void* data, size_t size) {
    switch (way_) {
    case Way::save: {
        const auto* p = static_cast<const uint8_t*>(data);
        out_->insert(out_->end(), p, p + size);
        break;
    }
    case Way::restore:
        if (!ok_ || at_ > in_->size() || in_->size() - at_ < size) {
            ok_ = false;
            return;
        }
        std::memcpy(data, in_->data() + at_, size);
        at_ += size;
        break;
    case Way::list: places_->push_back({data, size}); break;
    }
}

} // namespace pc
