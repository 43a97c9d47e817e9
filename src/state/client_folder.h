// Which other version's client an output folder holds, so that a run never mixes two
// versions' files in one folder (the game, or the player, would pick up the wrong ones).
//
// other_client_version(folder, own, others) looks, before anything is written, for what
// a finished or cut run of each recipe in `others` leaves behind:
//   - its pointer file "WoW.mfil": a regular file of at most 64 KiB whose
//     manifest_partial is that of the recipe's pointer text for EU or NA. A pointer that
//     names own's manifest (either region) ends the search: the folder is own's client;
//   - otherwise its executables and libraries: a regular file at one of the recipe's
//     artifact paths (at most 256 MiB) whose MD5 is that artifact's digest, where own
//     has no artifact of the same path_key or one with another digest (files the two
//     versions share say nothing).
// It returns the version of the first recipe found, or "" when there is none. Links,
// folders and anything unreadable count as absent; it reads through the folder's gate
// (engine/folder_gate.h), and nothing is written or removed (a
// client folder holds the player's add-ons, settings and screenshots too).
//
// Source: client_folder.cpp. Test: tests/state/client_folder_test.cpp.
#pragma once

#include <string>
#include <vector>

#include "catalog/artifact.h"
#include "engine/folder_gate.h"

namespace zenthra {

std::string other_client_version(const FolderGate& folder, const Recipe& own,
                                 const std::vector<const Recipe*>& others);

}  // namespace zenthra
