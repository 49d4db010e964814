#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include "platform/core/SettingsStore.h"
#include "platform/core/TestSeams.h"
#include "support/FolderLockHolder.h"
#include "support/ProgramCopy.h"
#include "support/TestData.h"

namespace {

std::string MakeTempDir() {
  char templ[] = "/tmp/tessarin-settings-XXXXXX";
  const char* dir = ::mkdtemp(templ);
  EXPECT_NE(dir, nullptr);
  return dir ? dir : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> ListFolder(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

struct TempDir {
  std::string path = MakeTempDir();
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// A store holding every kind of value the format has to carry.
void FillAllKinds(CSettingsStore& s) {
  s.WriteProfileInt(u"Settings2", u"Setup", 210);
  s.WriteProfileInt(u"Settings2", u"ConsensusXlat", -1);
  s.WriteProfileInt(u"Settings2", u"Min", int(0x80000000));
  s.WriteProfileString(u"Settings2", u"Project Dir", u"/home/ann/\"quoted\" \\ dir");
  s.WriteProfileString(u"Settings2", u"Fastq +64", u"");
  s.WriteProfileString(u"Settings2", u"Line\nbreak\tand\x01", u"Gr\u00fc\u00dfe \U0001F9EC\r\n");
  const uint8_t blob[] = {0, 1, 0xFF, 0x7F};
  s.WriteProfileBinary(u"Settings2", u"Blob", blob, sizeof blob);
  s.WriteProfileBinary(u"Settings2", u"Empty blob", blob, 0);
  const char16_t expand[] = u"$HOME/x";
  s.WriteProfileValue(u"Settings", u"Path", REG_EXPAND_SZ, expand, sizeof expand);
  const uint8_t oddText[] = {'A', 0, 'B'};  // an odd byte count, no terminator
  s.WriteProfileValue(u"Settings", u"Odd", REG_SZ, oddText, sizeof oddText);
  const uint8_t shortDword[] = {1, 2};
  s.WriteProfileValue(u"Settings", u"Short", REG_DWORD, shortDword, sizeof shortDword);
  s.WriteProfileValue(u"Settings", u"Multi", 7, "a\0b\0\0\0", 6);
  s.WriteProfileString(u"Recent File List", u"File1", u"/data/run 7.ab1");
  s.WriteProfileInt(u"Weird ]] [section]", u"x", 1);
}

}  // namespace

TEST(SettingsStore, ReadsAnswerTheDefaultForAbsentOrMistypedValues) {
  CSettingsStore s;
  s.WriteProfileInt(u"Settings2", u"Number", 900);
  s.WriteProfileString(u"Settings2", u"Text", u"abc");
  const char16_t expand[] = u"ex";
  s.WriteProfileValue(u"Settings2", u"Expand", REG_EXPAND_SZ, expand, sizeof expand);
  const uint8_t shortDword[] = {5, 0};
  s.WriteProfileValue(u"Settings2", u"Short", REG_DWORD, shortDword, 2);
  const uint8_t embedded[] = {'a', 0, 0, 0, 'b', 0, 0, 0};
  s.WriteProfileValue(u"Settings2", u"Embedded", REG_SZ, embedded, sizeof embedded);

  struct Case {
    const char16_t* section;
    const char16_t* name;
    int number;
    std::u16string text;
  } cases[] = {
      {u"Settings2", u"Number", 900, u"dflt"},    // a number is no text
      {u"SETTINGS2", u"nUMBER", 900, u"dflt"},    // names are case-blind
      {u"Settings2", u"Text", -7, u"abc"},        // text is no number
      {u"Settings2", u"Expand", -7, u"dflt"},     // the plain read takes REG_SZ only
      {u"Settings2", u"Short", -7, u"dflt"},      // a 2-byte DWORD is no number
      {u"Settings2", u"Embedded", -7, u"a"},      // text ends at its first NUL
      {u"Settings2", u"Missing", -7, u"dflt"},
      {u"Settings", u"Number", -7, u"dflt"},      // another section
      {u"Settings2", u"Number ", -7, u"dflt"},    // blanks are part of the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(s.GetProfileInt(c.section, c.name, -7), c.number);
    EXPECT_EQ(s.GetProfileString(c.section, c.name, u"dflt"), c.text);
  }
}

TEST(SettingsStore, WritingUnderAnotherCaseReplacesTheValueAndKeepsTheFirstSpelling) {
  CSettingsStore s;
  s.WriteProfileInt(u"Settings2", u"WndLeft", 5);
  s.WriteProfileString(u"settings2", u"WNDLEFT", u"x");
  EXPECT_EQ(s.GetSectionNames(), std::vector<std::u16string>{u"Settings2"});
  EXPECT_EQ(s.GetValueNames(u"Settings2"), std::vector<std::u16string>{u"WndLeft"});
  EXPECT_EQ(s.GetProfileInt(u"Settings2", u"WndLeft", -1), -1);  // now text
  uint32_t type = 0;
  EXPECT_TRUE(s.QueryValue(u"Settings2", u"wndleft", &type, nullptr));
  EXPECT_EQ(type, uint32_t(REG_SZ));
  EXPECT_TRUE(s.DeleteValue(u"Settings2", u"wNdLeFt"));
  EXPECT_TRUE(s.GetValueNames(u"Settings2").empty());
  EXPECT_TRUE(s.DeleteSection(u"SETTINGS2"));
  EXPECT_FALSE(s.HasSection(u"Settings2"));
}

TEST(SettingsStore, SaveAndLoadGiveAByteIdenticalSecondFileAndTheSameValues) {
  TempDir dir;
  std::string first = dir.path + "/a/Qorventa/Tessarin.conf", second = dir.path + "/b.conf";
  CSettingsStore s(first);
  FillAllKinds(s);
  std::string error;
  ASSERT_TRUE(s.Save(&error)) << error;  // creates the missing folders
  EXPECT_FALSE(s.IsModified());

  CSettingsStore t;
  ASSERT_TRUE(t.Open(first));
  EXPECT_EQ(t.GetSectionNames(), s.GetSectionNames());
  for (const std::u16string& section : s.GetSectionNames()) {
    ASSERT_EQ(t.GetValueNames(section), s.GetValueNames(section));
    for (const std::u16string& name : s.GetValueNames(section)) {
      uint32_t ta = 0, tb = 0;
      std::vector<uint8_t> da, db;
      s.QueryValue(section, name, &ta, &da);
      t.QueryValue(section, name, &tb, &db);
      EXPECT_EQ(ta, tb);
      EXPECT_EQ(da, db);
    }
  }
  CSettingsStore u(second);
  u.LoadFromText(ReadFile(first));
  ASSERT_TRUE(u.Save(&error)) << error;
  EXPECT_EQ(ReadFile(second), ReadFile(first));
}

TEST(SettingsStore, ParsingSkipsBrokenLinesAndKeepsTheRest) {
  CSettingsStore s;
  s.LoadFromText(
      "\"Orphan\"=dword:00000001\r\n"   // before any section
      "[Settings2]\r\n"
      "\"A\"=dword:0000002a\r\n"
      "\"B\"=dword:123456789\n"          // too many digits
      "\"C\"=\"unterminated\n"
      "\"D\"=\"bad \\q escape\"\n"
      "\"E\"=hex:01,0\n"
      "\"F\"=\"ok\"\n"
      "[Broken\n"
      "\"G\"=dword:1\n"                  // under a broken header: dropped
      "[settings2]\n"                    // the same section again
      "\"a\"=dword:7\n");
  EXPECT_EQ(s.GetSectionNames(), std::vector<std::u16string>{u"Settings2"});
  EXPECT_EQ(s.GetValueNames(u"Settings2"), (std::vector<std::u16string>{u"A", u"F"}));
  EXPECT_EQ(s.GetProfileInt(u"Settings2", u"A", 0), 7);
  EXPECT_EQ(s.GetProfileString(u"Settings2", u"F"), u"ok");
}

TEST(SettingsStore, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  // The target is a folder: the rename fails after the temporary file was written.
  std::string target = dir.path + "/Tessarin.conf";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  CSettingsStore s(target);
  s.WriteProfileInt(u"Settings2", u"Setup", 210);
  std::string error;
  EXPECT_FALSE(s.Save(&error));
  EXPECT_NE(error.find("Tessarin.conf"), std::string::npos);
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"Tessarin.conf"});
  EXPECT_TRUE(s.IsModified());

  // A folder that cannot be made: the exit path reports it on one line.
  std::string blocker = dir.path + "/file";
  std::ofstream(blocker) << "x";
  CSettingsStore t(blocker + "/Qorventa/Tessarin.conf");
  t.WriteProfileInt(u"Settings2", u"Setup", 210);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(t.SaveAtExit());
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("settings not saved"), std::string::npos);

