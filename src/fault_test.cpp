/*
 * Checks that lines given to raiseFault arrive in the caught Fault unchanged and in the same
 * order.
 */
#include "fault.h"

#include <gtest/gtest.h>

namespace kvalo {
namespace {

TEST(Fault, CarriesItsLinesToTheCatcher) {
  try {
    raiseFault({" *** FAULT ***", " second line"});
    FAIL() << "raiseFault returned";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.lines, (std::vector<std::string>{" *** FAULT ***", " second line"}));
  }
}

}  // namespace
}  // namespace kvalo
