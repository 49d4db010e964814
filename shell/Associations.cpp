#include "shell/Associations.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "seqdata/FileFormats.h"
#include "seqdata/InputFile.h"
#include "shell/DalvicApp.h"

namespace fs = std::filesystem;

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// What the program calls each kind of file it opens, and the bytes at the
// start that mark it (shared-mime-info string escapes; any one of them).
// Only text types are a kind of text/plain: a binary one offered to a text
// editor would be damaged by it. The weaker rules of the protein twins and
// of the one-character marks let a file's name decide between them.
struct TypeName {
  int fileType;  // a FileType, or 0 for the extension below
  const char16_t* ext;
  const char* mime;
  const char* comment;
  bool text;
  int priority;
  const char* magic[2];
};
constexpr TypeName kTypeNames[] = {
    {kFileAbif, nullptr, "application/vnd.appliedbiosystems.abif", "ABIF chromatogram", false, 80, {"ABIF"}},
    {kFileScf, nullptr, "application/x-tessarin-scf", "SCF chromatogram", false, 80, {".scf"}},
    {kFileZtr, nullptr, "application/x-tessarin-ztr", "ZTR chromatogram", false, 80, {"\\256ZTR\\r\\n\\032\\n"}},
    {kFileSff, nullptr, "application/x-tessarin-sff", "454 flowgram file", false, 80, {".sff"}},
    {kFileGenBank, nullptr, "application/x-tessarin-genbank", "GenBank sequence", true, 80, {"LOCUS"}},
    {kFileGenPept, nullptr, "application/x-tessarin-genpept", "GenPept sequence", true, 70, {"LOCUS"}},
    {kFileEmbl, nullptr, "application/x-tessarin-embl", "EMBL sequence", true, 80, {"ID   "}},
    {kFileSwissProt, nullptr, "application/x-tessarin-swissprot", "SwissProt sequence", true, 70, {"ID   "}},
    {kFileFastaNuc, nullptr, "application/x-tessarin-fasta", "FASTA sequence", true, 50, {">"}},
    {kFileFastq, nullptr, "application/x-tessarin-fastq", "FASTQ reads", true, 50, {"@"}},
    {kFileGcgNuc, nullptr, "application/x-tessarin-gcg", "GCG RSF sequence", true, 80, {"!!RICH_SEQUENCE"}},
    {0, u".gpj", "application/x-tessarin-project", "Tessarin sequencing project", false, 80, {"spj1"}},
    {0, u".grs", "application/x-tessarin-graphics", "Tessarin graphics", false, 80, {"sgr1"}},
    {0, u".gln", "application/x-tessarin-alignment", "Tessarin alignment", false, 80, {"sln1", "sln2"}},
};

// The extension a type is given now: the row's (the user may change it)
// or the fixed one. Only rows with an association check box count.
std::u16string ExtensionOf(const TypeName& t) {
  if (!t.fileType) return t.ext;
  int row = FindFileFormat(FileType(t.fileType));
  if (row < 0 || g_FileFormats[row].m_nAssocCheckId == 0) return {};
  std::u16string ext = g_FileFormats[row].m_szExt;
  return IsValidFormatExtension(ext) ? ext : std::u16string();
}

bool SameExtension(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
           return low(x) == low(y);
         });
}

// The whole file; false only when it exists and cannot be read, so a list
// that cannot be read is never written over.
bool ReadTextFile(const std::string& path, std::string& text) {
  text.clear();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

bool WriteIfDifferent(const std::string& path, const std::string& text) {
  std::string old;
  if (ReadTextFile(path, old) && old == text && fs::exists(path)) return false;
  try {
    std::error_code ec;
    fs::create_directories(FolderOfPath(path), ec);
    SaveFileSafely(path, text.data(), text.size());
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string Trim(std::string s) {
  auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && space(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && space(s[i])) ++i;
  return s.substr(i);
}

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(value);
  while (std::getline(in, item, ';'))
    if (!Trim(item).empty()) items.push_back(Trim(item));
  return items;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string value;
  for (const std::string& i : items) value += i + ";";
  return value;
}

constexpr const char* kDefaults = "[Default Applications]";

// The line of key in section, or -1; sectionEnd is where a new key goes.
int FindKey(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
            int& sectionEnd) {
  sectionEnd = -1;
  bool inside = false;
  for (int i = 0; i < int(lines.size()); ++i) {
    std::string t = Trim(lines[i]);
    if (!t.empty() && t[0] == '[') {
      if (inside) return -1;
      inside = t == section;
      if (inside) sectionEnd = i + 1;
      continue;
    }
    if (!inside) continue;
    if (!t.empty()) sectionEnd = i + 1;
    size_t eq = t.find('=');
    if (eq != std::string::npos && Trim(t.substr(0, eq)) == key) return i;
  }
  return -1;
}

std::string ValueOf(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// A desktop entry id is found as a file in an applications folder, its
// '-' standing for a subfolder as the menu rules allow.
bool DesktopEntryExists(const std::string& id) {
  CXdgFolders x = XdgFolders();
  std::vector<std::string> roots{x.dataHome};
  roots.insert(roots.end(), x.dataDirs.begin(), x.dataDirs.end());
  for (const std::string& root : roots) {
    std::string apps = root + "/applications/";
    std::error_code ec;
    if (fs::is_regular_file(apps + id, ec)) return true;
    for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
      std::string sub = id;
      sub[dash] = '/';
      if (fs::is_regular_file(apps + sub, ec)) return true;
    }
  }
  return false;
}

void RunQuietly(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(5000)) return;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished(1000);
  }
}

