// Every writer of a user's file against one table of save situations: what
// the user did not change (owner, group, mode, extended attributes, hard
// links, symbolic links) stays, and a save that fails (full disk, failing
// writes, a folder the user may not write) leaves the old file byte for byte
// and no temporary file. The writers: text documents, the settings file, the
// ABIF edited copy, the SCF sections, FASTA and FASTQ records.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "appcore/LogDocument.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/SafeSave.h"
#include "platform/core/SettingsStore.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"
#include "seqdata/TraceComments.h"
#include "seqdata/Traces.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/EditDoc.h"
#include "shell/OpenPath.h"
#include "support/TestApp.h"
#include "support/TestData.h"
#include "platform/core/TestSeams.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path) {
  auto b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Folder {
  Folder() {
    std::string t = (fs::temp_directory_path() / "tessarin-save-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  // Names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path;
};

ino_t Inode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// One writer of a user's file: the real file it is tried on and its save,
// which answers whether it worked and, when not, the error the user sees.
struct Writer {
  std::string name;
  std::string original;
  std::function<bool(const std::string& path, std::string& error)> save;
};

std::u16string LogText() { return g_pLogDoc ? g_pLogDoc->GetText() : std::u16string(); }

// A text window holding a file, whatever kind of text the file is.
CEditDoc* OpenAsText(const std::string& path) {
  auto* doc = static_cast<CEditDoc*>(g_pTextTemplate->OpenDocumentFile(nullptr));
  if (!doc) return nullptr;
  CInputFile in(path);
  doc->LoadFromInputFile(in);
  return doc;
}

class SaveCasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
    SetOkCancelBoxHook([](const std::u16string&, const std::u16string&) { return IDOK; });
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    AfxGetSettingsStore().Open(home / "Tessarin.conf");
    ASSERT_TRUE(app.InitInstance());
    MakeWriters();
    // What each writer writes into a new file: every case that saves
    // successfully must leave exactly this.
    for (const Writer& w : writers) {
      Folder f;
      std::string error;
      ASSERT_TRUE(w.save(f / "new", error)) << w.name << ": " << error;
      reference[w.name] = Bytes(f / "new");
      EXPECT_EQ(f.Names(), std::vector<std::string>{"new"}) << w.name;
    }
  }
  void TearDown() override {
    g_TestSeams.SetWriteFault(0, 0);
    app.ExitInstance();
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
  }

  void MakeWriters() {
    // A text document read from a real file with Windows line ends, then edited.
    CEditDoc* doc = OpenAsText(TestDataPath("fastq/example_dos.fastq"));
    ASSERT_NE(doc, nullptr);
    QTextCursor(doc->GetEditView()->GetEditCtrl()->document()).insertText(QStringLiteral("edited\n"));
    writers.push_back({"text document", Bytes(TestDataPath("fastq/example_dos.fastq")),
                       [doc](const std::string& path, std::string& error) {
                         size_t before = LogText().size();
                         bool ok = doc->OnSaveDocument(path);
                         error = Utf16ToUtf8(LogText().substr(before));
                         return ok;
                       }});

    // The settings file: a run that changed one value.
    writers.push_back({"settings", std::string("; kept as it is\n[Settings2]\n\"WndLeft\"=dword:00000005\n"
                                               "a line of no known form\n\"Setup\"=dword:000000d2\n"),
                       [](const std::string& path, std::string& error) {
                         CSettingsStore store;
                         store.Open(path);
                         store.WriteProfileInt(u"Settings2", u"WndLeft", 77);
                         return store.Save(&error);
                       }});

    // The edited copy of a real ABIF file.
    auto abi = std::make_shared<CAbiRead>();
    auto edited = std::make_shared<CTraceSequence>(), unedited = std::make_shared<CTraceSequence>();
    auto traces = std::make_shared<CTraces>();
    {
      CInputFile in(TestDataPath("abif/310.ab1"));
      in.TakeLength();
      std::u16string name, comment;
      abi->ReadFile(in, &name, &comment, edited.get(), unedited.get(), traces.get());
    }
    edited->SetBasePeak(5, 1, 'G', 30, -1);
    writers.push_back({"ABIF", Bytes(TestDataPath("abif/310.ab1")),
                       [=](const std::string& path, std::string& error) {
                         try {
                           abi->SaveEditedCopy(path, u"D11F", u"edited", *edited, *unedited, *traces, false);
                           return true;
                         } catch (const CException& e) {
                           error = e.what();
                           return false;
                         }
                       }});

    // The SCF sections, with the comments of a real SCF file.
    auto scfSeq = std::make_shared<CTraceSequence>();
    auto scfTraces = std::make_shared<CTraces>();
    auto comments = std::make_shared<std::string>();
    {
      CInputFile in(TestDataPath("scf/version3.scf"));
      in.TakeLength();
      CScfRead scf;
      scf.ReadFile(in);
      scfSeq->ReadScf(scf);
      *comments = scf.GetComments();
      scfTraces->ReadScfSamples(scf, comments->c_str());
    }
    writers.push_back({"SCF", Bytes(TestDataPath("scf/version3.scf")),
                       [=](const std::string& path, std::string& error) {
                         try {
                           CSaveFile out(path);
                           std::vector<uint8_t> header(128, 0);
                           out.Write(header.data(), header.size());
                           scfTraces->WriteScfSamples(out);
                           int64_t bases = scfSeq->WriteScfBases(out);
                           int64_t size = CopyCommentsExceptEdit(comments->c_str(), out);
                           size += WriteNameComment(out, u"version3");
                           uint32_t points = uint32_t(scfTraces->GetPointCount());
                           std::memcpy(header.data(), ".scf", 4);
                           WriteBE32(&header[4], points);
                           WriteBE32(&header[8], 128);
                           WriteBE32(&header[12], uint32_t(bases));
                           WriteBE32(&header[24], 128 + 8 * points);
                           WriteBE32(&header[28], uint32_t(size));
                           WriteBE32(&header[32], uint32_t(128 + 8 * points + 12 * bases));
                           std::memcpy(&header[36], "3.10", 4);
                           WriteBE32(&header[40], 2);
                           out.Seek(0);
                           out.Write(header.data(), header.size());
                           out.Commit();
                           return true;
                         } catch (const CException& e) {
                           error = e.what();
                           return false;
                         }
                       }});

    // FASTA and FASTQ records of a real read.
    auto read = std::make_shared<CNucSequence>();
    {
      CInputFile in;
      in.OpenAndDetectType(TestDataPath("fastq/example.fastq"));
      CTextBuffer text = ReadTextFile(in);
      std::u16string name;
      ASSERT_TRUE(read->ReadTextRecord(text.Get(), 0, in.m_nFileType, &name));
    }
    auto record = [read](bool fastq) {
      return [read, fastq](const std::string& path, std::string& error) {
        try {
          CSaveFile out(path);
          if (fastq) {
            WriteFastqRecord(*read, out, u"EAS54_6_R1_2_1_413_324");
          } else {
            WriteFastaHeader(out, u"EAS54_6_R1_2_1_413_324");
            read->WriteFastaBody(out);
          }
          out.Commit();
          return true;
        } catch (const CException& e) {
          error = e.what();
          return false;
        }
      };
    };
    writers.push_back({"FASTA", Bytes(TestDataPath("fasta/f002")), record(false)});
    writers.push_back({"FASTQ", Bytes(TestDataPath("fastq/example.fastq")), record(true)});
  }

  // A failed save: the old file byte for byte, nothing else in the folder,
  // and an error that names the file the user chose.
  void ExpectUntouched(const Writer& w, const Folder& f, const std::string& target, bool ok, const std::string& error) {
    EXPECT_FALSE(ok) << w.name;
    EXPECT_TRUE(Bytes(target) == w.original) << w.name << ": the old file changed";
    for (const std::string& n : f.Names()) EXPECT_EQ(n.find(".tessarin-"), std::string::npos) << w.name << ": " << n;
    EXPECT_NE(error.find(target), std::string::npos) << w.name << ": " << error;
    EXPECT_EQ(error.find(".tessarin-tmp-"), std::string::npos) << w.name << ": " << error;
  }

  // What a successful save over the writer's original must leave: what it
  // writes into a new file, except the settings, which merge into the file.
  std::string Expected(const Writer& w) {
    if (w.name != "settings") return reference[w.name];
    std::string merged = w.original;
    return merged.replace(merged.find("00000005"), 8, "0000004d");
  }

  Folder home;
  CDalvicApp app;
  std::vector<Writer> writers;
  std::map<std::string, std::string> reference;
};

