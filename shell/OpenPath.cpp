/*
 * Holds the template globals, registers them, maps a detected file type to its template slot and
 * opens a file into a document and a window. OpenOneFile reads the file through CInputFile, picks
 * the slot with FindDocTemplateSlot, makes and loads the document, then makes the frame with
 * MakeFrameOrDiscard and runs the template's initial update. On the failures it catches, it
 * deletes the document or destroys the frame and returns null. CreateFrameForNewDocument does the
 * window half for documents built in code. PrepareTempSaveFile and CommitDocumentSave are the
 * first and last steps of a save through a temporary file.
 */
#include "shell/OpenPath.h"

#include <QApplication>
#include <cctype>
#include <cerrno>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/App.h"
#include "platform/Wnd.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicDoc.h"
#include "shell/EditDoc.h"
#include "shell/LogWindow.h"
#include "shell/UiWindows.h"
#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/FileExceptions.h"
#include "appcore/LogDocument.h"
#include "platform/core/SafeSave.h"
#include "resources/ResourceIds.h"

// Each slot stays null until its registration runs, so a recognised kind whose template was never
// registered can be told apart from an unknown type.
CDocTemplate* g_pLogTemplate = nullptr;
CDocTemplate* g_pNucSeqTemplate = nullptr;
CDocTemplate* g_pProtSeqTemplate = nullptr;
CDocTemplate* g_pAbiSeqTemplate = nullptr;
CDocTemplate* g_pScfSeqTemplate = nullptr;
CDocTemplate* g_pZtrSeqTemplate = nullptr;
CDocTemplate* g_pAbiTraceTemplate = nullptr;
CDocTemplate* g_pScfTraceTemplate = nullptr;
CDocTemplate* g_pZtrTraceTemplate = nullptr;
CDocTemplate* g_pTraceSeqTemplate = nullptr;
CDocTemplate* g_pREMapTemplate = nullptr;
CDocTemplate* g_pGraphicsTemplate = nullptr;
CDocTemplate* g_pGraphicsScaleTemplate = nullptr;
CDocTemplate* g_pTextTemplate = nullptr;
CDocTemplate* g_pProjectTemplate = nullptr;
CDocTemplate* g_pContigTemplate = nullptr;
CDocTemplate* g_pAssemblyTraceTemplate = nullptr;
CDocTemplate* g_pAssemblySeqTemplate = nullptr;
CDocTemplate* g_pNucAlignTemplate = nullptr;
CDocTemplate* g_pProtAlignTemplate = nullptr;

IMPLEMENT_DYNAMIC(CSeqDocTemplate, CMultiDocTemplate)

CSeqDocTemplate::~CSeqDocTemplate() = default;

IMPLEMENT_DYNAMIC(CTraceDocTemplate, CMultiDocTemplate)

void CTraceDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  CMultiDocTemplate::InitialUpdateFrame(frame, doc, makeVisible);
  // When g_bOpenTracesInSeqEditor is set, FindDocTemplateSlot sends SCF, ABIF and ZTR files to the
  // sequence-editor slots. If trace views are wanted as well, the chromatogram command is sent
  // only after the base initial update, so the frame's view exists to receive it.
  if (g_bOpenTracesInSeqEditor && g_bOpenTracesInTraceView) frame->SendMessage(WM_COMMAND, ID_EDIT_SHOW_CHROMATOGRAM, 0);
}

void RegisterLogTemplate() {
  g_pLogTemplate = new CMultiDocTemplate(148, RUNTIME_CLASS(CLogWndDoc), RUNTIME_CLASS(CLogFrame), RUNTIME_CLASS(CLogView));
  AfxGetApp()->AddDocTemplate(g_pLogTemplate);
}

// A hook left null skips its templates, so their slots stay null and their files are reported as
// not yet supported.
void (*g_pfnRegisterSequenceTemplates)() = nullptr;
void (*g_pfnRegisterProjectTemplates)() = nullptr;
void (*g_pfnRegisterGraphicsTemplates)() = nullptr;

void RegisterDocTemplates() {
  // Sequence, chromatogram, graphics, project and alignment windows join
  // here, in this order, as they are built: templates 2 to 13, then text
  // (14), then 15 to 20.
  if (g_pfnRegisterSequenceTemplates) g_pfnRegisterSequenceTemplates();
  if (g_pfnRegisterGraphicsTemplates) g_pfnRegisterGraphicsTemplates();
  // The text template is the only one made here directly, whatever hooks are set.
  g_pTextTemplate = new CMultiDocTemplate(148, RUNTIME_CLASS(CEditDoc), RUNTIME_CLASS(CEditFrame), RUNTIME_CLASS(CEditView));
  AfxGetApp()->AddDocTemplate(g_pTextTemplate);
  if (g_pfnRegisterProjectTemplates) g_pfnRegisterProjectTemplates();
  if (g_pfnRegisterAlignTemplates) g_pfnRegisterAlignTemplates();
}

