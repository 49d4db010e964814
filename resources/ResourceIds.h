// Program command and resource ids, one block per kind of window. Append only.
#pragma once

#include <cstdint>

// Sequence windows.
enum : uint32_t {
  ID_EDIT_SHOW_CHROMATOGRAM = 32775,  // Edit/Show Chromatogram
};

// Application commands and the program-wide dialogs.
enum : uint32_t {
  IDD_ABOUTBOX = 100,
  IDD_DEFAULTS_EDITING = 130,
  IDD_COLORS = 141,
  IDD_PROGRESS = 161,
  IDD_DEFAULTS_FILES = 167,
  IDD_DEFAULTS_ASSEMBLY = 1541,
  IDD_BLAST = 30001,  // the dialog named "BlastDlg"
  IDS_DEFAULT_SETTINGS = 151,
  IDP_FAILED_TO_CREATE_DOC = 61700,
  ID_OPTIONS_ENZYMES = 32771,
  ID_OPTIONS_IMPORT_REBASE = 32772,
  ID_OPTIONS_COLORS = 32773,
  ID_OPTIONS_VECTORS = 32807,
  ID_FILE_NEW_NUCLEOTIDE = 32834,
  ID_FILE_NEW_PROTEIN = 32835,
  ID_FILE_NEW_PROJECT = 32836,
  ID_OPTIONS_SETTINGS = 32856,
  ID_WINDOW_CLOSE_ALL = 32866,
  ID_APP_ABOUT = 57664,
};
