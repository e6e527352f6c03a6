#pragma once

// Glue between the platform and the face-beautification kit: RGB to and from the kit's YUV
// layouts, one kit engine and face set per analysis (PrecalcParams), face detection and analysis,
// face replacement and addition by eye centres, and the per-face settings of a correction.
// Functions that take an analysis work under its kit lock.

#include "params/bvxrecords.h"
#include "platform/sfb/sfbengine.h"

#include <cstdint>
#include <mutex>
#include <string>

class ParametersBV;
class PrecalcParams;

// Serialises, across all analyses, face detection during analysis and every apply with blemish
// removal (the kit's shared models are not safe there).
extern std::mutex globalMutexSFBProcess;

// The kit's SfbEngineCreate from "libSFBEngine.so" of a bin folder (each folder's library is
// opened once and kept); null without the kit.
SfbEngineCreate_t SFB_KitCreateEntry(const std::string &binDir);

bool SFB_InitAnalyze(const BrivexQuentaImageTransfer *image, const BrivexQuentaImageTransfer *unusedImage,
                     bool readSettings, bool blueFirst, bool unusedFlag, PrecalcParams *analysis,
                     const BVX_FACE *faces, int count);
bool SFB_InitAnalyze_YUV(GT_IMAGE *yuv, bool readSettings, PrecalcParams *analysis, const BVX_FACE *faces,
                         int count);
bool SFB_DetectFaces(PrecalcParams *analysis, const BrivexQuentaImageTransfer *image, bool blueFirst);
bool SFB_AnalyzeFaces(PrecalcParams *analysis, bool readSettings, const BrivexQuentaImageTransfer *image,
                      bool blueFirst);
// Beautifies the faces of the image in place with the settings of params. perFaceSettings starts
// each face from the kit's automatic record (when the analysis read one for it); relative maps
// the relative levels against that record.
bool SFB_Process(const ParametersBV *params, BrivexQuentaImageTransfer *image, bool blueFirst,
                 bool perFaceSettings, bool relative, PrecalcParams *analysis);

// The analysis' face list (owned by the kit, valid until the face set changes), empty eye
// centres filled in place. False without a kit engine.
bool SFB_GetFaceList(PrecalcParams *analysis, BVX_FACE **faces, int *count);
bool SFB_ReplaceFace(PrecalcParams *analysis, const BVX_FACE *face);
bool SFB_AddFaces(PrecalcParams *analysis, const BVX_FACE *faces, int count);
void SFB_FillEmptyEyeCenters(PrecalcParams *unused, SFB_FACE *faces, int count);
// A record with source's id and eye centres, the rectangle and roll from the eyes, all else 0.
void SFB_InitFaceWithIdAndEyeCenters(SFB_FACE *face, const SFB_FACE *source);
void SFB_updateFaceRectAndAngle(SFB_FACE *face);

GT_IMAGE SFB_AllocFullYUV(PrecalcParams *analysis, const BrivexQuentaImageTransfer *image, bool blueFirst);
void SFB_FreeFullYUV(PrecalcParams *analysis);
void SFB_DestroyFaceSet(PrecalcParams *analysis);
// Drops the face set, its settings and the kit engine and creates a fresh engine, which forgets
// the old analysis; false when no engine can be created.
bool SFB_RestartKitEngine(PrecalcParams *analysis);
void SFB_Free(PrecalcParams *analysis);

// The settings record before the faces' own values: the codes and the levels that are not
// relative; colours and make-up 0.
_SFB_ENGINE_CFG SFB_DefaultSettings(const ParametersBV *params);
// A level 0..255 mapped against the kit's automatic value: 128 gives the automatic value, 0 gives
// 0 and 255 gives nearly 255.
int SFB_RelativeLevel(int level, int automatic);
// Writes the fields of params into a record; relative levels are mapped against the record's
// current values (128 keeps the kit's value).
void SFB_WriteSettings(_SFB_ENGINE_CFG *record, const ParametersBV *params, bool relative);

// ⌊(width + 1) / 2⌋ x ⌊(height + 1) / 2⌋; -1 for sizes below 1 or beyond the address space.
int64_t SFB_GetChromaSize420(int width, int height);
// Bytes of a planar 4:2:0 buffer; false for sizes below 1 or an overflow.
bool SFB_YUV420Size(int width, int height, std::size_t *bytes);
// Planar 4:2:0 of an 8- or 16-bit RGB(A) image into yuv (SFB_YUV420Size bytes).
bool SFB_RGB888toUYVY_420_P3(const BrivexQuentaImageTransfer *image, uint8_t *yuv, bool blueFirst);
// Back to the image from row 6 on, writing only pixels whose Y or block chroma differs from the
// unedited copy (every pixel without one).
bool SFB_UYVY_420_P3toRGB888(BrivexQuentaImageTransfer *image, const uint8_t *yuv, bool blueFirst,
                             const uint8_t *unedited);
// Packed UYVY 4:2:2 of 8-bit rows in place, each row at the start of its input row.
bool SFB_RGB888toUYVY_422(uint8_t *pixels, int width, int height, int stride, bool blueFirst, bool alpha);
// The same with packed rows of width x 2 bytes one after the other.
bool SFB_RGB888toUYVY_422_DEBUG(uint8_t *pixels, int width, int height, int stride, bool blueFirst, bool alpha);
bool SFB_UYVY_422toRGB888(uint8_t *pixels, int width, int height, int stride, bool blueFirst, bool alpha,
                          PrecalcParams *analysis);
// Debug writer: the pixels to "<folder>/<name>_<tag>_<w>x<h>_stride_<s>.raw" and, with a record,
// its 136 bytes to the ".config" file of the same name. Nothing calls it in production.
bool SFB_dump_data(const char *folder, const char *name, const char *tag, const uint8_t *pixels, int width,
                   int height, int stride, const _SFB_ENGINE_CFG *settings);
