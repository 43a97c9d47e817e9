/*
 * Both parsers cut the text into trimmed key and value pairs through one shared walk. The pointer
 * parser copies two values straight into its result, while the manifest parser hands each pair to
 * a builder that collects one record at a time. A record is stored only when the next "file" line
 * or the end of the text closes it, so its locale can depend on tags read up to that point, but
 * not on later ones.
 */
#include "manifest/manifest.h"

#include <limits>
#include <unordered_set>

#include "engine/text.h"
#include "frontend/options.h"

namespace zenthra {

namespace {

// Optional sign, then digits up to the first other character; no digits gives 0.
// Out-of-range values saturate at T's limits instead of overflowing.
template <typename T>
T parse_number(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // Accumulate towards the sign's limit so that the minimum value is reachable.
  const T limit = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  T value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const T digit = static_cast<T>(s[i] - '0');
    if (negative) {
      // Tested before multiplying, because signed overflow is undefined. For INT32 with value
      // -214748364, digit 8 gives (limit + 8) / 10 = -214748364, so it is accepted and reaches the
      // minimum exactly; digit 9 gives -214748363, so the limit is returned.
      if (value < (limit + digit) / 10) return limit;
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (limit - digit) / 10) return limit;
      value = static_cast<T>(value * 10 + digit);
    }
  }
  return value;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Calls f(key, value) for every line that holds a "=", in order, both trimmed.
template <typename F>
void for_each_entry(std::string_view text, F&& f) {
  for_each_line(text, [&](std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      f(trim_view(line.substr(0, eq)), trim_view(line.substr(eq + 1)));
    }
  });
}

class ManifestBuilder {
 public:
  explicit ManifestBuilder(std::string location) { manifest_.location = std::move(location); }

  void entry(std::string_view key, std::string_view value) {
    if (key == "version") {
      manifest_.version = parse_number<std::int32_t>(value);
    } else if (key == "file") {
      // With no record open yet, this only discards a name, size or path read before the first
      // "file" line.
      close_record();
      open_ = true;
    } else if (key == "name") {
      name_ = value;
    } else if (key == "size") {
      size_ = parse_number<std::int64_t>(value);
    } else if (key == "path") {
      path_ = value;
    } else if (key == "serverpath") {
      if (starts_with(value, kLocalePrefix)) add_locale(value.substr(kLocalePrefix.size()));
    } else if (key == "tag") {
      if (!is_ignored_tag(value)) add_locale(value);
    }
  }

  Manifest finish() {
    // The last record has no following "file" line to close it.
    close_record();
    return std::move(manifest_);
  }

 private:
  static constexpr std::string_view kLocalePrefix = "locale_";

  static bool is_ignored_tag(std::string_view tag) {
    for (std::string_view ignored : {"base", "OSX", "Win", "ALT", "EXP1", "EXP2", "EXP3", "EXP4"}) {
      if (tag == ignored) return true;
    }
    return false;
  }

  void add_locale(std::string_view tag) {
    if (!is_locale_tag(tag)) return;
    // The set tells whether the tag is new and the vector keeps the order, so both must change
    // together.
    if (known_.emplace(tag).second) manifest_.locales.emplace_back(tag);
  }

  std::string locale_of_record() const {
    const std::string_view name = name_;
    if (starts_with(name, "Data/Interface/")) return "";
    const std::string_view path = path_;
    if (starts_with(path, kLocalePrefix) && path.size() > kLocalePrefix.size()) {
      return std::string(path.substr(kLocalePrefix.size()));
    }
    const std::size_t first = name.find('/');
    if (first == std::string_view::npos) return "";
    const std::size_t second = name.find('/', first + 1);
    if (second == std::string_view::npos) return "";
    // In "Data/enUS/x.MPQ" the slashes stand at 4 and 9, so this takes 4 characters from 5,
    // "enUS". An ordinary folder name in that place is not in known_ and leaves the file
    // locale-neutral.
    std::string candidate(name.substr(first + 1, second - first - 1));
    return known_.count(candidate) != 0 ? candidate : std::string();
  }

  void close_record() {
    if (open_ && !name_.empty()) {
      // Worked out before name_ is moved away below, since it reads name_.
      std::string locale = locale_of_record();
      manifest_.files.push_back(ManifestFile{std::move(name_), size_, std::move(locale)});
    }
    // Reset even when nothing was stored, so that a record without a "size" or "path" line cannot
    // inherit the previous one's.
    name_.clear();
    size_ = -1;
    path_.clear();
    open_ = false;
  }

  Manifest manifest_;
  std::unordered_set<std::string> known_;  // the entries of manifest_.locales
  std::string name_;
  std::int64_t size_ = -1;
  std::string path_;
  bool open_ = false;
};

}  // namespace

ManifestPointer parse_pointer(std::string_view text) {
  ManifestPointer pointer;
  for_each_entry(text, [&](std::string_view key, std::string_view value) {
    if (key == "location") {
      pointer.location = value;
    } else if (key == "manifest_partial") {
      pointer.manifestPartial = value;
    }
  });
  return pointer;
}

Manifest parse_manifest(std::string_view text, std::string location) {
  ManifestBuilder builder(std::move(location));
  for_each_entry(text,
                 [&](std::string_view key, std::string_view value) { builder.entry(key, value); });
  return builder.finish();
}

}  // namespace zenthra
