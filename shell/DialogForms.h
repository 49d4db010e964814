// Binding a compiled dialog form to its template id, once per run.
#pragma once

#include <QDialog>

#include "platform/Dialog.h"

template <class Form>
void RegisterDialogForm(UINT id) {
  static const bool done = [id] {
    AfxRegisterDialogTemplate(id, [](QDialog* d) {
      Form ui;
      ui.setupUi(d);
    });
    return true;
  }();
  (void)done;
}
