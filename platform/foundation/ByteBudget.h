#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/foundation/Data.h"

namespace platform {

// A limit on the bytes that several threads hold at once: a holder reserves room before it holds
// more, and the room comes back when its reservation ends. A holder that finds no room waits a
// little for others to give some back. Any thread.
class ByteBudget {
  struct State;

 public:
  // A share of the budget, held until it ends (destroyed or moved from). Belongs to one thread at
  // a time.
  class Reservation {
   public:
    Reservation() = default;
    ~Reservation();
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    std::size_t bytes() const { return bytes_; }
    // Grows this share to `bytes` in all, waiting up to `wait` for the room. False, with the share
    // unchanged, when the room did not come in time (at once when `bytes` exceeds the limit itself).
    bool growTo(std::size_t bytes, std::chrono::nanoseconds wait);

   private:
    friend class ByteBudget;
    explicit Reservation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void end() noexcept;

    std::shared_ptr<State> state_;
    std::size_t bytes_ = 0;
  };

  explicit ByteBudget(std::size_t limit);

  std::size_t limit() const;
  // The bytes reserved now.
  std::size_t held() const;
  // A share of nothing yet, to grow as the holder needs.
  Reservation reservation() const { return Reservation(state_); }

  // `data`, shared, with `reservation` ending when the last holder of the body lets it go.
  static SharedData holding(Data data, Reservation reservation);

 private:
  std::shared_ptr<State> state_;  // shared with the reservations, which may outlive the budget
};

}  // namespace platform
