/*
 * Counts the bytes held against a fixed limit in one State shared by the budget and its
 * reservations. A reservation grows by waiting for others to give back room, and returns all its
 * bytes when it ends, is destroyed or is overwritten by a move. holding() ties a reservation's
 * life to a data buffer's.
 */
#include "platform/foundation/ByteBudget.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace platform {

struct ByteBudget::State {
  explicit State(std::size_t limit) : limit(limit) {}
  const std::size_t limit;
  std::mutex mutex;
  std::condition_variable released;
  std::size_t held = 0;
};

ByteBudget::ByteBudget(std::size_t limit) : state_(std::make_shared<State>(limit)) {}

std::size_t ByteBudget::limit() const { return state_->limit; }

std::size_t ByteBudget::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

ByteBudget::Reservation::~Reservation() { end(); }

ByteBudget::Reservation::Reservation(Reservation&& other) noexcept
    : state_(std::move(other.state_)), bytes_(std::exchange(other.bytes_, 0)) {}

ByteBudget::Reservation& ByteBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    end();
    state_ = std::move(other.state_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void ByteBudget::Reservation::end() noexcept {
  if (!state_ || bytes_ == 0) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->held -= bytes_;
  }
  state_->released.notify_all();
  bytes_ = 0;
}

bool ByteBudget::Reservation::growTo(std::size_t bytes, std::chrono::nanoseconds wait) {
  if (bytes <= bytes_) return true;
  // A size over the whole limit can never fit, so it fails without waiting.
  if (!state_ || bytes > state_->limit) return false;
  const std::size_t more = bytes - bytes_;
  std::unique_lock lock(state_->mutex);
  // Only the difference is waited for; for example, with a limit of 100 and 70 held, growing from
  // 10 to 50 needs 40, so it waits until at least 10 more are released.
  const bool room = state_->released.wait_for(lock, wait, [&] { return state_->limit - state_->held >= more; });
  if (!room) return false;
  state_->held += more;
  bytes_ = bytes;
  return true;
}

SharedData ByteBudget::holding(Data data, Reservation reservation) {
  struct Held {
    Data data;
    Reservation reservation;
  };
  auto held = std::make_shared<Held>(Held{std::move(data), std::move(reservation)});
  // The handle points at the data but is built from the shared Held, so the reservation ends with
  // Held's last owner.
  return SharedData(held, &held->data);
}

}  // namespace platform
