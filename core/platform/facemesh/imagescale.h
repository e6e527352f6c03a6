#pragma once

// Scaling of 8-bit RGB or RGBA pixel buffers with Qt's smooth filtering, shared by the face mesh
// and the Qt platform wrapper.

// Scales source (sourceWidth x sourceHeight, sourceStride bytes a row) to targetWidth x
// targetHeight ignoring the aspect ratio and writes it into target row by row at targetStride.
// Pixels are RGBA (4 bytes) with alpha, else RGB (3 bytes). False, with target untouched, for a
// null buffer, a size of 0 or below, or a stride shorter than a row.
bool scaleImage8(const unsigned char *source, int sourceWidth, int sourceHeight, int sourceStride,
                 unsigned char *target, int targetWidth, int targetHeight, int targetStride, bool alpha);