std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

CXdgFolders XdgFolders() {
  CXdgFolders x;
  std::string home = Env("HOME");
  x.dataHome = Env("XDG_DATA_HOME");
  if (x.dataHome.empty() || x.dataHome[0] != '/') x.dataHome = home + "/.local/share";
  x.configHome = Env("XDG_CONFIG_HOME");
  if (x.configHome.empty() || x.configHome[0] != '/') x.configHome = home + "/.config";
  std::string dirs = Env("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::istringstream in(dirs);
  std::string d;
  while (std::getline(in, d, ':'))
    if (!d.empty() && d[0] == '/') x.dataDirs.push_back(d);
  return x;
}

std::string DesktopEntryPath() { return XdgFolders().dataHome + "/applications/" + kDesktopEntryId; }
std::string MimePackagePath() { return XdgFolders().dataHome + "/mime/packages/tessarin.xml"; }
std::string MimeAppsListPath() { return XdgFolders().configHome + "/mimeapps.list"; }

std::string MimeTypeForExtension(std::u16string_view ext) {
  for (const TypeName& t : kTypeNames) {
    std::u16string mine = ExtensionOf(t);
    if (!mine.empty() && SameExtension(mine, ext)) return t.mime;
  }
  return {};
}

std::string QuoteExecArgument(const std::string& arg) {
  // Desktop entries are UTF-8; a name that is not cannot be written.
  QString wide = QString::fromUtf8(arg.data(), qsizetype(arg.size()));
  if (wide.toUtf8() != QByteArray(arg.data(), qsizetype(arg.size()))) return {};
  std::string out = "\"";
  for (unsigned char c : arg) {
    if (c < 0x20 || c == 0x7f) return {};
    // Inside the quotes '"', '`', '$' and '\' take a backslash; then the
    // value's own escaping doubles every backslash; '%' is doubled for
    // the field codes.
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '\\') out += "\\\\\\";
    if (c == '%') out += '%';
    out += char(c);
  }
  return out + "\"";
}

std::string DesktopEntryText(const std::string& programPath) {
  std::string exec = QuoteExecArgument(programPath);
  if (exec.empty()) return {};
  std::string types;
  for (const TypeName& t : kTypeNames)
    if (!ExtensionOf(t).empty()) types += std::string(t.mime) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tessarin\n"
         "Comment=Tessarin File\n"
         "Exec=" + exec + " %F\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "MimeType=" + types + "\n";
}

std::string MimePackageText() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const TypeName& t : kTypeNames) {
    std::u16string ext = ExtensionOf(t);
    if (ext.empty()) continue;
    xml += std::string("  <mime-type type=\"") + t.mime + "\">\n";
    xml += std::string("    <comment>") + XmlEscape(t.comment) + "</comment>\n";
    if (t.text) xml += "    <sub-class-of type=\"text/plain\"/>\n";
    // The extension was checked to be letters and digits only.
    xml += "    <glob pattern=\"*" + Utf16ToUtf8(ext) + "\"/>\n";
    xml += "    <magic priority=\"" + std::to_string(t.priority) + "\">";
    for (const char* m : t.magic)
      if (m) xml += std::string("<match type=\"string\" offset=\"0\" value=\"") + XmlEscape(m) + "\"/>";
    xml += "</magic>\n";
    xml += "  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
}

bool RegisterProgId() {
  bool changed = false;
  std::string entry = DesktopEntryText(g_szProgramPath);
  if (!entry.empty()) changed = WriteIfDifferent(DesktopEntryPath(), entry);
  changed = WriteIfDifferent(MimePackagePath(), MimePackageText()) || changed;
  return changed;
}

namespace {
// The default line of an extension's type in mimeapps.list.
struct DefaultLine {
  std::string type, path;
  std::vector<std::string> lines;
  int at = -1, end = -1;  // the line (or -1), and where a new one goes
};

bool ReadDefaultLine(std::u16string_view ext, DefaultLine& d) {
  d.type = MimeTypeForExtension(ext);
  d.path = MimeAppsListPath();
  std::string text;
  if (d.type.empty() || !ReadTextFile(d.path, text)) return false;
  d.lines = SplitLines(text);
  d.at = FindKey(d.lines, kDefaults, d.type, d.end);
  return true;
}
}  // namespace

