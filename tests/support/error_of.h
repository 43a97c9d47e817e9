// The message of the exception that fn throws, or "(no error)" when it returns.
#pragma once

#include <exception>
#include <string>

namespace zenthra::testing {

template <typename Fn>
std::string error_of(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace zenthra::testing