void (*g_pfnRegisterAlignTemplates)() = nullptr;

// It returns the address of the global, not its value. Null means no template opens this type, and
// a null pointee means the kind is recognised but not registered.
CDocTemplate** FindDocTemplateSlot(const CInputFile& file) {
  const FileType t = file.m_nFileType;
  // FASTA and FASTQ with zero or one record offset open in the nucleotide editor; with three
  // offsets, for example, they go to the project slot.
  const bool oneRecord = file.m_RecordOffsets.size() <= 1;
  switch (t) {
    case kFilePlainText: return &g_pTextTemplate;
    case kFileEmbl:
    case kFileGenBank:
    case kFileGcgNuc:
    case kFileLineNuc:
    case kFileTitledText: return &g_pNucSeqTemplate;
    case kFileFastaNuc:
    case kFileFastq: return oneRecord ? &g_pNucSeqTemplate : &g_pProjectTemplate;
    case kFileSff:
    case kFileProject: return &g_pProjectTemplate;
    case kFileSwissProt:
    case kFileGenPept:
    case kFileFastaProt:
    case kFileGcgProt:
    case kFileLineProt: return &g_pProtSeqTemplate;
    case kFileScf: return g_bOpenTracesInSeqEditor ? &g_pScfSeqTemplate : &g_pScfTraceTemplate;
    case kFileAbif: return g_bOpenTracesInSeqEditor ? &g_pAbiSeqTemplate : &g_pAbiTraceTemplate;
    case kFileZtr: return g_bOpenTracesInSeqEditor ? &g_pZtrSeqTemplate : &g_pZtrTraceTemplate;
    case kFileGraphics: return &g_pGraphicsTemplate;
    case kFileGraphicsScale: return &g_pGraphicsScaleTemplate;
    case kFileNucAlignment: return &g_pNucAlignTemplate;
    case kFileProtAlignment: return &g_pProtAlignTemplate;
    default: return nullptr;
  }
}

namespace {
// The extensions of the binary kinds, which are never empty.
bool HasBinaryExtension(const std::string& path) {
  // A dot followed later by a slash belongs to a folder, so "run.v2/trace" has no extension.
  // "Read.AB1" lowers to "ab1" and matches.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {"ab1", "abi", "fsa", "scf", "ztr", "sff", "gpj", "grs"})
    if (ext == known) return true;
  return false;
}

// What a file is, for the message about kinds this build cannot open yet.
const char16_t* NotYetSupportedFormat(FileType t) {
  // The tests run in order and the first match wins: the multi-sequence types are checked before
  // the bit tests below. Any type that no test matches gets the graphics text.
  if (t & 0x40) return u"\"%s\" is a chromatogram file. This version of Tessarin cannot open chromatograms yet.";
  if (t == kFileProject || t == kFileSff || t == kFileFastaNuc || t == kFileFastq)
    return u"\"%s\" holds several sequences, which open as a sequencing project. This version of Tessarin cannot open projects yet.";
  if (t & 0x10) return u"\"%s\" is a nucleotide sequence file. This version of Tessarin cannot open sequence files yet.";
  if (t & 0x20) return u"\"%s\" is a protein sequence file. This version of Tessarin cannot open sequence files yet.";
  if (t == kFileNucAlignment || t == kFileProtAlignment)
    return u"\"%s\" is an alignment file. This version of Tessarin cannot open alignments yet.";
  return u"\"%s\" is a graphics file. This version of Tessarin cannot open graphics yet.";
}

}  // namespace

namespace {
// A window for the document; when none can be made the user is told and the
// document goes.
CFrameWnd* MakeFrameOrDiscard(CDocTemplate* tmpl, CDocument* doc) {
  BOOL autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = FALSE;  // a failing frame must not take the document with it
  CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  // The document survived the failed frame creation, so it is deleted here; callers get null and
  // must not use doc again.
  if (!frame) {
    AfxMessageBox(61700);
    delete doc;
  }
  return frame;
}
}  // namespace