bool AssociateExtension(std::u16string_view ext, bool respectOtherOwners, bool& associated) {
  DefaultLine d;
  if (!ReadDefaultLine(ext, d)) return false;
  std::vector<std::string>& lines = d.lines;
  const std::string& type = d.type;
  int at = d.at, end = d.end;
  if (at >= 0) {
    std::vector<std::string> apps = SplitList(ValueOf(lines[at]));
    if (!apps.empty() && apps.front() == kDesktopEntryId) {
      associated = true;
      return false;
    }
    if (respectOtherOwners && std::any_of(apps.begin(), apps.end(), [](const std::string& id) {
          return id != kDesktopEntryId && DesktopEntryExists(id);
        })) {
      associated = false;
      return false;
    }
    lines[at] = type + "=" + kDesktopEntryId + ";";
  } else {
    if (end < 0) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
      lines.push_back(kDefaults);
      end = int(lines.size());
    }
    lines.insert(lines.begin() + end, type + "=" + kDesktopEntryId + ";");
  }
  if (!WriteIfDifferent(d.path, JoinLines(lines))) return false;
  associated = true;
  return true;
}

bool RemoveAssociation(std::u16string_view ext) {
  DefaultLine d;
  if (!ReadDefaultLine(ext, d) || d.at < 0) return false;
  std::vector<std::string> apps = SplitList(ValueOf(d.lines[d.at]));
  auto mine = std::find(apps.begin(), apps.end(), kDesktopEntryId);
  if (mine == apps.end()) return false;
  apps.erase(mine);
  if (apps.empty()) d.lines.erase(d.lines.begin() + d.at);
  else d.lines[d.at] = d.type + "=" + JoinList(apps);
  return WriteIfDifferent(d.path, JoinLines(d.lines));
}

bool SetAssociation(std::u16string_view ext, bool associate) {
  if (!associate) return RemoveAssociation(ext);
  bool associated = false;
  return AssociateExtension(ext, false, associated);
}

void NotifyAssociationsChanged() {
  std::string data = XdgFolders().dataHome;
  std::error_code ec;
  if (fs::is_directory(data + "/mime/packages", ec))
    RunQuietly(QStringLiteral("update-mime-database"), {QString::fromStdString(data + "/mime")});
}

void AssociateFileTypesFirstRun() {
  for (int row = 0; g_FileFormats[row].m_nType != 0; ++row) {
    CFileFormat& f = g_FileFormats[row];
    if (f.m_nAssocCheckId == 0 || !f.m_bAssociate) continue;
    bool associated = f.m_bAssociate;
    AssociateExtension(f.m_szExt, true, associated);
    f.m_bAssociate = associated;
  }
  bool ignored = false;
  AssociateExtension(u".grs", true, ignored);
  AssociateExtension(u".gpj", true, ignored);
  AssociateExtension(u".gln", true, ignored);
  NotifyAssociationsChanged();
}

std::vector<std::string> UninstallCleanUp(const std::string& dataFolder) {
  std::vector<std::string> left;
  // Gone already counts as removed; anything else that stops it is named.
  auto remove = [&left](const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) left.push_back(path);
  };
  // Every default naming the program, whatever type it was made for.
  std::string path = MimeAppsListPath(), text;
  if (ReadTextFile(path, text) && !text.empty()) {
    std::vector<std::string> lines = SplitLines(text), kept;
    for (const std::string& line : lines) {
      std::string t = Trim(line);
      if (t.empty() || t[0] == '[' || t[0] == '#' || t.find('=') == std::string::npos) {
        kept.push_back(line);
        continue;
      }
      std::vector<std::string> apps = SplitList(ValueOf(t));
      auto mine = std::find(apps.begin(), apps.end(), kDesktopEntryId);
      if (mine == apps.end()) {
        kept.push_back(line);
        continue;
      }
      apps.erase(mine);
      if (!apps.empty()) kept.push_back(Trim(t.substr(0, t.find('='))) + "=" + JoinList(apps));
    }
    const std::string joined = JoinLines(kept);
    if (!WriteIfDifferent(path, joined) && !(ReadTextFile(path, text) && text == joined)) left.push_back(path);
  }
  // The entry itself goes, never what a link there points to.
  remove(DesktopEntryPath());
  remove(MimePackagePath());
  NotifyAssociationsChanged();
  // The program's own files in the data folder; the folder goes only when
  // nothing else is left in it (the user's files keep it, as they should).
  // The executable's folder is never touched.
  if (dataFolder.empty()) return left;
  for (const char* name : {"Tessarin.gc", "Tessarin.cnt", "Tessarin.hlp", "Tessarin.chm", "Tessarin.gid",
                           "Tessarin2.reb", "Example.gpj"})
    remove(dataFolder + "/" + name);
  struct stat st;
  if (::lstat((dataFolder + "/Tessarin.reb").c_str(), &st) != 0) remove(dataFolder + "/Tessarin.vs");
  if (::rmdir(dataFolder.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
    left.push_back(dataFolder);
  return left;
}
