#pragma once

// Glue between the platform and the face-beautification kit: one kit engine and face set per
// analysis (PrecalcParams), face detection and analysis, face replacement and addition by eye
// centres, and the per-face settings of a correction (the YUV kernels are in yuvkernels.h).
// Functions that take an analysis work under its kit lock.

#include "params/bvxrecords.h"
#include "platform/engines/sfbengine.h"
#include "platform/sfb/yuvkernels.h"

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

// Debug writer: the pixels to "<folder>/<name>_<tag>_<w>x<h>_stride_<s>.raw" and, with a record,
// its 136 bytes to the ".config" file of the same name. Nothing calls it in production.
bool SFB_dump_data(const char *folder, const char *name, const char *tag, const uint8_t *pixels, int width,
                   int height, int stride, const _SFB_ENGINE_CFG *settings);
