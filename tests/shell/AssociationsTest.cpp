// The program as the desktop's opener: checked with the desktop's own tools
// (desktop-file-validate, xdg-mime over the shared MIME database) in
// private XDG folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "seqdata/FileFormats.h"
#include "platform/Dialog.h"
#include "shell/Associations.h"
#include "shell/DefaultsPages.h"
#include "shell/DalvicApp.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {
namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates missing parent folders first, so any path under the private root can be written in one
// call; an existing file is replaced.
void Put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Single quotes keep the blanks and shell characters in paths and types literal in the command
// lines given to RunCommand.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Strips trailing newlines and blanks from command output, so an id printed with a newline
// compares equal to the bare id.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Each test runs against its own XDG tree in a fresh temporary folder; the global format table and
// program path are saved before and restored after, so one test's changes cannot reach the next.
class AssociationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    // Copies kFileFormatRows + 1 rows, the full size of saved, so TearDown can put back every
    // m_bAssociate flag and extension a test changes.
    std::copy(std::begin(g_FileFormats), std::end(g_FileFormats), saved);
    savedProgram = g_szProgramPath;
    std::string t = (fs::temp_directory_path() / "tessarin-assoc-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the writable buffer in place and creates the folder; its
    // result is the root of every path below.
    root = ::mkdtemp(t.data());
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    // Only a private system folder: other programs are what the test puts there.
    ::setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");
    ::unsetenv("KDE_FULL_SESSION");
    ::unsetenv("GNOME_DESKTOP_SESSION_ID");
    // The system applications folder exists from the start, even in tests that install no other
    // program.
    fs::create_directories(root + "/system/applications");
    // A program path that need not exist; tests whose defaults xdg-mime must accept call
    // RealProgram to replace it.
    g_szProgramPath = "/opt/tessarin/bin/tessarin";
  }
  // Restores the table and program path saved in SetUp, then removes the whole private tree with
  // every list and entry the test wrote.
  void TearDown() override {
    std::copy(std::begin(saved), std::end(saved), g_FileFormats);
    g_szProgramPath = savedProgram;
    ::unsetenv("XDG_DATA_DIRS");
    fs::remove_all(root);
  }
  // Writes a minimal desktop entry into the system folder, so that id counts as an installed
  // program for the code under test.
  void OtherProgram(const std::string& id) {
    Put(root + "/system/applications/" + id,
        "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n");
  }
  // A program file that exists, as xdg-mime wants of a default.
  void RealProgram() {
    // The file lives in the private tree and is made owner-executable, so the desktop entry's Exec
    // line names a real program.
    g_szProgramPath = root + "/bin/tessarin";
    Put(g_szProgramPath, "#!/bin/sh\n");
    fs::permissions(g_szProgramPath, fs::perms::owner_all);
  }
  // What mimeapps.list names as the type's default ("" for no line).
  std::string ListedDefault(const std::string& type) {
    // The key begins with a newline so only a line that starts with the type matches; the value
    // runs to the first ';' or newline, so "application/x-tessarin-ztr=uninstalled.desktop;"
    // yields "uninstalled.desktop".
    std::string text = Slurp(MimeAppsListPath()), key = "\n" + type + "=";
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return text.substr(at, text.find_first_of(";\n", at) - at);
  }
  // Asks xdg-mime itself, so the answer reflects the lists and entries in the private folders; an
  // empty string means no default.
  std::string QueryDefault(const std::string& type) {
    return Trimmed(RunCommand("xdg-mime query default " + Quote(type) + " 2>/dev/null"));
  }

  CFileFormat saved[kFileFormatRows + 1];
  std::string savedProgram, root;
};

