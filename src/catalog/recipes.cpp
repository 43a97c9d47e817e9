/*
 * Holds the built-in recipes as code and hands out shared, read-only instances by version.
 * find_recipe builds a recipe on the first request for it, through the maker for that version,
 * which fills in the sources first and then the artifacts that refer to them by key. Addresses and
 * pointer texts take their hosts from the build settings and are stored in their EU form; changing
 * them for another region is left to apply_region, working on a plan and not on these instances.
 */
#include "catalog/recipes.h"

#include "build_config.h"
#include "formats/md5.h"

namespace zenthra {

namespace {

constexpr std::string_view kDefaultCdnHost = "dist.blizzard.com.edgesuite.net";
// A character array rather than a string_view, because the conditional in make_recipe_434 needs a
// type that converts implicitly to std::string.
constexpr const char kPointer434Digest[] = "F8E7D7BA6CDE053B1A9F85BD36980A72";

std::string pointer_text(const std::string& tree, const std::string& manifest) {
  return "version=2\r\nserver=akamai\r\n\tlocation=" + dist_base() + "/wow-pod-retail/EU/" + tree +
         ".direct/\r\nmanifest_partial=" + manifest + "\r\n";
}

// This recipe has no MPQ sources and no manifestHashes. With an empty hash list rewrite_pointer
// returns its input, so the pointer text is the same for every region and a fixed digest can go
// with it.
Recipe make_recipe_434() {
  Recipe r;
  r.version = "4.3.4";
  r.build = "15595";
  r.repairBase = dist_base() + "/repair/wow";
  r.zips = {{"live64", media_base() + "/downloads/wow-installers/live/WoWLive-64-Win-15595.zip"}};
  const std::string pointer = pointer_text_434();
  // The host is part of the pointer text, so the constant digest fits only the default host; for
  // another one it is computed from the text itself. The string_view makes this a comparison of
  // characters, not of pointers.
  const std::string pointerDigest =
      std::string_view(build::kCdnHost) == kDefaultCdnHost ? kPointer434Digest : md5_hex(pointer);
  // Each ZIP artifact's last argument must match the key in r.zips above. Its path also names the
  // member inside the archive, so renaming the output would change what is looked up.
  r.artifacts = {
      make_repair_artifact("Wow.exe", "DE5A2E274F2D3F2B89A2E6EC9CD8FD2A"),
      make_repair_artifact("WowError.exe", "78766BBBFC6F9E5DA5D930CB11F0A1E1"),
      make_repair_artifact("BackgroundDownloader.exe", "E1FC69A72E4E23A96DBD535B372974A8"),
      make_repair_artifact("Battle.net.dll", "24433A51A32335A39D2AF8CB55C467D3"),
      make_repair_artifact("Blizzard Updater.exe", "82EF43D5F8D1B1C87C3505ECD241FFF6"),
      make_repair_artifact("dbghelp.dll", "4003E34416EBD25E4C115D49DC15E1A7"),
      make_repair_artifact("divxdecoder.dll", "57E72CAE12091DAFA29A8E4DB8B4F1D1"),
      make_repair_artifact("ijl15.dll", "1AA06C81A0621E277E755B965B5E4B5F"),
      make_repair_artifact("unicows.dll", "E1102CEDF0C818984C2ACA2A666D4C5F"),
      make_repair_artifact("Microsoft.VC80.CRT.manifest", "D34B3DA03C59F38A510EAA8CCC151EC7"),
      make_repair_artifact("msvcr80.dll", "1169436EE42F860C7DB37A4692B38F0E"),
      make_repair_artifact("Repair.exe", "E198F00FE056B24ED58B36E1C6A048F4"),
      make_repair_artifact("Launcher.exe", "C7C7121E1DD819088403F514FEBD06BA"),
      make_zip_artifact("Wow-64.exe", "5ACD2205377352083D2D98B89F48B602", "live64"),
      make_zip_artifact("Battle.net-64.dll", "5CA22973EDF3D10F9C69297A1EB28058", "live64"),
      make_zip_artifact("MovieProxy.exe", "37EC741FCBDEEBD01F90D9877D872EA1", "live64"),
      make_generated_artifact("WoW.mfil", pointerDigest, pointer),
  };
  return r;
}

Recipe make_recipe_548() {
  Recipe r;
  r.version = "5.4.8";
  r.build = "18414";
  r.repairBase = dist_base() + "/repair/wow";
  // Keeps the wow-pod-retail marker and the /EU/ segment after it, without which rewrite_region
  // would leave the MPQ addresses unchanged for NA.
  const std::string tree = dist_base() + "/wow-pod-retail/EU/15890.direct/";
  // The size field starts out as the EU value. For NA, apply_region moves final from 21729424 to
  // 21729944, while base has no regional rows and stays at 31096584.
  r.mpqs = {
      {"base", tree + "Data/base-Win.MPQ", 31096584, {}},
      {"final",
       tree + "Updates/wow-0-18414-Win-final.MPQ",
       21729424,
       {{"EU", 21729424}, {"NA", 21729944}}},
  };
  // The EU hash must equal the one in the manifest name of pointer_text_548. For NA the rewriting
  // searches for it and puts 447E... in its place; if the two differed, the location would switch
  // to /NA/ but the manifest name would stay EU.
  r.manifestHashes = {{"EU", "E68C6C849BBD16D2A8A153AFC865062F"},
                      {"NA", "447E3E618F731CCBF4F7D2C4E56C5644"}};
  // Rows naming only "final" take the whole file from that archive, while rows naming both start
  // from the file in "base" and patch it. WoW.mfil has an empty digest because its content changes
  // with the region.
  r.artifacts = {
      make_mpq_patched_artifact("Wow.exe", "24FD2CBB340D57C51B6F7A1C1D60E693", "base", "Wow.exe",
                                "final", "pc-game-hdfiles\\Wow.exe"),
      make_mpq_patched_artifact("Wow-64.exe", "96EF9239F97336F453562D350C33BCC7", "base",
                                "Wow-64.exe", "final", "pc-game-hdfiles\\Wow-64.exe"),
      make_repair_artifact("BackgroundDownloader.exe", "E1FC69A72E4E23A96DBD535B372974A8"),
      make_repair_artifact("Battle.net.dll", "24433A51A32335A39D2AF8CB55C467D3"),
      make_repair_artifact("Blizzard Updater.exe", "82EF43D5F8D1B1C87C3505ECD241FFF6"),
      make_repair_artifact("dbghelp.dll", "4003E34416EBD25E4C115D49DC15E1A7"),
      make_repair_artifact("divxdecoder.dll", "57E72CAE12091DAFA29A8E4DB8B4F1D1"),
      make_repair_artifact("ijl15.dll", "1AA06C81A0621E277E755B965B5E4B5F"),
      make_repair_artifact("Launcher.exe", "C7C7121E1DD819088403F514FEBD06BA"),
      make_repair_artifact("Microsoft.VC80.CRT.manifest", "D34B3DA03C59F38A510EAA8CCC151EC7"),
      make_repair_artifact("msvcr80.dll", "1169436EE42F860C7DB37A4692B38F0E"),
      make_repair_artifact("Repair.exe", "859C93F0F2CCE243AB5CC94BB2E54D35"),
      make_repair_artifact("unicows.dll", "E1102CEDF0C818984C2ACA2A666D4C5F"),
      make_mpq_artifact("Battle.net-64.dll", "5CA22973EDF3D10F9C69297A1EB28058", "base",
                        "Battle.net-64.dll"),
      make_mpq_artifact("WowError.exe", "EFEF12D480F64B850A6B1C8D5850A484", "base", "WowError.exe"),
      make_mpq_artifact("WowError-64.exe", "A6CCC044CD8756F57330B54ED2C443E6", "base",
                        "WowError-64.exe"),
      make_mpq_artifact("MovieProxy.exe", "988F5E3A0FEB790862F69DE423F0E67A", "base",
                        "MovieProxy.exe", "final", "pc-game-hdfiles\\MovieProxy.exe"),
      make_mpq_artifact("BlizzardError.exe", "98CB5B27549A3C9DD5CBC4F58F5A5BDB", "final",
                        "pc-game-hdfiles\\BlizzardError.exe"),
      make_mpq_artifact("SystemSurvey.exe", "5E9E75B78AF45FE376022B4D61767109", "final",
                        "pc-game-hdfiles\\SystemSurvey.exe"),
      make_mpq_artifact("Utils\\WowBrowserProxy.exe", "34D23F2255A984429829F50CC92F50DB", "final",
                        "pc-game-hdfiles\\Utils\\WowBrowserProxy.exe"),
      make_mpq_artifact("Utils\\libcef.dll", "EC729CC8FEADAB8C4C2108D83E8BFE27", "final",
                        "pc-game-hdfiles\\Utils\\libcef.dll"),
      make_mpq_artifact("Utils\\icudt.dll", "5434E18B933E03F274D8DA59FDA4C676", "final",
                        "pc-game-hdfiles\\Utils\\icudt.dll"),
      make_generated_artifact("WoW.mfil", "", pointer_text_548()),
  };
  return r;
}

}  // namespace

// Callers append paths that begin with a slash, so the result must not end in one.
std::string dist_base() {
  return std::string("http://") + build::kCdnHost;
}
std::string media_base() {
  return std::string("http://") + build::kMediaHost;
}

std::string pointer_text_434() {
  return pointer_text("15050", "wow-15595-0C3502F50D17376754B9E9CB0109F4C5.mfil");
}

std::string pointer_text_548() {
  return pointer_text("15890", "wow-18414-E68C6C849BBD16D2A8A153AFC865062F.mfil");
}

// Returns null for any other text, such as "4.3.4.15595". The pointer refers to a static and is
// not the caller's to delete. Each static sits inside its own branch, so asking for one version
// never builds the other.
const Recipe* find_recipe(std::string_view version) {
  // Function-local statics: built on first use, once, safe against concurrent first calls.
  if (version == "4.3.4") {
    static const Recipe recipe = make_recipe_434();
    return &recipe;
  }
  if (version == "5.4.8") {
    static const Recipe recipe = make_recipe_548();
    return &recipe;
  }
  return nullptr;
}

}  // namespace zenthra
