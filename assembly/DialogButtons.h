// The OK (default) and, when asked, Cancel buttons at the foot of the project
// and contig dialogs, named after the ids the dialog framework answers.
#pragma once

class QLayout;

void AddDialogButtons(QLayout* layout, bool cancel);
