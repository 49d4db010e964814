// The sequence class family. Every residue sequence the program holds is one
// of these; CSequence::ReplaceRange is the one primitive that resizes a stretch
// and keeps everything indexed by position (qualities, trims, the residue-
// number cache, and the per-residue arrays of subclasses) in step.
//
// Positions, lengths and counts are signed 64-bit; -1 means "none".
// " " is the gap and padding of consensus, trace and contig sequences; "-" is
// the gap of alignment rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CDC;
class CWnd;
class CFile;
class CInputFile;
struct SffHeader;
struct SffReadHeader;
class CTextLinePtr;
class CEmblLinePtr;
class CGbLinePtr;
class CRsfLinePtr;
class CVectorSeqs;
class CContigMember;

// Result of a vector or adapter search at one end of a read: the trim
// position and the id of the list entry that set it.
struct CVectorTrim {
  int64_t m_nPos = -1;
  int32_t m_nId = -1;
};
struct FontSizeEntry;

class CSequence {
 public:
  static constexpr int64_t kNoCache = INT64_MAX;

  virtual ~CSequence() = default;

  int64_t GetLength() const { return static_cast<int64_t>(m_residues.size()); }
  bool IsEmpty() const { return m_residues.empty(); }
  // The residues, NUL-terminated.
  const char* GetResidues() const { return m_residues.c_str(); }
  std::string_view GetResidueView() const { return m_residues; }
  // Writable residues for callers that overwrite a stretch they just sized
  // with ReplaceRange. Changing letters this way leaves the residue cache
  // alone; call ResetResidueCache when gaps may have moved.
  char* GetResidueBuffer() { return m_residues.data(); }
  char GetResidue(int64_t pos) const { return m_residues[static_cast<size_t>(pos)]; }
  void ResetResidueCache() { m_cachedPos = kNoCache; }

  // Makes the count residues at pos newCount residues long. The contents of
  // positions pos .. pos+newCount-1 are the caller's to write. Throws
  // std::out_of_range when the stretch is not inside the sequence.
  virtual void ReplaceRange(int64_t pos, int64_t count, int64_t newCount);
  // Room for n residues.
  virtual void Reserve(int64_t n);

  // Binary stream records of the program's own files.
  virtual void Read(CInputFile& file);
  virtual void Write(CFile& file);

  // Appends the characters of text up to, not including, the first CR, LF,
  // blank or tab (text must contain one, or end in a NUL) and returns the
  // character that ended the word.
  virtual char AppendToken(const char* text);

  virtual void MoveBlock(int64_t from, int64_t to, int64_t len) = 0;
  virtual void SetResidue(int64_t pos, int64_t count, char letter) = 0;
  virtual int64_t FindNextAmbiguity(int64_t pos) const = 0;
  virtual bool IsProtein() const = 0;
  // The quality of pos, or null for sequences without qualities.
  virtual const uint8_t* GetQualityData(int64_t pos) const;
  virtual bool HasQuality() const { return false; }

  // residues := text (qualities of a nucleotide sequence become 0).
  CSequence& operator=(const char* text);
  // residues := the letters and "*" of text; every other byte is dropped.
  void AssignResidues(const char* text, size_t len);
  // residues := the text of the dialog's control 1029 exactly as typed, as
  // single-byte text (defined with the window code).
  void SetFromDlgItem(CWnd* dialog);
  // residues := src's residues from min(a,b) to max(a,b), both clamped.
  void AssignRange(const CSequence& src, int64_t a, int64_t b);

  // Residues in 0..end-1 that are not " ".
  int64_t CountResidues(int64_t end) const;
  // Residues in 0..pos (inclusive, pos clamped) that differ from gapChar.
  int64_t GetResidueNumber(int64_t pos, char gapChar);
  int GetGCPercent() const;

