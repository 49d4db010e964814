// Placeholder until the caret handling lands: the layout calls SetCaret(-1)
// after the columns move. Remove this file when SetCaret is defined.
#include "assembly/ContigView.h"

void CContigView::SetCaret(int64_t) {}
