/*
 * Runs two shared dialog checks: Return in the first edit of the maps dialogs gives OK, and every
 * template's texts fit.
 */
#include <gtest/gtest.h>

#include "support/DialogTextsFit.h"
#include "support/EnterGivesOk.h"

TEST(DialogEnter, ReturnInTheFirstEditGivesOk) {
  EnsureTestApp();
  ExpectEnterGivesOk("maps");
}

TEST(DialogTexts, EveryTemplateFitsItsTextsInALargerFont) {
  EnsureTestApp();
  ExpectEveryDialogTextFits();
}
