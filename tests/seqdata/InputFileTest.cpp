/*
 * Tests the file reader against real and scratch files: bounds-checked reads at offsets, a start
 * offset that shifts every read, open failures, the input size limit, and the typed field readers.
 * These include ReadString in its several encodings, selected by the version and count-width
 * arguments. Corrupt counts are refused, and the thrown exceptions carry messages naming the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "appcore/FileExceptions.h"
#include "support/TestData.h"

namespace {
// A sparse file of the given size: no disk space is used for its hole.
std::string MakeSparse(const std::string& dir, uint64_t size) {
  // ftruncate extends the empty file to the given size, so a file at the size limit costs almost
  // no disk space.
  std::string path = dir + "/sparse.bin";
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  return path;
}
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }
}  // namespace

TEST(InputFile, OpensRealFileAndReadsAtOffsets) {
  CInputFile f(TestDataPath("abif/310.ab1"));
  // TakeLength fills m_nLength, which the checks below read.
  f.TakeLength();
  EXPECT_EQ(f.m_nLength, ReadAllBytes(TestDataPath("abif/310.ab1")).size());
  EXPECT_EQ(f.m_nFileType, kFileUnknownBinary);
  char magic[4];
  EXPECT_EQ(f.ReadAt(magic, 0, 4), 4u);
  EXPECT_EQ(std::string(magic, 4), "ABIF");
  std::vector<char> all(f.m_nLength);
  EXPECT_EQ(f.ReadAt(all.data(), 0, f.m_nLength), f.m_nLength);  // offset + n == length succeeds
  uint64_t pos = f.GetPosition();
  EXPECT_THROW(f.ReadAt(magic, 1, f.m_nLength), CInvalidFileException);  // one byte more
  // An offset past the end is refused even when nothing is to be read.
  EXPECT_THROW(f.ReadAt(magic, f.m_nLength + 1, 0), CInvalidFileException);
  EXPECT_THROW(f.ReadAt(magic, UINT64_MAX, 4), CInvalidFileException);  // no wrapping sum
  EXPECT_EQ(f.GetPosition(), pos);  // a refused request does not move the file
  EXPECT_EQ(f.ReadBytes(magic, 0), 0u);  // nothing to read at the end is fine
}

TEST(InputFile, StartOffsetShiftsEveryRead) {
  std::vector<uint8_t> bytes(200, 0x55);
  for (char c : std::string("ABIFtail")) bytes.push_back(static_cast<uint8_t>(c));
  ScratchFile file(bytes);
  CInputFile f(file.Path());
  f.TakeLength();
  // Offsets become relative to byte 200, and the length is cut to the 8 bytes that follow it.
  f.m_nStartOffset = 200;
  f.m_nLength -= 200;
  char buf[8];
  f.ReadAt(buf, 0, 4);
  EXPECT_EQ(std::string(buf, 4), "ABIF");
  EXPECT_EQ(f.m_nLength, 8u);
  // Offset 4 plus 5 bytes needs 9 bytes but only 8 remain.
  EXPECT_THROW(f.ReadAt(buf, 4, 5), CInvalidFileException);
}

TEST(InputFile, OpenFailuresNameTheFile) {
  try {
    CInputFile f("/nonexistent/dir/r.ab1");
    FAIL();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_NE(e.GetErrorText().find(u"/nonexistent/dir/r.ab1"), std::u16string::npos);
  }
  CInputFile g;
  // A directory opens at the OS level but must still be refused.
  EXPECT_THROW(g.OpenAndDetectType(TestDataPath("")), CFileException);  // a folder is no file
}

TEST(InputFile, SizeLimitIsCheckedBeforeReading) {
  ScratchFile dir(std::string(""));
  // The scratch file's folder serves as a place for the large sparse files.
  std::string folder = dir.Path().substr(0, dir.Path().rfind('/'));
  {
    std::string path = MakeSparse(folder, kMaxInputFileLength);
    CInputFile f;
    f.OpenAndDetectType(path);  // exactly 2,147,483,646 bytes is accepted
    EXPECT_EQ(f.m_nLength, kMaxInputFileLength);
    ::unlink(path.c_str());
  }
  std::string path = MakeSparse(folder, kMaxInputFileLength + 1);
  CInputFile f;
  try {
    f.OpenAndDetectType(path);
    FAIL();
  } catch (const CFileSizeException& e) {
    // The size error is raised while opening, with no read of the data.
    EXPECT_NE(e.GetErrorText().find(u"larger than 2Gb"), std::u16string::npos);
  }
  ::unlink(path.c_str());
}

TEST(InputFile, FieldReaders) {
  // int32, int64, bool (2 = true), colour 10 20 30, then strings.
  std::vector<uint8_t> bytes = Bytes({0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0x80, 2, 0x10, 0x20, 0x30});
  // version 355 string "Ab" and an empty one
  for (int b : std::initializer_list<int>{2, 0, 0, 0, 'A', 0, 'b', 0, 0, 0, 0, 0}) bytes.push_back(static_cast<uint8_t>(b));
  // version 300 strings: width 1 length 0; width 2 "\xC3\xBC"; width 9 (counts as 4) "xyz"
  for (int b : std::initializer_list<int>{0, 2, 0, 0xC3, 0xBC, 3, 0, 0, 0, 'x', 'y', 'z'}) bytes.push_back(static_cast<uint8_t>(b));
  ScratchFile file(bytes);
  CInputFile f(file.Path());
  f.TakeLength();
  // Little-endian: bytes FE FF FF FF give -2.
  EXPECT_EQ(f.ReadInt(), -2);
  EXPECT_EQ(f.ReadInt64(), static_cast<int64_t>(0x8000000000000001ull));
  EXPECT_TRUE(f.ReadBool());
  // Bytes 10, 20, 30 give 0x00302010, with the first byte lowest.
  EXPECT_EQ(f.ReadRgb(), 0x00302010u);
  std::u16string s;
  // Version 355 reads a 4-byte count of UTF-16 units, then the units: 2 gives "Ab".
  EXPECT_EQ(f.ReadString(s, 355, 4), 2u);
  EXPECT_EQ(s, u"Ab");
  EXPECT_EQ(f.ReadString(s, 400, 4), 0u);
  EXPECT_EQ(s, u"");
  EXPECT_EQ(f.ReadString(s, 300, 1), 0u);
  // A 2-byte count of 2 takes C3 BC as UTF-8, which decodes to ü.
  EXPECT_EQ(f.ReadString(s, 300, 2), 2u);
  EXPECT_EQ(s, u"\u00FC");
  EXPECT_EQ(f.ReadString(s, 300, 9), 3u);
  EXPECT_EQ(s, u"xyz");
  EXPECT_THROW(f.ReadBool(), CInvalidFileException);  // nothing left
}

TEST(InputFile, CorruptStringLengthsAreRefusedBeforeAllocating) {
  std::vector<uint8_t> bytes(1 << 20, 0);
  // Little-endian, the count is 0x40000000, far more than the 1 MB file holds.
  bytes[0] = 0; bytes[1] = 0; bytes[2] = 0; bytes[3] = 0x40;  // count 0x40000000 in a 1 MB file
  ScratchFile file(bytes);
  CInputFile f(file.Path());
  f.TakeLength();
  std::u16string s;
  EXPECT_THROW(f.ReadString(s, 355, 4), CInvalidFileException);
  // Rewinds, since the refused read above may have moved the position.
  f.Seek(0);
  EXPECT_THROW(f.ReadString(s, 354, 4), CInvalidFileException);
  // A length that fits the file but runs past its end is a short read.
  std::vector<uint8_t> shortBytes = Bytes({5, 0, 0, 0, 'a', 0});
  ScratchFile file2(shortBytes);
  CInputFile g(file2.Path());
  g.TakeLength();
  // A count of 5 asks for 10 bytes but only 2 follow.
  EXPECT_THROW(g.ReadString(s, 355, 4), CInvalidFileException);
}

TEST(InputFile, ShortReadAndUnsupportedVersionMessages) {
  ScratchFile file(std::string("AB"), "short.ab1");
  CInputFile f(file.Path());
  f.TakeLength();
  char buf[4];
  try {
    f.ReadBytes(buf, 4);
    FAIL();
  } catch (const CInvalidFileException& e) {
    // The message quotes the full path of the file.
    EXPECT_EQ(e.GetErrorText(), u"\"" + Utf8ToUtf16(file.Path()) + u"\" is not a recognised file type or the data is corrupted.");
  }
  try {
    f.ThrowUnsupportedAbifVersion();
  } catch (const CInvalidFileException& e) {
    EXPECT_EQ(e.GetErrorText(), u"\"" + Utf8ToUtf16(file.Path()) + u"\" is in unsupported version of the ABIF file format.\r\n");
  }
}