TEST_F(SaveCasesTest, EveryWriterProducesWhatItsReaderReads) {
  // The references themselves: the edited text in the file's own line ends,
  // the one changed setting merged into the file, the edited call in the ABIF copy.
  EXPECT_EQ(reference["text document"], "edited\r\n" + writers[0].original);
  // A new settings file holds the store; an existing one gets the changed
  // value and keeps every other line as it stood.
  EXPECT_EQ(reference["settings"], "; Tessarin settings, rewritten by the program when it exits.\n\n[Settings2]\n"
                                   "\"WndLeft\"=dword:0000004d\n");
  {
    Folder f;
    Put(f / "s.conf", writers[1].original);
    std::string error;
    ASSERT_TRUE(writers[1].save(f / "s.conf", error)) << error;
    EXPECT_EQ(Bytes(f / "s.conf"), Expected(writers[1]));
  }
  Folder f;
  Put(f / "abi.ab1", reference["ABIF"]);
  CInputFile in(f / "abi.ab1");
  in.TakeLength();
  CAbiRead back;
  CTraceSequence edited;
  back.ReadFile(in, nullptr, nullptr, &edited, nullptr, nullptr);
  EXPECT_EQ(edited.GetResidueView().substr(5, 1), "G");
  EXPECT_EQ(reference["FASTQ"].rfind("@EAS54_6_R1_2_1_413_324\n", 0), 0u);
}

