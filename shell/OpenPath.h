// The one road by which files become documents, and the document templates
// that tie each kind of document to its window.
#pragma once

#include <string>

#include "platform/Doc.h"
#include "seqdata/InputFile.h"

class CDalvicDoc;
class CFrameWnd;
class CSaveFile;

// The two single-sequence editor templates.
class CSeqDocTemplate : public CMultiDocTemplate {
  DECLARE_DYNAMIC(CSeqDocTemplate)
 public:
  using CMultiDocTemplate::CMultiDocTemplate;
  ~CSeqDocTemplate() override;
};

// The chromatogram templates: a chromatogram opened in the sequence editor
// also gets its chromatogram window when the settings ask for both.
class CTraceDocTemplate : public CMultiDocTemplate {
  DECLARE_DYNAMIC(CTraceDocTemplate)
 public:
  using CMultiDocTemplate::CMultiDocTemplate;
  void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE) override;
};

// The twenty templates in the order they are registered. A kind of document
// that this build does not have yet keeps a null template: its files are
// recognised and reported as not yet supported.
extern CDocTemplate* g_pLogTemplate;
extern CDocTemplate* g_pNucSeqTemplate;
extern CDocTemplate* g_pProtSeqTemplate;
extern CDocTemplate* g_pAbiSeqTemplate;
extern CDocTemplate* g_pScfSeqTemplate;
extern CDocTemplate* g_pZtrSeqTemplate;
extern CDocTemplate* g_pAbiTraceTemplate;
extern CDocTemplate* g_pScfTraceTemplate;
extern CDocTemplate* g_pZtrTraceTemplate;
extern CDocTemplate* g_pTraceSeqTemplate;
extern CDocTemplate* g_pREMapTemplate;
extern CDocTemplate* g_pGraphicsTemplate;
extern CDocTemplate* g_pGraphicsScaleTemplate;
extern CDocTemplate* g_pTextTemplate;
extern CDocTemplate* g_pProjectTemplate;
extern CDocTemplate* g_pContigTemplate;
extern CDocTemplate* g_pAssemblyTraceTemplate;
extern CDocTemplate* g_pAssemblySeqTemplate;
extern CDocTemplate* g_pNucAlignTemplate;
extern CDocTemplate* g_pProtAlignTemplate;

// The message-log template, registered first and alone (before the settings).
void RegisterLogTemplate();
// The other nineteen, in their order (those this build has).
void RegisterDocTemplates();
// Window kinds built above the shell add their templates through this hook,
// set before start-up; RegisterDocTemplates calls it at their place in the
// order (the nucleotide and protein sequence templates, 2 and 3).
extern void (*g_pfnRegisterSequenceTemplates)();
extern void (*g_pfnRegisterProjectTemplates)();
// The alignment templates (19 and 20), added the same way at the end.
extern void (*g_pfnRegisterAlignTemplates)();
// The graphics windows (maps, plots, diagrams) add their two templates
// through this hook, set before start-up, at their place in the order.
extern void (*g_pfnRegisterGraphicsTemplates)();

// The template slot for a recognised file: the slot of the template that
// opens it, or null when no template opens files of that type. The slot
// itself is null while its kind of document is not built.
CDocTemplate** FindDocTemplateSlot(const CInputFile& file);

// Opens one file into a new document shown in a new window. Every failure is
// reported (the message log; a box when no window can be made); callers only
// look at null.
CDalvicDoc* OpenOneFile(const std::string& path);

// Puts a document built in code into a window.
CFrameWnd* CreateFrameForNewDocument(CDocTemplate* tmpl, CDocument* doc, BOOL setDefaultTitle);

// The first half of a save through a temporary file: confirms replacing a
// read-only target, refuses a target that cannot be written, and creates the
// temporary file beside the target. The caller writes it through a
// CSaveFile (platform/core/SafeSave.h) and replaces the target with
// CommitDocumentSave.
struct TempSaveFile {
  bool pending = false;
  std::string target;
  std::string temp;
};
BOOL PrepareTempSaveFile(TempSaveFile& rec);
// The last step of a document's save through its temporary file: replaces
// the target. When the target cannot be replaced, the complete temporary
// file stays, the log (shown) names it and doc goes on under that name; the
// save counts as made. Other failures throw as CSaveFile::Commit does.
void CommitDocumentSave(CSaveFile& file, CDocument& doc);
