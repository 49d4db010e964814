// Small undo records that belong to the sequence classes: case conversion,
// linear/circular, trims (and, with the trace sequence, a moved peak).
// Each Apply swaps the saved state with the sequence's, so one record
// undoes and redoes alternately.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "seqdata/Sequence.h"
#include "appcore/Undo.h"

// Upper/lower case conversion of a whole sequence.
class CCaseUndo : public CUndo {
 public:
  // toLower: applying the record converts to lower case.
  CCaseUndo(CSequence& target, bool toLower) : m_target(target), m_bToLower(toLower) {}

  // Keeps a copy of the residues when they are of mixed case (a conversion
  // could not give them back); a text all of one case needs no copy.
  void SaveMixedCase();
  void Apply(CUpdateRange* hint) override;

  bool HasSavedText() const { return m_saved.has_value(); }
  bool GetToLower() const { return m_bToLower; }

 private:
  CSequence& m_target;
  std::optional<std::string> m_saved;
  bool m_bToLower;
};

// Linear/circular.
class CStrandTypeUndo : public CUndo {
 public:
  CStrandTypeUndo(CNucSequenceBase& target, bool savedCircular) : m_target(target), m_bSavedCircular(savedCircular) {}
  void Apply(CUpdateRange* hint) override;

 private:
  CNucSequenceBase& m_target;
  bool m_bSavedCircular;
};

// Left and right trims.
class CTrimUndo : public CUndo {
 public:
  CTrimUndo(CNucSequenceBase& target, int64_t savedLeft, int64_t savedRight)
      : m_nSavedLeft(savedLeft), m_target(target), m_nSavedRight(savedRight) {}
  void Apply(CUpdateRange* hint) override;

 private:
  int64_t m_nSavedLeft;
  CNucSequenceBase& m_target;
  int64_t m_nSavedRight;
};

class CTraceSequence;

// A moved peak of one base of a chromatogram.
class CPeakUndo : public CUndo {
 public:
  CPeakUndo(CTraceSequence& target, int64_t index, int32_t savedPeak)
      : m_target(target), m_nIndex(index), m_nSavedPeak(savedPeak) {}
  void Apply(CUpdateRange* hint) override;

 private:
  CTraceSequence& m_target;
  int64_t m_nIndex;
  int32_t m_nSavedPeak;
};
