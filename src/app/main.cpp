// The shipped program: the run driver over the built-in recipes.
#include "app/driver.h"
#include "catalog/recipes.h"

int main(int argc, char** argv) {
  return zenthra::run_main(argc, argv, zenthra::find_recipe);
}
