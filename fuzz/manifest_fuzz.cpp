// Any bytes as a manifest and as a pointer text: no crash, and nothing the plan
// selects from them may leave the install tree or the output folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "manifest/manifest.h"
#include "manifest/plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zenthra::parse_pointer(text);
  const zenthra::Manifest manifest = zenthra::parse_manifest(text, "http://h/");
  for (zenthra::RunMode mode :
       {zenthra::RunMode::client, zenthra::RunMode::data, zenthra::RunMode::locale}) {
    for (const zenthra::Artifact& a :
         zenthra::select_files(manifest, manifest.locales, mode, true)) {
      if (a.path.empty() || a.size <= 0 || !zenthra::is_safe_relative(a.path) ||
          !zenthra::in_install_tree(a.path)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
