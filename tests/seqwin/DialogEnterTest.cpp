/*
 * Runs the shared check that Return in the first edit box of a seqwin dialog answers OK, once the
 * test application exists.
 */
#include <gtest/gtest.h>

#include "support/EnterGivesOk.h"

TEST(DialogEnter, ReturnInTheFirstEditGivesOk) {
  EnsureTestApp();
  ExpectEnterGivesOk("seqwin");
}