  // Nothing changed: nothing is written and nothing printed.
  CSettingsStore clean(blocker + "/x.conf");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(clean.SaveAtExit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SettingsStore, SaveKeepsTheFileModeAndWritesThroughALink) {
  TempDir dir;
  std::string real = dir.path + "/real.conf", link = dir.path + "/Tessarin.conf";
  std::ofstream(real) << "[Settings2]\n";
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  CSettingsStore s;
  ASSERT_TRUE(s.Open(link));
  s.WriteProfileInt(u"Settings2", u"Setup", 210);
  ASSERT_TRUE(s.Save());
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(ReadFile(real).find("\"Setup\"=dword:000000d2"), std::string::npos);
}

TEST(SettingsStore, AMissingFileIsAnEmptyStoreAndTheKeyOpensOnlyExistingSections) {
  TempDir dir;
  CSettingsStore s;
  EXPECT_TRUE(s.Open(dir.path + "/none.conf"));
  CRegKey key;
  EXPECT_FALSE(key.Open(s, u"Settings"));
  s.WriteProfileInt(u"Settings", u"WndRight", 900);
  ASSERT_TRUE(key.Open(s, u"settings"));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(key.QueryValue(u"WNDRIGHT", &type, &data));
  EXPECT_EQ(type, uint32_t(REG_DWORD));
  EXPECT_EQ(data, (std::vector<uint8_t>{0x84, 0x03, 0, 0}));
  key.Close();
  EXPECT_FALSE(key.QueryValue(u"WndRight", &type, &data));
}

// Two copies of the program change the settings and exit one after the
// other, or the first is stopped in its save between its merge and its
// replacement, holding the folder's lock, while the second waits that out
// (shortened for the test) and saves: either way the file holds both
// copies' changes and every line neither could read, and the copy that saved
// last holds the other's changes too.
TEST(SettingsStore, TwoCopiesExitingInTurnKeepEachOthersChangesAndEveryLineTheyCannotRead) {
  TempDir dir;
  std::string path = dir.path + "/Tessarin.conf";
  const std::string original =
      "; written by hand\r\n"
      "[Settings2]\r\n"
      "\"WndLeft\"=dword:00000001\r\n"
      "\"WndTop\"=dword:00000002\r\n"
      "\"Colour\"=rgb(1,2,3)\r\n"  // no form the program knows
      "\"Gone\"=\"x\"\r\n"
      "[Recent File List]\r\n"
      "\"File1\"=\"/data/a.ab1\"\r\n";
  // Each copy's savers write every value; only what differs from what the
  // copy read counts as its change.
  auto firstChanges = [](CSettingsStore& s) {
    s.WriteProfileInt(u"Settings2", u"WndLeft", 10);
    s.WriteProfileInt(u"Settings2", u"WndTop", 2);
  };
  auto secondChanges = [](CSettingsStore& s) {
    s.WriteProfileInt(u"Settings2", u"WndLeft", 1);
    s.WriteProfileInt(u"Settings2", u"WndTop", 20);
    s.DeleteValue(u"Settings2", u"Gone");
    s.WriteProfileString(u"Recent File List", u"File2", u"/data/b.ab1");
    s.WriteProfileInt(u"New Section", u"N", 3);
  };
  for (bool firstStopped : {false, true}) {
    SCOPED_TRACE(firstStopped ? "the first stopped in its save while the second saves" : "one after the other");
    std::ofstream(path, std::ios::binary) << original;
    CSettingsStore store;  // each copy's own, in its own process
    // A copy ends with 1 when its save failed, 2 when its store lacks a change of either copy.
    auto start = [&](ProgramCopy& copy, auto change, bool stop) {
      copy.log = "/dev/null";
      copy.Start(
          [&] {
            if (!store.Open(path)) ::_exit(5);
          },
          [&] {
            change(store);
            if (stop) g_TestSeams.beforeCheckedReplace = ProgramCopy::StopHere;
            g_TestSeams.folderLockWaitMs = 50;
            const bool saved = store.SaveAtExit();
            const bool both = store.GetProfileInt(u"Settings2", u"WndLeft", 0) == 10 &&
                              store.GetProfileInt(u"Settings2", u"WndTop", 0) == 20;
            return (saved ? 0 : 1) | (both ? 0 : 2);
          });
    };
    ProgramCopy first, second;
    start(first, firstChanges, firstStopped);
    start(second, secondChanges, false);
    first.Release();
    if (firstStopped) {
      first.WaitStopped();
      second.Release();
      EXPECT_EQ(second.Wait() & 1, 0);
      first.Resume();
      EXPECT_EQ(first.Wait(), 0);
    } else {
      EXPECT_EQ(first.Wait() & 1, 0);
      second.Release();
      EXPECT_EQ(second.Wait(), 0);
    }
    EXPECT_EQ(ReadFile(path),
              "; written by hand\r\n"
              "[Settings2]\r\n"
              "\"WndLeft\"=dword:0000000a\r\n"
              "\"WndTop\"=dword:00000014\r\n"
              "\"Colour\"=rgb(1,2,3)\r\n"
              "[Recent File List]\r\n"
              "\"File1\"=\"/data/a.ab1\"\r\n"
              "\"File2\"=\"/data/b.ab1\"\r\n"
              "\r\n"
              "[New Section]\r\n"
              "\"N\"=dword:00000003\r\n");
    EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"Tessarin.conf"});
  }

  // A save with nothing changed leaves the file's bytes alone.
  CSettingsStore third;
  ASSERT_TRUE(third.Open(path));
  std::string before = ReadFile(path);
  third.WriteProfileInt(u"Settings2", u"WndLeft", 10);
  ASSERT_TRUE(third.Save());
  EXPECT_EQ(ReadFile(path), before);
}

