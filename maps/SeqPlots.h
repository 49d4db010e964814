// Sliding-window plots of a sequence drawn into a graphics document: the
// degeneracy of a nucleotide sequence, and the hydrophilicity and
// antigenicity of a protein.
#pragma once

#include <cstdint>

class CGraphicsDoc;
class CSequence;
class CSettingsStore;

extern int g_nDegeneracyWindow;  // "DegeneracyWindow", 1 .. 31
constexpr int kMaxDegeneracyWindow = 31;
void LoadPlotSettings(const CSettingsStore& store);
void SavePlotSettings(CSettingsStore& store);

// The number of bases a nucleotide code stands for (1 for plain bases).
int Degeneracy(char residue);
bool HasDegenerateCodes(const CSequence& seq);

// Residue values in hundredths: Kyte-Doolittle hydropathy with the sign
// reversed, and Hopp-Woods hydrophilicity.
int HydrophilicityValue(char residue);
int AntigenicityValue(char residue);
using ResidueScale = int (*)(char residue);

// Fill a fresh document (plot area 3800 x 1600) and set its page and margins.
void FillDegeneracyPlot(CGraphicsDoc& doc, const CSequence& seq, int window);
void FillProteinPlot(CGraphicsDoc& doc, const CSequence& seq, int window, ResidueScale scale);
