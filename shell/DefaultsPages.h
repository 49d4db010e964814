// Options/Settings: the "Editing", "Files" and "Assembly" pages of program-wide
// defaults. A page copies the globals into its controls when first shown and
// back on OK; a page never shown leaves its settings alone. Values read back
// pass the same limits as their loaders, so the pages never store a value
// the next start would refuse.
#pragma once

#include <functional>

#include "platform/Dialog.h"

struct CFileFormat;

class CDefaultsPage0 : public CPropertyPage {
  DECLARE_DYNCREATE(CDefaultsPage0)
 public:
  CDefaultsPage0();
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnTranslationClicked(UINT id);
  void OnStartInClicked(UINT id);

  DECLARE_MESSAGE_MAP()
};

class CDefaultsPage1 : public CPropertyPage {
  DECLARE_DYNCREATE(CDefaultsPage1)
 public:
  CDefaultsPage1();
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;
};

class CDefaultsPage2 : public CPropertyPage {
  DECLARE_DYNCREATE(CDefaultsPage2)
 public:
  CDefaultsPage2();
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;
};

// Runs the "Default Settings" sheet modally; IDOK or IDCANCEL.
INT_PTR RunDefaultSettings();

// Registering the program for a row's extension or releasing it.
enum class AssociationResult { kUnchanged, kChanged, kFailed };
using AssociationWriter = std::function<AssociationResult(const CFileFormat& row, bool associate)>;
// The desktop registration by default; tests replace it.
extern AssociationWriter g_pfnWriteAssociation;
// Tells the desktop once that associations changed; the default runs the
// desktop's database refresh detached. Tests replace it.
extern std::function<void()> g_pfnAssociationsChanged;
void RefreshDesktopDatabases();
