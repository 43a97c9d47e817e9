#include "engine/resume.h"

namespace zenthra {

TrustedPrefix trusted_prefix(std::int64_t onDisk, std::int64_t recorded, std::int64_t knownSize) {
  if (recorded <= 0) return {};
  if (onDisk < recorded || (knownSize >= 0 && recorded > knownSize)) {
    return {.length = 0, .withdraw = true};
  }
  return {.length = recorded, .withdraw = false};
}

}  // namespace zenthra