TEST_F(SaveCasesTest, OwnerGroupModeAndExtendedAttributesStay) {
  bool root = ::geteuid() == 0;
  for (const Writer& w : writers) {
    Folder f;
    std::string target = f / "file";
    Put(target, w.original);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), kNobodyUid, kNobodyGid), 0);  // someone else's file
    }
    bool xattrs = ::setxattr(target.c_str(), "user.tessarin", "kept", 4, 0) == 0;
    struct stat before {};
    ::stat(target.c_str(), &before);
    std::string error;
    ASSERT_TRUE(w.save(target, error)) << w.name << ": " << error;
    struct stat after {};
    ::stat(target.c_str(), &after);
    EXPECT_EQ(after.st_uid, before.st_uid) << w.name;
    EXPECT_EQ(after.st_gid, before.st_gid) << w.name;
    EXPECT_EQ(after.st_mode & 07777, 0640u) << w.name;
    if (xattrs) {
      char value[16] = {};
      EXPECT_EQ(::getxattr(target.c_str(), "user.tessarin", value, sizeof value), 4) << w.name;
      EXPECT_STREQ(value, "kept") << w.name;
    }
    EXPECT_TRUE(Bytes(target) == Expected(w)) << w.name;
    EXPECT_EQ(f.Names(), std::vector<std::string>{"file"}) << w.name;
  }
}

TEST_F(SaveCasesTest, AHardLinkedFileKeepsItsLinks) {
  for (const Writer& w : writers) {
    Folder f;
    std::string target = f / "file", other = f / "other";
    Put(target, w.original);
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    ino_t inode = Inode(target);
    std::string error;
    ASSERT_TRUE(w.save(target, error)) << w.name << ": " << error;
    EXPECT_EQ(Inode(target), inode) << w.name;
    EXPECT_EQ(Inode(other), inode) << w.name;
    EXPECT_TRUE(Bytes(other) == Bytes(target)) << w.name;
    EXPECT_TRUE(Bytes(other) == Expected(w)) << w.name;
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"file", "other"})) << w.name;
  }
}

