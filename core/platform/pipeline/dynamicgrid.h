#pragma once

// The AI dynamic correction: the analysis' global and 16 x 16 local gain and offset tables
// blended per pixel over the image grid, one pipeline step of a correction.

#include "params/bvxrecords.h"

class PrecalcParams;

// Applies the analysis' AI dynamic-correction tables. False, buffer untouched, when the analysis
// holds none or working memory cannot be had.
bool DoDynamic(BrivexQuentaImageTransfer *image, PrecalcParams *analysis, int strength, bool blueFirst,
               int whiteBalanceStrength);