// Another program that holds the settings folder's lock for good (a copy
// stopped during its own save) does not keep the exit save waiting: after the
// wait, the file is saved without the lock, and the error stream says so.
// The wait is shortened for the test; the save must merely return.
TEST(SettingsStore, TheExitSaveGoesOnWhenTheFolderStaysLocked) {
  TempDir dir;
  const std::string path = dir.path + "/Tessarin.conf";
  std::ofstream(path, std::ios::binary) << "[Settings2]\r\n\"WndLeft\"=dword:00000001\r\n";
  CSettingsStore s;
  ASSERT_TRUE(s.Open(path));
  s.WriteProfileInt(u"Settings2", u"WndLeft", 10);
  g_TestSeams.folderLockWaitMs = 200;
  FolderLockHolder holder(dir.path);
  ASSERT_TRUE(holder.Held());
  testing::internal::CaptureStderr();
  const bool saved = s.SaveAtExit();
  const std::string said = testing::internal::GetCapturedStderr();
  g_TestSeams.folderLockWaitMs = 0;
  EXPECT_TRUE(saved);
  EXPECT_EQ(ReadFile(path), "[Settings2]\r\n\"WndLeft\"=dword:0000000a\r\n");
  EXPECT_NE(said.find(dir.path + " stayed locked"), std::string::npos) << said;
}