TEST_F(AssociationsTest, DesktopEntryIsValidAndRewrittenOnlyWhenItDiffers) {
  struct Case {
    std::string program;
    std::string exec;  // the Exec line as the desktop-entry rules want it
  } cases[] = {
      {"/opt/tessarin/bin/tessarin", "Exec=\"/opt/tessarin/bin/tessarin\" %F"},
      {"/home/a b/My \"Lab\"/$HOME/50%/back\\slash/tessarin",
       "Exec=\"/home/a b/My \\\\\"Lab\\\\\"/\\\\$HOME/50%%/back\\\\\\\\slash/tessarin\" %F"},
      {"/x/`cmd`/tessarin", "Exec=\"/x/\\\\`cmd\\\\`/tessarin\" %F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    g_szProgramPath = c.program;
    // The first registration for each path writes the entry and reports true.
    EXPECT_TRUE(RegisterProgId());
    std::string entry = Slurp(DesktopEntryPath());
    EXPECT_NE(entry.find(c.exec + "\n"), std::string::npos) << entry;
    // NoDisplay keeps the entry out of menus while it still names the program for opening files.
    EXPECT_NE(entry.find("NoDisplay=true\n"), std::string::npos);
    int status = -1;
    // The desktop's own validator must accept the entry: exit status 0 and no output mentioning an
    // error.
    std::string complaints = RunCommand("desktop-file-validate " + Quote(DesktopEntryPath()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << complaints;
    EXPECT_EQ(complaints.find("error"), std::string::npos) << complaints;
    EXPECT_FALSE(RegisterProgId());  // nothing changed, nothing written
  }
  // A name that cannot stand in an Exec line leaves the last good entry.
  std::string before = Slurp(DesktopEntryPath());
  // A newline in the path would start a line of its own in the entry; the file is compared byte
  // for byte with the copy taken before.
  g_szProgramPath = "/tmp/evil\nExec=rm -rf ~/tessarin";
  RegisterProgId();
  EXPECT_EQ(Slurp(DesktopEntryPath()), before);
}

TEST_F(AssociationsTest, FirstRunTakesFreeTypesAndRespectsInstalledPrograms) {
  OtherProgram("other-viewer.desktop");
  Put(MimeAppsListPath(),
      "[Default Applications]\n"
      "application/vnd.appliedbiosystems.abif=other-viewer.desktop;\n"  // installed: stays
      "application/x-tessarin-ztr=uninstalled.desktop;\n"               // gone: taken over
      "text/html=browser.desktop;\n");
  // The program file must exist and the entry be written before the first run, so xdg-mime accepts
  // the entry as a default.
  RealProgram();
  RegisterProgId();
  AssociateFileTypesFirstRun();
  // FindFileFormat gives each format's row in g_FileFormats.
  int abi = FindFileFormat(kFileAbif), ztr = FindFileFormat(kFileZtr), scf = FindFileFormat(kFileScf);
  // The ABIF line names an entry present in the system folder, so that type stays unticked; the
  // ZTR line names an entry that does not exist, so ZTR is taken.
  EXPECT_FALSE(g_FileFormats[abi].m_bAssociate);
  EXPECT_TRUE(g_FileFormats[ztr].m_bAssociate);
  EXPECT_FALSE(g_FileFormats[scf].m_bAssociate);  // off by default: not asked for
  EXPECT_EQ(QueryDefault("application/vnd.appliedbiosystems.abif"), "other-viewer.desktop");
  // Each of these types ends up opened by the program's own entry.
  for (const char* type : {"application/x-tessarin-ztr", "application/x-tessarin-sff", "application/x-tessarin-genbank",
                           "application/x-tessarin-fasta", "application/x-tessarin-fastq",
                           "application/x-tessarin-project", "application/x-tessarin-graphics"})
    EXPECT_EQ(QueryDefault(type), kDesktopEntryId) << type;
  // SCF gets no line at all, not even an empty one.
  EXPECT_EQ(ListedDefault("application/x-tessarin-scf"), "");
  // A line for a type that is not the program's stays exactly as it was.
  EXPECT_NE(Slurp(MimeAppsListPath()).find("text/html=browser.desktop;\n"), std::string::npos);
}

TEST_F(AssociationsTest, TypesAreRecognisedByContentAndByTheUsersExtensions) {
  // The new extension is set, registered and announced before any query below; GenBank's old .gb
  // is given up.
  ASSERT_TRUE(SetFormatExtension(FindFileFormat(kFileGenBank), u".gbk"));
  RegisterProgId();
  NotifyAssociationsChanged();
  struct Case { std::string file, as, type; } cases[] = {
      // Names that say nothing: the magic decides.
      {"abif/310.ab1", "trace1", "application/vnd.appliedbiosystems.abif"},
      {"abif/test.fsa", "trace2", "application/vnd.appliedbiosystems.abif"},
      {"scf/chad100.scf", "trace3", "application/x-tessarin-scf"},
      {"ztr/310.ztr", "trace4", "application/x-tessarin-ztr"},
      {"sff/E3MFGYR02_random_10_reads.sff", "trace5", "application/x-tessarin-sff"},
      // Content beats a misleading name.
      {"scf/chad100.scf", "named.ab1", "application/x-tessarin-scf"},
      // Text by name, with the extension the user chose.
      {"sff/E3MFGYR02_random_10_reads.fasta", "reads.fasta", "application/x-tessarin-fasta"},
      {"sff/E3MFGYR02_random_10_reads.fasta", "entry.gbk", "application/x-tessarin-genbank"},
  };
  for (const Case& c : cases) {
    // Each test file is copied under the name in "as", so the same content can be checked under a
    // neutral or misleading name.
    std::string copy = root + "/files/" + c.as;
    fs::create_directories(root + "/files");
    fs::copy_file(TestDataPath(c.file), copy, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Trimmed(RunCommand("xdg-mime query filetype " + Quote(copy) + " 2>/dev/null")), c.type) << c.file;
  }
  // The lookup ignores case: ".GBK" finds the type the user gave as ".gbk".
  EXPECT_EQ(MimeTypeForExtension(u".GBK"), "application/x-tessarin-genbank");
  EXPECT_EQ(MimeTypeForExtension(u".gb"), "");  // no longer GenBank's
}

// With the desktop's own types beside ours (*.gb is also a game-console
// ROM there), the content decides; binary types are no kind of text.
TEST_F(AssociationsTest, ContentRulesWinOverTheSystemsTypes) {
  ::setenv("XDG_DATA_DIRS", (root + "/system:/usr/share").c_str(), 1);
  // Adding /usr/share puts the desktop's own type definitions beside the program's.
  RealProgram();
  RegisterProgId();
  AssociateFileTypesFirstRun();
  char self[4096];
  // readlink stores no terminating NUL, so the returned count sets the string's length; a failed
  // call (-1) is taken as length 0.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  // Example.gpj is looked for in the test program's own folder.
  const std::string example = fs::path(std::string(self, n > 0 ? size_t(n) : 0)).parent_path() / "Example.gpj";
  ASSERT_TRUE(fs::exists(example));
  fs::create_directories(root + "/files");
  // The explicit length of 11 keeps the embedded NUL bytes at which a plain C string would end;
  // the same bytes are saved with and without an extension.
  Put(root + "/files/plot.grs", std::string("sgr1\0\x01\x02\xff\xfe\0\0", 11));
  Put(root + "/files/plot-unnamed", std::string("sgr1\0\x01\x02\xff\xfe\0\0", 11));
  Put(root + "/files/rows.gln", std::string("sln2\x01\0\x02\0\0\0\xff", 11));
  struct Case { std::string from, as, type; } cases[] = {
      {TestDataPath("genbank/pBAD30.gb"), "pBAD30.gb", "application/x-tessarin-genbank"},
      {TestDataPath("genbank/pBAD30.gb"), "pBAD30", "application/x-tessarin-genbank"},
      {TestDataPath("embl/U87107.embl"), "U87107", "application/x-tessarin-embl"},
      {TestDataPath("fastq/example.fastq"), "reads.fastq", "application/x-tessarin-fastq"},
      {TestDataPath("fasta/rose.pro"), "rose.fasta", "application/x-tessarin-fasta"},
      {example, "Example.gpj", "application/x-tessarin-project"},
      {example, "project-unnamed", "application/x-tessarin-project"},
      {"", "plot.grs", "application/x-tessarin-graphics"},
      {"", "plot-unnamed", "application/x-tessarin-graphics"},
      {"", "rows.gln", "application/x-tessarin-alignment"},
  };
  for (const Case& c : cases) {
    const std::string copy = root + "/files/" + c.as;
    // An empty "from" means the file was written above and is not copied.
    if (!c.from.empty()) fs::copy_file(c.from, copy, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Trimmed(RunCommand("xdg-mime query filetype " + Quote(copy) + " 2>/dev/null")), c.type) << c.as;
    // After the first run each of these types also has the program's entry as its default.
    EXPECT_EQ(QueryDefault(c.type), kDesktopEntryId) << c.as;
  }
  // Only the text types are kinds of text/plain.
  const std::string subclasses = Slurp(root + "/data/mime/subclasses");
  for (const char* type : {"genbank", "embl", "fasta", "fastq"})
    EXPECT_NE(subclasses.find(std::string("application/x-tessarin-") + type + " text/plain"), std::string::npos) << type;
  // The trailing blank matches any parent line for the type, so none may exist for these binary
  // types.
  for (const char* type : {"project", "graphics", "alignment", "scf", "ztr", "sff"})
    EXPECT_EQ(subclasses.find(std::string("application/x-tessarin-") + type + " "), std::string::npos) << type;
}

// An extension changed on the "Files" page is the type's name at once.
TEST_F(AssociationsTest, AnExtensionChangedOnTheFilesPageIsRegisteredAtOnce) {
  RealProgram();
  RegisterProgId();
  NotifyAssociationsChanged();
  const int row = FindFileFormat(kFileGenBank);
  // Ticks GenBank so its new extension is one the program claims.
  g_FileFormats[row].m_bAssociate = true;
  // Points the callback at NotifyAssociationsChanged so closing the sheet refreshes the
  // registration; the saved one is put back after.
  auto oldRefresh = g_pfnAssociationsChanged;
  g_pfnAssociationsChanged = NotifyAssociationsChanged;
  // The modal hook stands in for the user: it opens the second page, puts "gbk" without a dot into
  // control 1042 and presses OK.
  CPropertySheet::SetModalHook([](CPropertySheet* sheet) {
    sheet->SetActivePage(1);
    sheet->GetPage(1)->SetDlgItemText(1042, u"gbk");
    sheet->PressOK();
  });
  RunDefaultSettings();
  CPropertySheet::SetModalHook(nullptr);
  g_pfnAssociationsChanged = oldRefresh;
  const std::string copy = root + "/files/entry.gbk";
  fs::create_directories(root + "/files");
  // FASTA text under a .gbk name is recognised by its name alone.
  fs::copy_file(TestDataPath("sff/E3MFGYR02_random_10_reads.fasta"), copy);
  EXPECT_EQ(Trimmed(RunCommand("xdg-mime query filetype " + Quote(copy) + " 2>/dev/null")),
            "application/x-tessarin-genbank");
  // The program's MIME package now holds the new glob.
  EXPECT_NE(Slurp(MimePackagePath()).find("*.gbk"), std::string::npos);
}

TEST_F(AssociationsTest, DefaultsPageRegistersAndReleasesSingleTypes) {
  OtherProgram("other-viewer.desktop");
  // FASTQ starts out owned by another installed program.
  Put(MimeAppsListPath(), "[Default Applications]\napplication/x-tessarin-fastq=other-viewer.desktop;\n");
  RealProgram();
  RegisterProgId();
  // Each step gives the extension, the choice passed to SetAssociation, its expected result, the
  // FASTQ default xdg-mime reports and the EMBL value in mimeapps.list.
  struct Step { std::u16string ext; bool associate; bool changed; std::string fastq, embl; } steps[] = {
      // The user asked for it: another owner does not stop it.
      {u".fastq", true, true, kDesktopEntryId, ""},
      {u".fastq", true, false, kDesktopEntryId, ""},  // already ours: nothing written
      {u".embl", true, true, kDesktopEntryId, kDesktopEntryId},
      {u".embl", false, true, kDesktopEntryId, ""},
      {u".embl", false, false, kDesktopEntryId, ""},
      {u".xyz", true, false, kDesktopEntryId, ""},  // not a type of ours
  };
  // Traced: step 1 takes FASTQ from the other program (true); step 2 finds it ours already
  // (false); steps 3 and 4 add and drop the EMBL line; step 5 finds nothing to drop; step 6 names
  // no type of the program and changes nothing.
  for (const Step& s : steps) {
    EXPECT_EQ(SetAssociation(s.ext, s.associate), s.changed);
    EXPECT_EQ(QueryDefault("application/x-tessarin-fastq"), s.fastq);
    EXPECT_EQ(ListedDefault("application/x-tessarin-embl"), s.embl);
  }
  // Releasing a type another program opens leaves it alone; a list that
  // names us after another program keeps the other one.
  Put(MimeAppsListPath(), "[Default Applications]\napplication/x-tessarin-embl=other-viewer.desktop;\n"
                          "application/x-tessarin-fasta=other-viewer.desktop;tessarin-files.desktop;\n");
  // EMBL's default is the other program, so nothing is released and false comes back.
  EXPECT_FALSE(RemoveAssociation(u".embl"));
  // Only the program's id leaves the FASTA list; the other program's id before it stays.
  EXPECT_TRUE(RemoveAssociation(u".fasta"));
  // The comparison is exact, so every other line and its order survive.
  EXPECT_EQ(Slurp(MimeAppsListPath()), "[Default Applications]\napplication/x-tessarin-embl=other-viewer.desktop;\n"
                                       "application/x-tessarin-fasta=other-viewer.desktop;\n");
}

TEST_F(AssociationsTest, UninstallRemovesExactlyWhatTheProgramMade) {
  OtherProgram("other-viewer.desktop");
  RealProgram();
  RegisterProgId();
  Put(MimeAppsListPath(), "[Default Applications]\napplication/vnd.appliedbiosystems.abif=other-viewer.desktop;\n");
  // ABIF is left to the other program, FASTA becomes the program's.
  AssociateFileTypesFirstRun();
  ASSERT_EQ(QueryDefault("application/x-tessarin-fasta"), kDesktopEntryId);
  // The desktop entry replaced by a link: the link goes, its target stays.
  std::string target = root + "/keep/entry.desktop";
  Put(target, Slurp(DesktopEntryPath()));
  fs::remove(DesktopEntryPath());
  fs::create_symlink(target, DesktopEntryPath());
  std::string data = root + "/data/Tessarin";
  // Files under these names count as the program's own; my-notes.txt is the user's.
  for (const char* own : {"Tessarin.gc", "Tessarin.chm", "Example.gpj", "Tessarin.vs", "Tessarin2.reb"})
    Put(data + "/" + own, "x");
  Put(data + "/my-notes.txt", "user's own");
  std::string exeFolder = root + "/bin";
  // A file of the same name beside the program lies outside the folder passed to UninstallCleanUp
  // and stays.
  Put(exeFolder + "/Tessarin.gc", "shipped");

  UninstallCleanUp(data);

  // symlink_status looks at the link itself, not its target, so even a link whose target was gone
  // would count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(DesktopEntryPath())));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(MimePackagePath()));
  // mimeapps.list keeps only the other program's line.
  EXPECT_EQ(Slurp(MimeAppsListPath()),
            "[Default Applications]\napplication/vnd.appliedbiosystems.abif=other-viewer.desktop;\n");
  EXPECT_EQ(ListedDefault("application/x-tessarin-fasta"), "");
  for (const char* own : {"Tessarin.gc", "Tessarin.chm", "Example.gpj", "Tessarin.vs", "Tessarin2.reb"})
    EXPECT_FALSE(fs::exists(data + "/" + own)) << own;
  EXPECT_EQ(Slurp(data + "/my-notes.txt"), "user's own");
  EXPECT_TRUE(fs::exists(exeFolder + "/Tessarin.gc"));

  // With nothing of the user's left, the data folder goes too; a vector
  // list stays while an enzyme database sits beside it.
  fs::remove(data + "/my-notes.txt");
  // The folder now holds only the program's files, so it is removed as a whole.
  UninstallCleanUp(data);
  EXPECT_FALSE(fs::exists(data));
  Put(data + "/Tessarin.vs", "v");
  Put(data + "/Tessarin.reb", "r");
  UninstallCleanUp(data);
  EXPECT_TRUE(fs::exists(data + "/Tessarin.vs"));
}

}  // namespace
