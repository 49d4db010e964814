/*
 * Opens input files, checks their length against the size limit, resets per-file state and
 * recognises their type, then reads exact byte counts and little-endian fields. Every read goes
 * through ReadBytes, so a short read anywhere throws CInvalidFileException naming the file. ReadAt
 * counts offsets from m_nStartOffset, so reads stay relative to the data even when recognition
 * moves its start.
 */
#include "seqdata/InputFile.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Text.h"
#include "appcore/FileExceptions.h"

namespace {
constexpr const char16_t* kUnsupportedAbifFormat = u"\"%s\" is in unsupported version of the ABIF file format.\r\n";
}

CInputFile::CInputFile(const std::string& path, unsigned flags) : CFile(path, flags) {}

void CInputFile::TakeLength() {
  uint64_t length = GetLength();
  if (length > kMaxInputFileLength) throw CFileSizeException(GetFilePath());
  m_nLength = length;
}

void CInputFile::OpenAndDetectType(const std::string& path) {
  CFileException error(CFileException::none, 0, path);
  if (!Open(path, modeRead | shareDenyWrite, &error)) throw error;
  // Reset before recognition: DetectFileType may move the start offset and fill record offsets,
  // and a reused object would otherwise keep the previous file's values.
  m_nStartOffset = 0;
  m_nFileType = kFileUnknownBinary;
  m_RecordOffsets.clear();
  TakeLength();
  m_nFileType = DetectFileType();
}

uint64_t CInputFile::ReadBytes(void* buffer, uint64_t n) {
  // A zero-byte request returns without reading.
  if (n == 0) return 0;
  if (Read(buffer, n) != n) ThrowInvalidFileException(GetFilePath());
  return n;
}

uint64_t CInputFile::ReadAt(void* buffer, uint64_t offset, uint64_t n) {
  // Written as n > length - offset so offset + n cannot overflow; offset == length with n == 0
  // passes.
  if (offset > m_nLength || n > m_nLength - offset) ThrowInvalidFileException(GetFilePath());
  Seek(static_cast<uint64_t>(m_nStartOffset) + offset);
  return ReadBytes(buffer, n);
}

void CInputFile::ThrowInvalid() const { ThrowInvalidFileException(GetFilePath()); }

void CInputFile::ThrowUnsupportedAbifVersion() const {
  throw CInvalidFileException(GetFilePath(), kUnsupportedAbifFormat);
}

int32_t CInputFile::ReadInt() {
  uint8_t b[4];
  ReadBytes(b, 4);
  return static_cast<int32_t>(ReadLE32(b));
}

int64_t CInputFile::ReadInt64() {
  uint8_t b[8];
  ReadBytes(b, 8);
  return static_cast<int64_t>(ReadLE64(b));
}

bool CInputFile::ReadBool() {
  uint8_t b;
  ReadBytes(&b, 1);
  return b != 0;
}

uint32_t CInputFile::ReadRgb() {
  uint8_t b[3];
  ReadBytes(b, 3);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
}

uint32_t CInputFile::ReadString(std::u16string& out, int fileVersion, int lengthWidth) {
  if (fileVersion >= 355) {
    uint32_t n = static_cast<uint32_t>(ReadInt());
    // Refuse a corrupt count before allocating for it.
    if (uint64_t(n) * 2 > m_nLength) ThrowInvalidFileException(GetFilePath());
    std::string bytes(size_t(n) * 2, '\0');
    ReadBytes(bytes.data(), bytes.size());
    out = Utf16FromBytes(bytes.data(), n, false);
    return n;
  }
  // Widths 0 or 1 read one byte, 2 two, 3 three, anything larger four.
  int w = lengthWidth <= 1 ? 1 : lengthWidth == 2 ? 2 : lengthWidth <= 3 ? 3 : 4;
  // Zeroed so a narrower prefix reads as a small little-endian value: bytes 0x10 0x02 at width 2
  // give 0x0210 = 528.
  uint8_t b[4] = {0, 0, 0, 0};
  ReadBytes(b, static_cast<uint64_t>(w));
  uint32_t n = ReadLE32(b);
  // Bounds the count by the file length before allocating for it.
  if (n > m_nLength) ThrowInvalidFileException(GetFilePath());
  std::string bytes(n, '\0');
  ReadBytes(bytes.data(), n);
  out = Utf8ToUtf16(bytes);
  return n;
}