TEST_F(SaveCasesTest, FailingWritesLeaveTheOldFileAndNoTemporaryFile) {
  // The disk fails at once, or after half of the file was written.
  for (bool half : {false, true}) {
    for (int err : {ENOSPC, EIO}) {
      for (const Writer& w : writers) {
        uint64_t allowed = half ? reference[w.name].size() / 2 : 0;
        SCOPED_TRACE(w.name + " after " + std::to_string(allowed) + " bytes, errno " + std::to_string(err));
        Folder f;
        std::string target = f / "file";
        Put(target, w.original);
        std::string error;
        g_TestSeams.SetWriteFault(err, allowed);
        bool ok = w.save(target, error);
        g_TestSeams.SetWriteFault(0, 0);
        ExpectUntouched(w, f, target, ok, error);
        if (err == ENOSPC) {
          EXPECT_NE(error.find("disk is full"), std::string::npos) << error;
        }
      }
    }
  }
}

TEST_F(SaveCasesTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  Folder f;
  std::string mnt = f / "disk";
  fs::create_directory(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "no tmpfs may be mounted here (" << std::strerror(errno) << "); the injected failures still run";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mnt};
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    std::string target = mnt + "/file", filler = mnt + "/filler";
    Put(target, w.original);
    ASSERT_TRUE(Bytes(target) == w.original);
    {
      // Fill what is left, to the last byte.
      std::FILE* out = std::fopen(filler.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::setvbuf(out, nullptr, _IONBF, 0);
      std::string block(4096, 'x');
      while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
      }
      while (std::fwrite("x", 1, 1, out) == 1) {
      }
      std::fclose(out);
    }
    std::string error;
    bool ok = w.save(target, error);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Bytes(target) == w.original) << "the old file changed";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(mnt)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file", "filler"}));
    EXPECT_NE(error.find(target), std::string::npos) << error;
    fs::remove(filler);
    fs::remove(target);
  }
}

TEST_F(SaveCasesTest, LinksAreWrittenThroughLoopsAndFoldersRefused) {
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    Folder f;
    // A dangling link gets its target made; the link stays a link.
    fs::create_symlink("made", f / "link");
    std::string error;
    ASSERT_TRUE(w.save(f / "link", error)) << error;
    EXPECT_TRUE(fs::is_symlink(f / "link"));
    EXPECT_FALSE(Bytes(f / "made").empty());
    if (w.name != "settings") {
      EXPECT_TRUE(Bytes(f / "made") == reference[w.name]);
    }
    // A link to an existing file replaces the file, not the link.
    Put(f / "made", w.original);
    ASSERT_TRUE(w.save(f / "link", error)) << error;
    EXPECT_TRUE(fs::is_symlink(f / "link"));
    EXPECT_TRUE(Bytes(f / "made") == Expected(w));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"link", "made"}));

    // A loop of links is refused and names the path the user chose.
    Folder g;
    fs::create_symlink("b", g / "a");
    fs::create_symlink("a", g / "b");
    error.clear();
    EXPECT_FALSE(w.save(g / "a", error));
    EXPECT_NE(error.find(g / "a"), std::string::npos) << error;
    EXPECT_NE(error.find("loop"), std::string::npos) << error;
    EXPECT_EQ(g.Names(), (std::vector<std::string>{"a", "b"}));

    // A folder is no file to save over.
    Folder h;
    fs::create_directory(h / "dir");
    error.clear();
    EXPECT_FALSE(w.save(h / "dir", error));
    EXPECT_TRUE(fs::is_directory(h / "dir"));
    EXPECT_TRUE(fs::is_empty(h / "dir"));
    EXPECT_EQ(h.Names(), std::vector<std::string>{"dir"});
    EXPECT_NE(error.find(h / "dir"), std::string::npos) << error;
  }
}

TEST_F(SaveCasesTest, AFolderTheUserMayNotWriteLeavesTheFileAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    Folder f;  // root's, 0700: nobody may not even look in
    ASSERT_EQ(::chmod(f.path.c_str(), 0755), 0);
    std::string target = f / "file";
    Put(target, w.original);
    bool ok = true;
    std::string error = RunAsNobody([&](std::string& text) { return w.save(target, text); }, &ok);
    ExpectUntouched(w, f, target, ok, error);
  }
}

