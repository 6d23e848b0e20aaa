// Unique<T, Close, Null>: the owner every resource of the library is held
// by, whatever kind of value names it.
#ifndef QPI_COMMON_UNIQUE_H
#define QPI_COMMON_UNIQUE_H

#include <utility>

namespace qpi {

// The one owner of a resource held as a value of type T (a pointer, a
// descriptor): `Close` releases it unless it is `Null`. Moves, never copies.
template <typename T, auto Close, T Null = T{}> class Unique {
  public:
    Unique() noexcept = default;
    explicit Unique(T value) noexcept : value_(value) {}
    Unique(Unique &&other) noexcept : value_(std::exchange(other.value_, Null))
    {
    }
    Unique &operator=(Unique &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.value_, Null));
        return *this;
    }
    Unique(const Unique &) = delete;
    Unique &operator=(const Unique &) = delete;
    ~Unique() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Null; }
    // For a service that hands the resource out through a parameter.
    T *out() noexcept
    {
        reset();
        return &value_;
    }
    // Hands the resource over; the owner no longer releases it.
    T release() noexcept { return std::exchange(value_, Null); }
    void reset(T value = Null) noexcept
    {
        if (value_ != Null)
            Close(value_);
        value_ = value;
    }

  private:
    T value_ = Null;
};

} // namespace qpi

#endif // QPI_COMMON_UNIQUE_H
