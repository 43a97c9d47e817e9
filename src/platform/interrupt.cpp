#include "platform/interrupt.h"

namespace zenthra {

void throw_if_interrupted() {
  if (interrupt_requested()) throw RunInterrupted();
}

}  // namespace zenthra