TEST(SettingsStore, AFileThatCannotBeReadIsNeverWrittenOver) {
  TempDir dir;
  // A folder where the file should be: it exists and cannot be read as a file.
  std::string folder = dir.path + "/Tessarin.conf";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  CSettingsStore s;
  EXPECT_FALSE(s.Open(folder));
  EXPECT_TRUE(s.IsUnreadable());
  s.WriteProfileInt(u"Settings2", u"Setup", 210);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.SaveAtExit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // said once already, when it was opened
  std::string error;
  EXPECT_FALSE(s.Save(&error));
  EXPECT_NE(error.find(folder), std::string::npos) << error;
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"Tessarin.conf"});
  EXPECT_TRUE(ListFolder(folder).empty());

  // A file the user may not read (left by a run as another user).
  std::string path = dir.path + "/other.conf";
  const std::string content = "[Settings2]\n\"Setup\"=dword:000000d2\n\"WndLeft\"=dword:00000063\n";
  std::ofstream(path) << content;
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  auto run = [&](std::string& text) {
    CSettingsStore t;
    bool opened = t.Open(path);
    t.WriteProfileInt(u"Settings2", u"WndLeft", 1);
    bool saved = t.SaveAtExit() || t.Save(&text);
    return !opened && t.IsUnreadable() && !saved;
  };
  bool ok = false;
  std::string text;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    text = RunAsNobody(run, &ok);
  } else {
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    ok = run(text);
  }
  EXPECT_TRUE(ok) << text;
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_EQ(ReadFile(path), content);
}
