/*
 * Keeps one process-wide flag that handlers set, running code polls and a new watch clears.
 */
#include "platform/interrupt.h"

#include <atomic>

namespace zenthra {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // safe in a signal handler

}  // namespace

bool interrupt_requested() {
  return requested.load(std::memory_order_relaxed);
}

bool note_interrupt() {
  // One atomic step, so of two simultaneous events only one gets false.
  return requested.exchange(true);
}

void forget_interrupt() {
  requested = false;
}

void throw_if_interrupted() {
  if (interrupt_requested()) throw RunInterrupted();
}

}  // namespace zenthra
