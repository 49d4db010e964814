/*
 * Moves sequence residues between the Qt clipboard and sequence objects. A copy always offers
 * UTF-8 text: plain residues, FASTA or FASTQ. A plain copy of a nucleotide sequence also offers a
 * second format of base/quality byte pairs, built by BuildBaseQualPairs. Pasting a nucleotide
 * sequence prefers those pairs and falls back to text. Protein pastes take text only. Each paste
 * goes through PasteNucData or PasteProtText, which filter the bytes before they replace count
 * residues at pos.
 */
#include "seqwin/SeqClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "appcore/ActivityMask.h"
#include "seqdata/Sequence.h"
#include "seqwin/SeqText.h"

namespace {
// Null when the running application is not a QGuiApplication, since the clipboard needs a GUI
// application; every caller then does nothing.
QClipboard* Clipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

std::string BuildBaseQualPairs(const CNucSequenceBase& seq, int64_t from, int64_t to) {
  // Clamps the range into the sequence, with to never below from. For example, from -5 and to 100
  // on a 10-base sequence become 0 and 10.
  from = std::clamp<int64_t>(from, 0, seq.GetLength());
  to = std::clamp<int64_t>(to, from, seq.GetLength());
  std::string pairs;
  // At most two bytes per residue plus the terminator.
  pairs.reserve(size_t(2 * (to - from) + 1));
  for (int64_t i = from; i < to; ++i) {
    char c = seq.GetResidue(i);
    // Gap characters are left out, so each pair is a real base.
    if (c == ' ') continue;
    const uint8_t* q = seq.GetQualityData(i);
    pairs += c;
    // A base without quality data gets quality byte 0.
    pairs += char(q ? *q : 0);
  }
  pairs += '\0';
  return pairs;
}

bool CopySequenceToClipboard(const CSequence& seq, bool fasta, std::u16string_view name, int64_t from, int64_t to) {
  CActivityScope act(ActivityBitMask(kActCopyResidues));
  QClipboard* cb = Clipboard();
  if (!cb) return false;
  std::string text =
      fasta ? FastaHeaderLine(name) + FastaBodyText(seq, from, to, false) : PlainResidueText(seq, from, to);
  // setMimeData hands this object to the clipboard, which then owns it.
  auto* data = new QMimeData;
  data->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  // The pairs go along only on a plain copy of a nucleotide sequence, next to the text.
  if (!fasta)
    if (auto* nuc = dynamic_cast<const CNucSequenceBase*>(&seq)) {
      std::string pairs = BuildBaseQualPairs(*nuc, from, to);
      data->setData(QString::fromLatin1(kBaseQualMimeType), QByteArray(pairs.data(), qsizetype(pairs.size())));
    }
  cb->setMimeData(data);
  return true;
}

bool CopyFastqToClipboard(const CNucSequenceBase& seq, std::u16string_view name, int64_t from, int64_t to) {
  CActivityScope act(ActivityBitMask(kActCopyResidues));
  QClipboard* cb = Clipboard();
  if (!cb) return false;
  std::string text = FastqRecordText(seq, name, from, to);
  cb->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  return true;
}

bool ClipboardHasText() {
  QClipboard* cb = Clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  return data && data->hasText();
}

bool ClipboardHasBaseQual() {
  QClipboard* cb = Clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  return data && data->hasFormat(QString::fromLatin1(kBaseQualMimeType));
}

int64_t PasteNucData(CNucSequenceBase& seq, int64_t pos, int64_t count, const std::string* pairs,
                     const std::string* text) {
  // Pairs win over text when both are given.
  if (pairs) {
    // The pairs up to the first NUL base, never beyond the data: a copy
    // with its own terminator makes the reader's walk safe.
    std::string bounded = pairs->substr(0, pairs->size() & ~size_t(1));
    // The length is cut to an even number before two NULs are appended, so a whole NUL pair always
    // ends the data. For example, 7 bytes become 6 and then 8.
    bounded.append(2, '\0');
    return seq.ReplaceWithPairs(pos, count, reinterpret_cast<const uint8_t*>(bounded.data()));
  }
  if (text) {
    // Characters outside ASCII never become residues.
    std::string ascii;
    ascii.reserve(text->size());
    for (char c : *text)
      if (static_cast<unsigned char>(c) < 128 && c != '\0') ascii += c;
    return seq.ReplaceWithText(pos, count, ascii.c_str());
  }
  return 0;
}

int64_t PasteProtText(CProtSequence& seq, int64_t pos, int64_t count, std::string_view text) {
  std::string residues;
  for (char c : text)
    if (IsAsciiLetter(c) || c == '*') residues += c;
  // With nothing usable the sequence is left untouched.
  if (residues.empty()) return 0;
  int64_t n = int64_t(residues.size());
  // Resizes the range to n residues first, so the copy below writes into space that belongs to the
  // sequence.
  seq.ReplaceRange(pos, count, n);
  std::copy(residues.begin(), residues.end(), seq.GetResidueBuffer() + pos);
  // The residues were written straight into the buffer, so the cache built from them is reset.
  seq.ResetResidueCache();
  return n;
}

int64_t PasteNucFromClipboard(CNucSequenceBase& seq, int64_t pos, int64_t count) {
  QClipboard* cb = Clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data) return 0;
  const QString pairType = QString::fromLatin1(kBaseQualMimeType);
  // Base/quality pairs are taken before text, which keeps qualities on a paste inside the program.
  if (data->hasFormat(pairType)) {
    QByteArray bytes = data->data(pairType);
    std::string pairs(bytes.constData(), size_t(bytes.size()));
    return PasteNucData(seq, pos, count, &pairs, nullptr);
  }
  if (data->hasText()) {
    QByteArray utf8 = data->text().toUtf8();
    std::string text(utf8.constData(), size_t(utf8.size()));
    return PasteNucData(seq, pos, count, nullptr, &text);
  }
  return 0;
}

int64_t PasteProtFromClipboard(CProtSequence& seq, int64_t pos, int64_t count) {
  QClipboard* cb = Clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data || !data->hasText()) return 0;
  QByteArray utf8 = data->text().toUtf8();
  return PasteProtText(seq, pos, count, std::string_view(utf8.constData(), size_t(utf8.size())));
}
