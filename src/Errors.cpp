/*
 * Names a failure's kind by testing the program's own exceptions first, then memory exhaustion,
 * then the rest.
 */
#include "Errors.h"

std::string DescribeFailure(const std::exception& e) {
  if (auto* known = dynamic_cast<const Exception*>(&e)) return known->ClassName() + ": " + e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return std::string("EOutOfMemory: ") + e.what();
  return std::string("Exception: ") + e.what();
}
