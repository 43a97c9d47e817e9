#include "state/wtf.h"

#include <stdexcept>

#include "engine/fs.h"
#include "frontend/options.h"

namespace zenthra {

void write_wtf_files(const std::string& outDir, const std::string& realmlist,
                     const std::string& locale, std::int32_t width, std::int32_t height) {
  const std::string wtfDir = outDir + "/WTF";
  create_directories(wtfDir);
  const std::string runOnce = "SET realmlist \"" + realmlist +
                              "\"\n"
                              "SET gxWindow \"1\"\n"
                              "SET gxMaximize \"0\"\n"
                              "SET gxResolution \"" +
                              std::to_string(width) + "x" + std::to_string(height) + "\"\n";
  write_file(outDir + "/" + wtf_file_paths(locale)[0], runOnce);

  // The tag becomes a folder name, so only four letters are let through.
  if (!is_locale_tag(locale)) {
    throw std::runtime_error("invalid locale for realmlist path: " + locale);
  }
  create_directories(outDir + "/Data/" + locale);
  write_file(outDir + "/" + wtf_file_paths(locale)[1], "set realmlist \"" + realmlist + "\"\n");
}

std::vector<std::string> wtf_file_paths(const std::string& locale) {
  return {"WTF/RunOnce.wtf", "Data/" + locale + "/realmlist.wtf"};
}

}  // namespace zenthra