TEST_F(SaveCasesTest, AGroupSharedFileSavedByAnotherMemberKeepsOwnerGroupAndInode) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const gid_t group = 4242;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    Folder f;
    ASSERT_EQ(::chown(f.path.c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(f.path.c_str(), 0775), 0);
    std::string target = f / "shared";
    Put(target, w.original);
    ASSERT_EQ(::chown(target.c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    ino_t inode = Inode(target);
    bool ok = false;
    std::string error = RunAsNobody([&](std::string& text) { return w.save(target, text); }, &ok, group);
    ASSERT_TRUE(ok) << error;
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_TRUE(Bytes(target) == Expected(w));
    EXPECT_EQ(f.Names(), std::vector<std::string>{"shared"});
  }
}

}  // namespace

namespace {

// Text documents write back what they read. Each row is a real file or one
// derived from it; saved without an edit it must come back byte for byte, and
// with a line added at the top only that line is new, in the file's own form.
TEST_F(SaveCasesTest, TextDocumentsKeepTheirBytes) {
  std::string dos = Bytes(TestDataPath("fastq/example_dos.fastq"));  // CR LF throughout
  std::string unix = Bytes(TestDataPath("gcg/test_badlf.gcg"));      // LF, blank lines
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  };
  std::string cr = replaceAll(dos, "\r\n", "\r");
  std::string latin1 = unix;
  latin1.insert(latin1.find('\n'), " 5 \xB5l at 20 \xB0" "C");  // not UTF-8
  std::string nbsp = unix;
  nbsp.insert(nbsp.find('\n'), "\xC2\xA0" "5\xC2\xA0\xC2\xB5l");
  struct Case {
    const char* name;
    std::string bytes;
    std::string added;  // the bytes of the added line "added" and its line end; empty: no edit check
  } cases[] = {
      {"CR LF", dos, "added\r\n"},
      {"LF", unix, "added\n"},
      {"lone CR", cr, "added\r"},
      {"byte order mark", "\xEF\xBB\xBF" + dos, "added\r\n"},
      {"Latin-1", latin1, "added\n"},
      {"non-breaking spaces", nbsp, "added\n"},
      {"no line end at all", ">x ACGT", "added\n"},
      {"mixed line ends", dos + "last\n", ""},
      {"a paragraph separator in the text", "a\xE2\x80\xA9" "b\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    std::string path = f / "notes.txt";
    Put(path, c.bytes);
    CEditDoc* doc = OpenAsText(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_TRUE(Bytes(path) == c.bytes) << "an unchanged save changed the file";
    if (!c.added.empty()) {
      QTextCursor(doc->GetEditView()->GetEditCtrl()->document()).insertText(QStringLiteral("added\n"));
      ASSERT_TRUE(doc->OnSaveDocument(path));
      bool bom = c.bytes.starts_with("\xEF\xBB\xBF");
      std::string expected = bom ? "\xEF\xBB\xBF" + c.added + c.bytes.substr(3) : c.added + c.bytes;
      EXPECT_TRUE(Bytes(path) == expected) << Bytes(path);
    }
    doc->OnCloseDocument();
  }

  // A Latin-1 file that is given a character Latin-1 cannot hold becomes
  // UTF-8 as a whole, and the log says so.
  Folder f;
  std::string path = f / "latin1.txt";
  Put(path, "5 \xB5l\n");
  CEditDoc* doc = OpenAsText(path);
  ASSERT_NE(doc, nullptr);
  QTextCursor(doc->GetEditView()->GetEditCtrl()->document()).insertText(QString::fromUtf16(u"\u2192 "));
  size_t before = LogText().size();
  ASSERT_TRUE(doc->OnSaveDocument(path));
  EXPECT_EQ(Bytes(path), "\xE2\x86\x92 5 \xC2\xB5l\n");
  EXPECT_NE(LogText().find(u"saved as UTF-8", before), std::u16string::npos);
  doc->OnCloseDocument();
}

}  // namespace
