/*
 * Checks the messages built by the file-open exception classes and how those classes cut long file
 * names and fit a caller's buffer. It also checks that activity scopes restore the shared activity
 * mask both on normal exit and when an exception unwinds through them. MessageOf reads a message
 * into a buffer of a given size and checks the help id reported with it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/Text.h"
#include "appcore/ActivityMask.h"
#include "appcore/FileExceptions.h"

namespace {
std::u16string MessageOf(const CException& e, unsigned max = 512) {
  std::vector<char16_t> buf(max);
  // Preset to 99, so the check below proves GetErrorMessage sets the help id to 0.
  unsigned help = 99;
  EXPECT_TRUE(e.GetErrorMessage(buf.data(), max, &help));
  EXPECT_EQ(help, 0u);
  return buf.data();
}
}  // namespace

TEST(FileExceptions, MessagesOfEachKind) {
  EXPECT_EQ(MessageOf(CInvalidFileException(std::string("/data/r1.ab1"))),
            u"\"/data/r1.ab1\" is not a recognised file type or the data is corrupted.");
  EXPECT_EQ(MessageOf(CFileSizeException("/data/big.fastq")),
            u"The file \"/data/big.fastq\" cannot be opened because Tessarin cannot open files larger than 2Gb.\r\n");
  EXPECT_EQ(MessageOf(CInvalidFileException(std::string("x.ab1"),
                                            u"\"%s\" is in unsupported version of the ABIF file format.\r\n")),
            u"\"x.ab1\" is in unsupported version of the ABIF file format.\r\n");
  try {
    ThrowInvalidFileException("t.scf");
  } catch (const CException& e) {  // the open path catches the base class
    EXPECT_EQ(MessageOf(e), u"\"t.scf\" is not a recognised file type or the data is corrupted.");
  }
}

TEST(FileExceptions, VersionNumbersAsText) {
  // The expected texts read the high byte as the major number and the low byte as ten times the
  // minor plus the patch: 0x0F is 15, giving 1.5, and 0xFF is 255, giving 25.5.
  struct Case { int16_t version; const char16_t* text; } cases[] = {
      {0x020F, u"\"p.gpj\" requires version 2.1.5 or higher of this software to open."},
      {0x0300, u"\"p.gpj\" requires version 3.0.0 or higher of this software to open."},
      {0x01FF, u"\"p.gpj\" requires version 1.25.5 or higher of this software to open."},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOf(CVersionFileException("p.gpj", c.version)), c.text);
}

TEST(FileExceptions, LongNamesAndMessagesAreCut) {
  std::string path(300, 'p');
  CInvalidFileException e(path);
  EXPECT_EQ(e.m_szFileName.size(), kMaxExceptionFileName);
  std::u16string full = MessageOf(e, 1024);
  // The name inside the message stops after 259 characters, just before the closing quote.
  EXPECT_NE(full.find(std::u16string(259, u'p') + u"\""), std::u16string::npos);
  EXPECT_EQ(full.find(std::u16string(260, u'p')), std::u16string::npos);
  // A buffer shorter than the message is filled to its size less one and terminated, never overrun.
  std::vector<char16_t> buf(200, u'#');
  // Only 100 of the 200 slots are offered: 99 characters and a terminator fill them, and slot 100
  // keeps its marker.
  e.GetErrorMessage(buf.data(), 100, nullptr);
  EXPECT_EQ(std::u16string(buf.data()).size(), 99u);
  EXPECT_EQ(buf[100], u'#');
  // A name whose cut would split a surrogate pair loses the whole character.
  std::u16string name = std::u16string(258, u'n') + u"\U0001F9EC";
  EXPECT_EQ(CInvalidFileException(std::u16string_view(name)).m_szFileName.size(), 258u);
}

TEST(ActivityMask, ScopesRestoreOnReturnAndUnwinding) {
  g_ActivityMask = ActivityBitMask(kActOpenOneFile);
  {
    CActivityScope outer(ActivityBitMask(kActProjectAddFiles));
    {
      CActivityScope inner(ActivityBitMask(kActFileDialog));
      EXPECT_EQ(g_ActivityMask.load(), ActivityBitMask(kActOpenOneFile) | ActivityBitMask(kActProjectAddFiles) |
                                           ActivityBitMask(kActFileDialog));
    }
    EXPECT_EQ(g_ActivityMask.load(), ActivityBitMask(kActOpenOneFile) | ActivityBitMask(kActProjectAddFiles));
  }
  EXPECT_EQ(g_ActivityMask.load(), ActivityBitMask(kActOpenOneFile));
  EXPECT_THROW(
      {
        CActivityScope reading(ActivityBitMask(kActReadAbif) | (uint64_t(65) << 56));
        ThrowInvalidFileException("bad.ab1");
      },
      CInvalidFileException);
  EXPECT_EQ(g_ActivityMask.load(), ActivityBitMask(kActOpenOneFile));
  // Cleared so later tests start with no activity bits set.
  g_ActivityMask = 0;
}