CDalvicDoc* OpenOneFile(const std::string& path) {
  CActivityScope activity(ActivityBitMask(kActOpenOneFile));
  CWaitCursor wait;
  CDocTemplate* tmpl = nullptr;
  CDalvicDoc* doc = nullptr;
  // A save of this file killed while rewriting it left copies beside it.
  std::u16string interrupted = DescribeInterruptedSave(path);
  // The note is only logged; the open goes on.
  if (!interrupted.empty()) CLogDocument::AddMessage(g_pLogDoc, u"%s\r\n", {std::u16string_view(interrupted)});
  try {
    CInputFile file(path);
    // The length must be taken before the empty-file test below reads m_nLength.
    file.TakeLength();
    // An empty chromatogram, project or graphics file would open as an empty
    // text window; say what it is instead.
    if (file.m_nLength == 0 && HasBinaryExtension(path)) throw CInvalidFileException(path, u"\"%s\" is empty.");
    file.m_nFileType = file.DetectFileType();
    // The type's low byte is ORed into bits 56 to 63 of the activity mask, so bits already there
    // stay set.
    g_ActivityMask.fetch_or(uint64_t(uint8_t(file.m_nFileType)) << 56, std::memory_order_relaxed);
    CDocTemplate** slot = FindDocTemplateSlot(file);
    // An unknown type throws the generic invalid-file error, while a known type whose template is
    // null gets the wording for its kind.
    if (!slot) ThrowInvalidFileException(path);
    if (!*slot) throw CInvalidFileException(path, NotYetSupportedFormat(file.m_nFileType));
    tmpl = *slot;
    CDocument* made = tmpl->CreateNewDocument();
    doc = dynamic_cast<CDalvicDoc*>(made);
    // A template whose document is not a CDalvicDoc cannot be loaded here. It is freed and
    // reported, and no frame is made.
    if (!doc) {
      delete made;
      AfxMessageBox(61700);
      return nullptr;
    }
    // The path enters the recent-file list before reading, so a file that
    // fails to read can still be found again from the list.
    doc->SetPathName(path, TRUE);
    doc->LoadFromInputFile(file);
    file.Close();
  } catch (const CException& e) {
    LogException(e);
    delete doc;
    return nullptr;
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
    delete doc;
    return nullptr;
  }
  CFrameWnd* frame = nullptr;
  try {
    frame = MakeFrameOrDiscard(tmpl, doc);
    if (!frame) return nullptr;
    // The view takes the text here, which can need as much memory again.
    tmpl->InitialUpdateFrame(frame, doc, TRUE);
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
    // Once a frame exists the document is left to it, so doc is deleted directly only when no
    // frame was made.
    if (frame) frame->DestroyWindow();
    else delete doc;
    return nullptr;
  }
  return doc;
}

CFrameWnd* CreateFrameForNewDocument(CDocTemplate* tmpl, CDocument* doc, BOOL setDefaultTitle) {
  CFrameWnd* frame = MakeFrameOrDiscard(tmpl, doc);
  if (!frame) return nullptr;
  // The default title is set before OnNewDocument so the new document already has it.
  if (setDefaultTitle) tmpl->SetDefaultTitle(doc);
  // A failed OnNewDocument destroys the frame and returns null without touching the untitled
  // count.
  if (!doc->OnNewDocument()) {
    frame->DestroyWindow();
    return nullptr;
  }
  // The untitled counter moves on only after success, so a failed new document does not use up a
  // number.
  if (setDefaultTitle) ++tmpl->m_nUntitledCount;
  tmpl->InitialUpdateFrame(frame, doc, TRUE);
  return frame;
}

BOOL PrepareTempSaveFile(TempSaveFile& rec) {
  // The existence, write and folder checks all run on the resolved target, not on rec.target as
  // given.
  std::string real = ResolveSaveTarget(rec.target);
  struct stat st;
  // Only an existing file that refuses writing with EACCES asks to replace it. A missing or
  // writable file, or another errno, falls through to the folder check.
  if (::stat(real.c_str(), &st) == 0 && ::access(real.c_str(), W_OK) != 0 && errno == EACCES) {
    static const char16_t kReadOnly[] = u"This file is marked read-only. Are you sure you want to replace it?\0#Replace";
    // sizeof counts bytes, so dividing by 2 gives the char16_t count including the final
    // terminator, and minus 1 drops it. The embedded NUL and the "#Replace" text after it stay in
    // the view.
    if (ShowCustomOkCancelBox(std::u16string_view(kReadOnly, sizeof kReadOnly / 2 - 1), AfxGetMainWnd()) != IDOK)
      return FALSE;
  } else if (::access(FolderOfPath(real).c_str(), W_OK) != 0 && errno == EACCES) {
    AfxMessageBox(u"The system has denied permission to write files to this folder. Please select another location.",
                  MB_ICONEXCLAMATION);
    return FALSE;
  }
  rec.temp = CreateTempSaveFile(rec.target);
  return TRUE;
}

void CommitDocumentSave(CSaveFile& file, CDocument& doc) {
  // This must come before Commit, so that if the rename fails, the finished temporary file is kept
  // instead of removed.
  file.KeepCopyIfNotReplaced();
  try {
    file.Commit();
  } catch (const CFileException& e) {
    // With no kept copy the save really failed, so the exception goes on to the caller.
    if (e.m_strKeptCopy.empty()) throw;
    CLogDocument::AddMessage(g_pLogDoc, u"Cannot rename temporary file. This file is now saved as \"%s\"\r\n",
                             {std::u16string_view(Utf8ToUtf16(e.m_strKeptCopy))});
    // The document goes on under the kept copy's name, and TRUE also adds that name to the
    // recent-file list.
    doc.SetPathName(e.m_strKeptCopy, TRUE);
  }
}
