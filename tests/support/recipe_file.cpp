/*
 * Saves recipes as lines of text and reads them back. write_recipe_file flattens the nested lists,
 * and read_recipe_file rebuilds them from line order alone: a "recipe", "zip", "mpq" or "artifact"
 * line starts a new element, and the detail lines after it fill in the latest one. The two
 * functions must therefore agree on keys and order. Values pass through escape and unescape, which
 * keeps line breaks and tabs from being taken for structure.
 */
#include "support/recipe_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zenthra::testing {

namespace {

// One field per line: "<key>\t<value>", values escaped so that any bytes fit.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      // The backslash is escaped too, or a value holding a real backslash and an n would come back
      // as a line break.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to combine with and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    // Characters other than n, r and t stand for themselves, which is how a doubled backslash
    // becomes one.
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

void put(std::ostream& out, const char* key, const std::string& value) {
  out << key << '\t' << escape(value) << '\n';
}

}  // namespace

void write_recipe_file(const std::string& path, const std::vector<Recipe>& recipes) {
  // Binary mode keeps line ends as written, on reading as well.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Recipe& r : recipes) {
    put(out, "recipe", r.version);
    put(out, "build", r.build);
    put(out, "repairBase", r.repairBase);
    for (const ZipSource& z : r.zips) {
      // The key line goes first because the reader creates the element on it and attaches the URL
      // to the last one.
      put(out, "zip", z.key);
      put(out, "zip.url", z.url);
    }
    for (const MpqSource& m : r.mpqs) {
      put(out, "mpq", m.key);
      put(out, "mpq.url", m.url);
      put(out, "mpq.size", std::to_string(m.size));
      for (const RegionSize& rs : m.regionSizes) {
        // Joined as one value, for example "eu=1024", and split again at the first equals sign.
        put(out, "mpq.regionSize", rs.region + "=" + std::to_string(rs.size));
      }
    }
    for (const RegionHash& h : r.manifestHashes) put(out, "manifestHash", h.region + "=" + h.hash);
    for (const Artifact& a : r.artifacts) {
      put(out, "artifact", a.path);
      put(out, "a.md5", a.md5);
      // Stored as the enum's number, so renumbering SourceKind changes what existing files mean.
      put(out, "a.kind", std::to_string(static_cast<int>(a.kind)));
      put(out, "a.zipKey", a.zipKey);
      put(out, "a.mpqKey", a.mpqKey);
      put(out, "a.mpqPath", a.mpqPath);
      put(out, "a.patchMpqKey", a.patchMpqKey);
      put(out, "a.patchPath", a.patchPath);
      put(out, "a.content", a.content);
      put(out, "a.url", a.url);
      put(out, "a.size", std::to_string(a.size));
      put(out, "a.locale", a.locale);
      put(out, "a.optional", a.optional ? "1" : "0");
    }
  }
  // A failed write leaves the stream in a failed state, so this one check after the flush covers
  // the earlier lines too.
  if (!out.flush()) throw std::runtime_error("cannot write recipe file " + path);
}

std::vector<Recipe> read_recipe_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open recipe file " + path);
  std::vector<Recipe> recipes;
  std::string line;
  auto split = [](const std::string& v) {
    const std::size_t eq = v.find('=');
    // Splits at the first equals sign, so the second part may contain more of them.
    return std::pair(v.substr(0, eq), v.substr(eq + 1));
  };
  while (std::getline(in, line)) {
    // The first tab ends the key; tabs inside a value were escaped. Lines without a tab, blank
    // ones included, are passed over.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string key = line.substr(0, tab);
    const std::string value = unescape(line.substr(tab + 1));
    if (key == "recipe") {
      recipes.emplace_back().version = value;
      continue;
    }
    // Keeps back() below from being called on an empty list.
    if (recipes.empty()) throw std::runtime_error("recipe file: field before a recipe");
    // Taken anew for each line, since adding a recipe can move the earlier ones in memory.
    Recipe& r = recipes.back();
    if (key == "build")
      r.build = value;
    else if (key == "repairBase")
      r.repairBase = value;
    else if (key == "zip")
      r.zips.push_back({value, ""});
    else if (key == "zip.url")
      r.zips.back().url = value;
    else if (key == "mpq")
      r.mpqs.push_back({value, "", 0, {}});
    else if (key == "mpq.url")
      r.mpqs.back().url = value;
    else if (key == "mpq.size")
      r.mpqs.back().size = std::stoll(value);
    else if (key == "mpq.regionSize") {
      auto [region, size] = split(value);
      // std::stoll throws when the text does not start with a number, so a malformed size ends the
      // reading.
      r.mpqs.back().regionSizes.push_back({region, std::stoll(size)});
    } else if (key == "manifestHash") {
      auto [region, hash] = split(value);
      r.manifestHashes.push_back({region, hash});
    } else if (key == "artifact") {
      r.artifacts.emplace_back().path = value;
    } else {
      // Keys not handled above belong to the latest artifact, so its "artifact" line must come
      // before them. A key unknown to this chain changes nothing.
      Artifact& a = r.artifacts.back();
      if (key == "a.md5")
        a.md5 = value;
      else if (key == "a.kind")
        a.kind = static_cast<SourceKind>(std::stoi(value));
      else if (key == "a.zipKey")
        a.zipKey = value;
      else if (key == "a.mpqKey")
        a.mpqKey = value;
      else if (key == "a.mpqPath")
        a.mpqPath = value;
      else if (key == "a.patchMpqKey")
        a.patchMpqKey = value;
      else if (key == "a.patchPath")
        a.patchPath = value;
      else if (key == "a.content")
        a.content = value;
      else if (key == "a.url")
        a.url = value;
      else if (key == "a.size")
        a.size = std::stoll(value);
      else if (key == "a.locale")
        a.locale = value;
      else if (key == "a.optional")
        a.optional = value == "1";
    }
  }
  return recipes;
}

}  // namespace zenthra::testing
