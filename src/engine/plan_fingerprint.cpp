/*
 * Joins the plan's sources and artifacts into one tagged text and hashes it; altering a tag,
 * separator or loop order changes the fingerprint of an unchanged plan.
 */
#include "engine/plan_fingerprint.h"

#include "formats/md5.h"

namespace zenthra {

std::string plan_fingerprint(const Recipe& plan) {
  std::string text;
  for (const MpqSource& mpq : plan.mpqs) {
    text += "M|" + mpq.url + "|" + std::to_string(mpq.size) + "\n";
  }
  for (const ZipSource& zip : plan.zips) {
    text += "Z|" + zip.url + "\n";
  }
  for (const Artifact& a : plan.artifacts) {
    text += "A|" + a.path + "|" + std::to_string(a.size) + "|" + a.url + "|" + a.md5 + "\n";
  }
  return md5_hex(text);
}

}  // namespace zenthra
