#include "platform/standard_streams.h"
#include "platform/windows_api.h"

namespace zenthra {

// The C runtime on Windows keeps its standard streams apart from the handles that files
// and sockets get, so nothing can take their place. What the console needs is its code
// pages: the program's texts are UTF-8 (the code page its manifest sets), and a console
// otherwise shows and reads the OEM code page. Without a console the calls fail harmlessly.
void ensure_standard_streams() {
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
}

}  // namespace zenthra