  // Sequence blocks of the text formats: the cursor moves to the format's
  // sequence marker and on to the first sequence line; the residues are the
  // letters and "*" of the run of sequence lines from there.
  void ReadEmblSequence(CEmblLinePtr& cursor);
  void ReadGbSequence(CGbLinePtr& cursor);
  void ReadRsfSequence(CRsfLinePtr& cursor);
  // The residue lines of one FASTA record from the cursor's line up to the
  // next ">" line; returns a cursor on that line (or at the end).
  CTextLinePtr ReadFastaBody(const CTextLinePtr& cursor);
  // The first record of a FASTA file, read as ReadFastaBody reads it but a
  // block of the file at a time into residues reserved from the record's
  // size, so that the whole text is never held beside them; its name when
  // name is given.
  void ReadFirstFastaRecord(CInputFile& file, std::u16string* name);
  // The residues without gaps, 60 a line, each line ended by LF.
  void WriteFastaBody(CFile& file) const;

 protected:
  CSequence() = default;
  CSequence(const CSequence&) = default;
  CSequence& operator=(const CSequence&) = default;
  CSequence(CSequence&& other) noexcept;
  CSequence& operator=(CSequence&& other) noexcept;

  // Grows residue capacity the way every edit does: to s + 1 + s/32.
  void GrowCapacity(int64_t size);
  void CheckStretch(int64_t pos, int64_t count, int64_t newCount) const;
  // Replaces the whole sequence by residues, taking over their storage
  // rather than copying them: a reader of a large file never holds its
  // residues twice. Runs through ReplaceRange, so the per-residue arrays of
  // subclasses follow as with any edit.
  void AdoptResidues(std::string&& residues);

  std::string m_residues;
  int64_t m_cachedPos = kNoCache;
  int64_t m_cachedCount = 0;
  // The residues AdoptResidues hands to ReplaceRange; null at every other time.
  std::string* m_pAdopted = nullptr;
};

class CNucSequenceBase : public CSequence {
 public:
  CNucSequenceBase() = default;
  explicit CNucSequenceBase(const char* text);
  CNucSequenceBase(const CNucSequenceBase& other);
  CNucSequenceBase(CNucSequenceBase&& other) noexcept;
  CNucSequenceBase& operator=(const CNucSequenceBase& other);
  CNucSequenceBase& operator=(CNucSequenceBase&& other) noexcept;
  using CSequence::operator=;

  void ReplaceRange(int64_t pos, int64_t count, int64_t newCount) override;
  void Reserve(int64_t n) override;
  char AppendToken(const char* text) override;
  void Write(CFile& file) override;
  void MoveBlock(int64_t from, int64_t to, int64_t len) override;
  void SetResidue(int64_t pos, int64_t count, char letter) override;
  int64_t FindNextAmbiguity(int64_t pos) const override;
  bool IsProtein() const override { return false; }
  const uint8_t* GetQualityData(int64_t pos) const override;
  bool HasQuality() const override { return m_bHasQuality; }

  // Drawing, defined with the window code. Colours are 0x00BBGGRR.
  // The display colour of the base at pos (black for gaps and non-bases).
  uint32_t GetBaseColor(int64_t pos) const;
  // The quality bar of a w-wide cell: the h - 2 rows ending 2 pixels above y,
  // grey with its lower min(q, 60) / 60 in colour.
  void DrawQualityBar(CDC* dc, int x, int y, uint32_t colour, int w, int h, int64_t pos) const;
  // A row of bases at a fixed pitch with residue numbers every numberInterval
  // residues (the contig view's read rows); returns the x after the last column.
  int DrawBaseRow(CDC* dc, int pitch, int64_t caretPos, bool boxCaret, int numberInterval, FontSizeEntry& font);
  // The amino acids of the visible columns of a fixed-pitch row: for frame f
  // (or, with f negative, one row for each of the frames 0, 1, 2) a column
  // starts a codon when the non-gap residues before it are f modulo 3; the
  // codon is the next three non-gap residues. Row r is drawn at r x rowHeight.
  void DrawTranslation(CDC* dc, int pitch, int rowHeight, int code, int frame) const;
  // Marks the caret base: the letter on grey, or a black bar under the cell.
  void DrawSelectedBase(CDC* dc, int x, int y, int64_t pos, uint32_t colour, int w, int h, bool boxCaret) const;

