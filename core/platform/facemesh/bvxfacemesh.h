#pragma once

// Face meshes with the AI engines: two face-detector models find the faces, a face-mesh model
// places 478 landmarks on each, and an optional blend-shape model gives per-face measurements.
// Rotate45 straightens a tilted face before meshing.

#include "platform/engines/bvxengineapi.h"

#include <array>
#include <vector>

class IBVXAIEngine;

// A face box: position and size normalised to the image (origin top left), roll angle in
// degrees, the detector's score in per cent.
struct BVXFaceBox
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float angle = 0.0f;
    int score = 0;
};

// One landmark, x and y normalised to the image.
struct NormalizedLandmark
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A rectangle of whole pixels.
struct FaceMeshPixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

namespace facemesh {

constexpr int kLandmarkCount = 478;
constexpr int kBlendValueCount = 52;
constexpr int kRecordSize = 36;

// Landmark index sets of the 478-point mesh.
extern const std::array<int, 36> kOval;
extern const std::array<int, 20> kLips;
extern const std::array<int, 16> kEyeA;
extern const std::array<int, 16> kEyeB;
extern const std::array<int, 4> kIrisA; // its mean is the centre of the iris in eye A
extern const std::array<int, 4> kIrisB;
extern const std::array<int, 146> kBlendShapeInput;

// Fields of a face record (ints, pixels).
enum FaceRecordField
{
    RecordOval = 0,       // x, y, width, height
    RecordEyeA = 4,       // x, y, width, height
    RecordEyeB = 8,       // x, y, width, height
    RecordLips = 12,      // x, y, width, height
    RecordEyePoint1 = 16, // x, y
    RecordEyePoint2 = 18, // x, y
    RecordRoll = 20,
    RecordEyeBlinkMean = 21, // mean of blend values 9 and 10
    RecordBlend9 = 22,
    RecordBlend10 = 23,
    RecordScore = 25,
    RecordBlend44And45Mean = 26,
    RecordImageWidth = 31,
    RecordImageHeight = 32,
};

// The meshing square of a face box already expanded about its centre: side
// int(min(width x W, height x H)) at int(centre x size - side / 2), kept inside the image.
FaceMeshPixelRect meshSquare(const BVXFaceBox &expanded, int imageWidth, int imageHeight);
// The pixels of a box (origin and size truncated) that lie inside the image; empty when none.
FaceMeshPixelRect cropRect(const BVXFaceBox &box, int imageWidth, int imageHeight);
// Intersection over union of two boxes (0 when either is empty).
float intersectionOverUnion(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh);

} // namespace facemesh

// An 8-bit image for the detectors, pixel format 1 RGB, 2 RGBA, 0 BGR or 5 BGRA; the models get
// RGB(A) in every case.
using FaceMeshImage = BVXIMAGE;

// One detection pass: letterboxes the image into an inputSize square, runs the detector and maps
// its faces back to the image. best gets the best face and faces (optional) all faces, sorted by
// score, highest first. True when the best score exceeds threshold; false, with best and faces
// unchanged, without a valid answer, without faces, or when a letterbox size is below 1.
bool detectBlazeFaceFD(IBVXAIEngine *detector, const FaceMeshImage &image, BVXFaceBox *best, int inputSize,
                       int threshold, std::vector<BVXFaceBox> *faces);

// Expands box by factor about its centre, inside 0..1: the origin is moved to 0 at most and the
// size reduced where the box would pass 1. Copies the score; the angle of out stays.
void expandRect(BVXFaceBox *out, const BVXFaceBox &box, float factor);

// Runs the blend-shape model on the 146 blend-shape landmarks and appends its 52 values.
bool detectBlendShape(IBVXAIEngine *engine, const std::vector<NormalizedLandmark> &landmarks,
                      std::vector<float> *blendValues);

// Rotated copy of an 8-bit image (formats 2 and 5 four bytes a pixel, 0 and 1 three; 16-bit formats
// are refused) by three shears.
// Positive degrees turn the picture clockwise on the screen, as QTransform::rotate does. Pixels
// from outside the source take background (3 or 4 bytes, black when null). destination gets the
// new size and stride, the source's format and pixels from std::malloc, which the caller frees.
// False for an unusable source, sizes that do not fit, or when memory runs out.
bool Rotate45(const BVXIMAGE *source, BVXIMAGE *destination, float degrees, const unsigned char *background);

class BVXFaceMesh
{
public:
    using Landmarks = std::vector<NormalizedLandmark>;
    using FaceRecord = std::array<int, facemesh::kRecordSize>;

    // Finds the faces of an 8-bit image and meshes them. Pixels are RGB, RGBA with alpha > 0, in
    // blue-first order with blueFirst > 0 (the models get RGB); stride bytes a row; only read.
    // reserved must be 0; the two detectors and the mesh engine are required, the blend-shape
    // engine may be null. With paddedInput the results are wanted for the central half of the
    // image. True when at least one face was meshed.
    bool detectFaceMesh(unsigned char *pixels, int width, int height, int stride, int reserved, int alpha,
                        int blueFirst, void *firstDetector, void *secondDetector, void *meshEngine,
                        void *blendShapeEngine, bool paddedInput);

    // Adds the face record of one mesh (pixels of a width x height image); false without 52 blend
    // values, without a whole mesh, or when the face overlaps a face already recorded.
    bool fillFaceRectsFromLandmarks(int width, int height, const Landmarks &landmarks,
                                    const std::vector<float> &blendValues);

    // One list of landmarks per meshed face.
    const std::vector<Landmarks> &landmarkLists() const { return m_landmarks; }
    // Landmarks of the tracked face (padded-input mode only), in the inner picture.
    const Landmarks &trackedLandmarks() const { return m_tracked; }
    // Centre x, centre y, height, width of the best face, then 0.
    const std::array<float, 5> &faceBox() const { return m_faceBox; }
    const std::vector<FaceRecord> &faceRecords() const { return m_records; }

private:
    bool meshFace(const FaceMeshImage &image, const BVXFaceBox &box, IBVXAIEngine *meshEngine,
                  Landmarks *out);
    bool meshFaces(const FaceMeshImage &image, const std::vector<BVXFaceBox> &faces, int minScore,
                   IBVXAIEngine *meshEngine, IBVXAIEngine *blendShapeEngine);

    std::vector<Landmarks> m_landmarks;
    Landmarks m_tracked;
    std::array<float, 5> m_faceBox{{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    std::vector<FaceRecord> m_records;
};
