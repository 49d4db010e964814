/*
 * Builds the messages for files the readers refuse. Each exception keeps a format with one %s and
 * the file name cut to kMaxExceptionFileName UTF-16 units, and formats them when its text is asked
 * for. The UTF-8 constructor converts the name and hands it to the UTF-16 constructor; a null
 * format falls back to the default. The version exception replaces the text, while the size
 * exception changes only the format.
 */
#include "appcore/FileExceptions.h"

#include "platform/core/Text.h"

const char16_t* const CInvalidFileException::kDefaultFormat =
    u"\"%s\" is not a recognised file type or the data is corrupted.";

const char16_t* const CFileSizeException::kSizeFormat =
    u"The file \"%s\" cannot be opened because Tessarin cannot open files larger than 2Gb.\r\n";

CInvalidFileException::CInvalidFileException(std::string_view fileName, const char16_t* format)
    : CInvalidFileException(std::u16string_view(Utf8ToUtf16(fileName)), format) {}

CInvalidFileException::CInvalidFileException(std::u16string_view fileName, const char16_t* format)
    : m_pszFormat(format ? format : kDefaultFormat), m_szFileName(CutUtf16(fileName, kMaxExceptionFileName)) {}

std::u16string CInvalidFileException::GetErrorText() const {
  return FormatText(m_pszFormat, {std::u16string_view(m_szFileName)});
}

CVersionFileException::CVersionFileException(std::string_view fileName, int16_t version)
    : CInvalidFileException(fileName), m_nVersion(version) {}

std::u16string CVersionFileException::GetErrorText() const {
  // Worked case: 0x0312 gives major 3, and low byte 18 gives minor 1 and patch 8, so the text
  // reads "3.1.8".
  int low = static_cast<uint16_t>(m_nVersion) & 0xFF;
  return FormatText(u"\"%s\" requires version %d.%d.%d or higher of this software to open.",
                    {std::u16string_view(m_szFileName), int64_t(m_nVersion >> 8), int64_t(low / 10),
                     int64_t(low % 10)});
}

CFileSizeException::CFileSizeException(std::string_view fileName) : CInvalidFileException(fileName, kSizeFormat) {}

void ThrowInvalidFileException(std::string_view fileName) { throw CInvalidFileException(fileName); }