  // Replaces the count residues at pos by the bases of (base, quality) pairs
  // ended by a NUL base; returns the number of pairs used.
  virtual int64_t ReplaceWithPairs(int64_t pos, int64_t count, const uint8_t* pairs);
  // Replaces the count residues at pos by the residues of text; returns their number.
  virtual int64_t ReplaceWithText(int64_t pos, int64_t count, const char* text);
  // Replaces count bases at pos by one base with the given quality.
  virtual void SetBase(int64_t pos, int64_t count, char base, uint8_t quality);
  // Replaces count bases at pos by srcCount bases of src from srcPos.
  virtual void ReplaceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                           int64_t srcCount);
  virtual void ReverseComplement();
  // The bases, qualities and clips of the SFF read at offset.
  virtual void ReadSffRead(CInputFile& file, const SffHeader& header, const SffReadHeader& read, int64_t offset);

  // residues and qualities := src's stretch between a and b; reverse-complemented when b < a.
  void AssignSelection(const CSequence& src, int64_t a, int64_t b);
  void DetectMoleculeType();
  // residues := the codon of every amino acid of protein that covers all its
  // codons under the genetic code (three IUPAC letters each); no qualities.
  void SetReverseTranslation(const CSequence& protein, int geneticCode);
  int AverageQuality(int64_t from, int64_t to) const;
  // Deletes every " " with its quality; maps the pair of positions (a
  // selection's ends) to the new coordinates.
  void RemoveGaps(int64_t positions[2]);
  // Recomputes the has-quality flag over the whole sequence.
  void RecomputeHasQuality();
  // Residues pos .. pos+count-1 become " " with quality 0.
  void ClearRange(int64_t pos, int64_t count);
  // Has-quality after an edit that replaced removed residues at pos by
  // inserted ones, looking at as few qualities as the old flag allows.
  bool UpdateHasQuality(int64_t pos, int64_t removed, int64_t inserted) const;

  // Trimming (SequenceTrim.cpp). {left, right} as given, exchanged when
  // right < left, a trim past the end dropped; clears the vector ids.
  int64_t SetTrims(std::pair<int32_t, int32_t> trims);
  int64_t FindQualityTrim5(int window, int threshold) const;
  int64_t FindQualityTrim3(int64_t from, int window, int threshold) const;
  // Searches the program-wide vector list, or the given one.
  CVectorTrim FindVectorTrim5() const;
  CVectorTrim FindVectorTrim5(const CVectorSeqs& list) const;
  CVectorTrim FindVectorTrim3(int64_t from) const;
  CVectorTrim FindVectorTrim3(int64_t from, const CVectorSeqs& list) const;
  void TrimVectors(bool force);
  void TrimVectors(bool force, const CVectorSeqs& list);

  // Pattern and site search (SequenceSearch.cpp); IUPAC codes in the
  // pattern match every base they stand for. A negative len means the
  // pattern ends at its NUL.
  bool MatchForward(int64_t pos, const char* pattern, int64_t len) const;
  bool MatchReverse(int64_t pos, const char* pattern, int64_t len) const;
  // 0 no match, 1 forward, 2 reverse strand; wraps round a circular origin.
  int MatchSiteAt(int64_t pos, bool bothStrands, const char* pattern, int64_t len) const;
  int64_t FindNext(int64_t pos, bool bothStrands, const char* pattern, int64_t len) const;
  int64_t FindPrevious(int64_t pos, bool bothStrands, const char* pattern, int64_t len) const;
  // The n amino acids of the pattern against the translation from pos under
  // a genetic code (an index into g_GeneticCodes; its codon table is built
  // on first use). A code that is not loaded matches nothing.
  bool MatchTranslationAt(int64_t pos, const char* aminoPattern, int64_t n, int geneticCode) const;
  int64_t FindTranslation(int64_t pos, bool backward, const char* aminoPattern, int64_t n, int geneticCode) const;
  // Information content of a recognition site in bits: a site is expected
  // once in 2^bits bases.
  static unsigned GetSiteInformationBits(const char* site);

  // The nucleotide stream record of files of the given version.
  void ReadVersioned(CInputFile& file, int version);
  // One FASTQ record from the line after its "@" header. Returns false, with
  // the sequence emptied, when the record has no "+" line or its qualities
  // are fewer or more than its bases.
  bool ReadFastqBody(CTextLinePtr& cursor);
  // One FASTA (or, for fileType 22, FASTQ) record whose header line starts at
  // offset in text; the name from the header when name is given. Returns
  // false for a malformed FASTQ record.
  bool ReadTextRecord(const char* text, int64_t offset, int32_t fileType, std::u16string* name);

  // One quality per residue (0 and 1 mean no value). A sequence read from a
  // file without qualities holds no array until a quality above 0 is
  // written; the accessors read the same either way.
  std::vector<uint8_t> GetQualities() const;
  uint8_t GetQuality(int64_t pos) const { return m_qualities.empty() ? 0 : m_qualities[static_cast<size_t>(pos)]; }
  // Writing qualities leaves the has-quality flag to the caller
  // (RecomputeHasQuality). SetQualities takes one per residue, or none.
  void SetQuality(int64_t pos, uint8_t quality);
  void SetQualities(std::vector<uint8_t> qualities);

  int64_t GetLeftTrim() const { return m_nLeftTrim; }
  int64_t GetRightTrim() const { return m_nRightTrim; }
  // Sets a trim; a value outside -1..length is refused with std::out_of_range.
  void SetTrims(int64_t left, int64_t right);

  bool m_bCircular = false;
  bool m_bHasQuality = false;
  bool m_bShortRead = false;
  uint32_t m_nMoleculeType = 0;  // 0 unknown, 1 DNA, 2 RNA
  int32_t m_nVector5Id = -1;
  int32_t m_nVector3Id = -1;

 protected:
  // The stored qualities for in-place work: null when none are stored (all
  // 0), so that a pass that only moves or clears qualities can skip them.
  uint8_t* StoredQualities() { return m_qualities.empty() ? nullptr : m_qualities.data(); }
  // One quality per residue, made (all 0) when none is stored, to be written.
  uint8_t* QualitiesToWrite();

  int64_t m_nLeftTrim = -1;   // first base kept, or -1
  int64_t m_nRightTrim = -1;  // first base cut, or -1

 private:
  friend struct SequenceStorageProbe;  // tests look at what is held

  // One per residue, or empty for all 0.
  std::vector<uint8_t> m_qualities;
};

