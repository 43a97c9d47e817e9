/*
 * Builds the two client settings texts and writes them through the folder gate, taking both target
 * names from wtf_file_paths, so the list a caller gets matches what is written.
 */
#include "state/wtf.h"

#include <stdexcept>

#include "engine/folder_gate.h"
#include "frontend/options.h"

namespace zenthra {

void write_wtf_files(const FolderGate& folder, const std::string& realmlist,
                     const std::string& locale, std::int32_t width, std::int32_t height) {
  folder.make_folders(folder.file("WTF"));
  const std::string runOnce = "SET realmlist \"" + realmlist +
                              "\"\n"
                              "SET gxWindow \"1\"\n"
                              "SET gxMaximize \"0\"\n"
                              "SET gxResolution \"" +
                              std::to_string(width) + "x" + std::to_string(height) + "\"\n";
  // Element 0 does not contain the locale, so it can be used before the tag is checked.
  folder.write_whole(folder.file(wtf_file_paths(locale)[0]), runOnce);

  // The tag becomes a folder name, so only four letters are let through.
  if (!is_locale_tag(locale)) {
    throw std::runtime_error("invalid locale for realmlist path: " + locale);
  }
  folder.make_folders(folder.file("Data/" + locale));
  folder.write_whole(folder.file(wtf_file_paths(locale)[1]),
                     "set realmlist \"" + realmlist + "\"\n");
}

std::vector<std::string> wtf_file_paths(const std::string& locale) {
  // write_wtf_files picks these by index, so their order matters; "enUS" gives
  // "Data/enUS/realmlist.wtf" second, inside the folder made just before that write.
  return {"WTF/RunOnce.wtf", "Data/" + locale + "/realmlist.wtf"};
}

}  // namespace zenthra
