#include "platform/standard_streams.h"

namespace zenthra {

// The C runtime on Windows keeps its standard streams apart from the handles that files
// and sockets get, so nothing can take their place.
void ensure_standard_streams() {}

}  // namespace zenthra