class CNucSequence : public CNucSequenceBase {
 public:
  using CNucSequenceBase::CNucSequenceBase;
  using CNucSequenceBase::operator=;

  // Builds this sequence as the consensus of a contig's member list (Consensus.cpp).
  virtual void MakeConsensus(const CContigMember* first, bool includeReferences, int minScore, bool ambiguityCodes);
};

class CProtSequence : public CSequence {
 public:
  CProtSequence() = default;
  explicit CProtSequence(const char* text) { *this = text; }
  CProtSequence(const CProtSequence&) = default;
  CProtSequence(CProtSequence&&) noexcept = default;
  CProtSequence& operator=(const CProtSequence&) = default;
  CProtSequence& operator=(CProtSequence&&) noexcept = default;
  using CSequence::operator=;

  void MoveBlock(int64_t from, int64_t to, int64_t len) override;
  void SetResidue(int64_t pos, int64_t count, char letter) override;
  int64_t FindNextAmbiguity(int64_t pos) const override;
  bool IsProtein() const override { return true; }

  virtual void ReplaceFrom(int64_t pos, int64_t count, const CProtSequence& src, int64_t srcPos,
                           int64_t srcCount);

  // Whole daltons, rounded half up; 0 for an empty sequence.
  int64_t GetMolecularWeight() const;

  // residues := the translation of nuc between from and to (each clamped to
  // nuc) under the genetic code, one amino acid per whole codon; when
  // to < from, of the reverse strand read down from from.
  void SetTranslation(const CNucSequenceBase& nuc, int geneticCode, int64_t from, int64_t to);

  // Pattern search; "X" matches any amino acid, "B" and "Z" their two.
  int64_t FindNext(int64_t pos, const char* pattern, int64_t len) const;
  int64_t FindPrevious(int64_t pos, const char* pattern, int64_t len) const;
};
