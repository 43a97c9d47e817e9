/*
 * Builds Artifact records from literal recipe values. Each builder ends up in with_kind, which
 * sets path, digest and kind; the builder then adds the fields its source needs, so everything
 * else keeps the struct's defaults. The MPQ builders are layered: the patched form calls the
 * six-argument one, which calls the four-argument one. Keys and digests are stored as given,
 * without a check against any recipe.
 */
#include "catalog/artifact.h"

#include <utility>

namespace zenthra {

namespace {
Artifact with_kind(std::string path, std::string md5, SourceKind kind) {
  Artifact a;
  a.path = std::move(path);
  a.md5 = std::move(md5);
  a.kind = kind;
  return a;
}
}  // namespace

Artifact make_repair_artifact(std::string path, std::string md5) {
  return with_kind(std::move(path), std::move(md5), SourceKind::Repair);
}

Artifact make_zip_artifact(std::string path, std::string md5, std::string zipKey) {
  Artifact a = with_kind(std::move(path), std::move(md5), SourceKind::Zip);
  a.zipKey = std::move(zipKey);
  return a;
}

Artifact make_mpq_patched_artifact(std::string path, std::string md5, std::string mpqKey,
                                   std::string mpqPath, std::string patchMpqKey,
                                   std::string patchPath) {
  Artifact a = make_mpq_artifact(std::move(path), std::move(md5), std::move(mpqKey),
                                 std::move(mpqPath), std::move(patchMpqKey), std::move(patchPath));
  // The six-argument overload has set Mpq, so the kind must be replaced after the call.
  a.kind = SourceKind::MpqPatched;
  return a;
}

Artifact make_mpq_artifact(std::string path, std::string md5, std::string mpqKey,
                           std::string mpqPath) {
  Artifact a = with_kind(std::move(path), std::move(md5), SourceKind::Mpq);
  a.mpqKey = std::move(mpqKey);
  a.mpqPath = std::move(mpqPath);
  return a;
}

// With an empty patchMpqKey the result counts as unpatched, though patchPath is still stored.
Artifact make_mpq_artifact(std::string path, std::string md5, std::string mpqKey,
                           std::string mpqPath, std::string patchMpqKey, std::string patchPath) {
  Artifact a =
      make_mpq_artifact(std::move(path), std::move(md5), std::move(mpqKey), std::move(mpqPath));
  a.patchMpqKey = std::move(patchMpqKey);
  a.patchPath = std::move(patchPath);
  return a;
}

Artifact make_generated_artifact(std::string path, std::string md5, std::string content) {
  Artifact a = with_kind(std::move(path), std::move(md5), SourceKind::Generated);
  a.content = std::move(content);
  return a;
}

}  // namespace zenthra
