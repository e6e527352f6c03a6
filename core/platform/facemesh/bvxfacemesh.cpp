/*
 * Finds faces in a caller's 8-bit image with detector engines and fits a landmark mesh to each
 * through IBVXAIEngine models. detectFaceMesh checks the engines, resets the shared state, then
 * tries passes in turn: the first detector on the whole image, an optional tracking pass, squares
 * of a long image with the second detector, and last a crop around the best guess.
 * detectBlazeFaceFD letterboxes each input into the detector's square. meshFace cuts a square
 * around a face, turns a tilted face upright with Rotate45 (three shears), runs the mesh model and
 * maps the points back to normalised image coordinates. meshFaces fills m_landmarks and, with a
 * blend-shape engine, m_records.
 */
#include "platform/facemesh/bvxfacemesh.h"

#include "environment/bvxaiengine.h"
#include "platform/facemesh/imagescale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace facemesh {

// Landmark indices. fillFaceRectsFromLandmarks takes the bounding rectangle of each set as one
// pixel rectangle of a record, so every index must be below kLandmarkCount.
const std::array<int, 36> kOval{{10,  338, 297, 332, 284, 251, 389, 356, 454, 323, 361, 288,
                                 397, 365, 379, 378, 400, 377, 152, 148, 176, 149, 150, 136,
                                 172, 58,  132, 93,  234, 127, 162, 21,  54,  103, 67,  109}};
const std::array<int, 20> kLips{
    {61, 146, 91, 181, 84, 17, 314, 405, 321, 375, 291, 185, 40, 39, 37, 0, 267, 269, 270, 409}};
const std::array<int, 16> kEyeA{
    {362, 382, 381, 380, 374, 373, 390, 249, 263, 466, 388, 387, 386, 385, 384, 398}};
const std::array<int, 16> kEyeB{
    {33, 7, 163, 144, 145, 153, 154, 155, 133, 173, 157, 158, 159, 160, 161, 246}};
// Four landmark indices each. Their mean becomes an eye point when it lies inside the matching eye
// box.
const std::array<int, 4> kIrisA{{474, 475, 476, 477}};
const std::array<int, 4> kIrisB{{469, 470, 471, 472}};
// Landmarks whose x and y, in this order, make the 292 floats given to the blend-shape engine.
// detectBlendShape passes the count 146 as the input width.
const std::array<int, 146> kBlendShapeInput{
    {0,   1,   4,   5,   6,   7,   8,   10,  13,  14,  17,  21,  33,  37,  39,  40,  46,  52,  53,  54,  55,
     58,  61,  63,  65,  66,  67,  70,  78,  80,  81,  82,  84,  87,  88,  91,  93,  95,  103, 105, 107, 109,
     127, 132, 133, 136, 144, 145, 146, 148, 149, 150, 152, 153, 154, 155, 157, 158, 159, 160, 161, 162, 163,
     168, 172, 173, 176, 178, 181, 185, 191, 195, 197, 234, 246, 249, 251, 263, 267, 269, 270, 276, 282, 283,
     284, 285, 288, 291, 293, 295, 296, 297, 300, 308, 310, 311, 312, 314, 317, 318, 321, 323, 324, 332, 334,
     336, 338, 356, 361, 362, 365, 373, 374, 375, 377, 378, 379, 380, 381, 382, 384, 385, 386, 387, 388, 389,
     390, 397, 398, 400, 402, 405, 409, 415, 454, 466, 468, 469, 470, 471, 472, 473, 474, 475, 476, 477}};

// A pixel square centred on the box centre. Its side is the smaller of the box's pixel width and
// height, capped at the shorter image side, and the square is then slid fully inside the image.
// Invalid input gives a default rect, and callers test its width.
FaceMeshPixelRect meshSquare(const BVXFaceBox &expanded, int imageWidth, int imageHeight)
{
    FaceMeshPixelRect r;
    const double side = std::min(double(expanded.width) * imageWidth, double(expanded.height) * imageHeight);
    // The negated test also turns away a NaN side, since every comparison with NaN is false.
    if (imageWidth < 1 || imageHeight < 1 || !(side >= 1.0))
        return r;
    // Capping at the shorter image side guarantees that the square can be shifted wholly inside
    // the image.
    const int s = int(std::min(side, double(std::min(imageWidth, imageHeight))));
    const double left = (double(expanded.x) + expanded.width * 0.5) * imageWidth - s / 2.0;
    const double top = (double(expanded.y) + expanded.height * 0.5) * imageHeight - s / 2.0;
    if (!std::isfinite(left) || !std::isfinite(top))
        return r;
    // The inner clamp keeps the double within int range before conversion, and the outer one
    // slides the square inside. Example: a 640 by 480 image with box x 0.4, y 0.3, width 0.5,
    // height 0.6 gives side min(320, 288) = 288, left 416 - 144 = 272 and top 288 - 144 = 144.
    // Both already lie inside [0, 352] and [0, 192].
    r.x = std::clamp(int(std::clamp(left, -1.0, double(imageWidth))), 0, imageWidth - s);
    r.y = std::clamp(int(std::clamp(top, -1.0, double(imageHeight))), 0, imageHeight - s);
    r.width = r.height = s;
    return r;
}

// The pixel rectangle of a normalised box, cut to the image. It is a default rect when either axis
// keeps under one pixel or is not finite. Example: x -0.1 and width 0.5 on a 640-wide image give
// start -64 and end 256, so x 0 and width 256.
FaceMeshPixelRect cropRect(const BVXFaceBox &box, int imageWidth, int imageHeight)
{
    // Origin and size truncated, then the part inside the image.
    auto axis = [](float origin, float size, int extent, int *o, int *s) {
        const double start = std::trunc(double(origin) * extent);
        const double end = start + std::trunc(double(size) * extent);
        if (!std::isfinite(start) || !std::isfinite(end))
            return false;
        const double from = std::max(start, 0.0);
        const double to = std::min(end, double(extent));
        if (!(to - from >= 1.0))
            return false;
        *o = int(from);
        *s = int(to - from);
        return true;
    };
    FaceMeshPixelRect r;
    if (!axis(box.x, box.width, imageWidth, &r.x, &r.width) ||
        !axis(box.y, box.height, imageHeight, &r.y, &r.height))
        return FaceMeshPixelRect();
    return r;
}

// Intersection over union of two boxes. Example: two 2 by 2 boxes offset by 1 in x overlap by 1 by
// 2, so 2 / (4 + 4 - 2) = 0.333.
float intersectionOverUnion(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh)
{
    // Written as a negation so that NaN sizes also give 0.
    if (!(aw > 0.0f && ah > 0.0f && bw > 0.0f && bh > 0.0f))
        return 0.0f;
    const float iw = std::min(ax + aw, bx + bw) - std::max(ax, bx);
    const float ih = std::min(ay + ah, by + bh) - std::max(ay, by);
    if (!(iw > 0.0f && ih > 0.0f))
        return 0.0f;
    const float inter = iw * ih;
    // The union is at least the larger area, which is positive here, so the divisor is never zero.
    return inter / (aw * ah + bw * bh - inter);
}

} // namespace facemesh

namespace {

constexpr double kDegreesPerRadian = 57.295776;
// Faces that fit into the detector's second output area: a count, then 17 ints a face.
constexpr int kMaxDetectorFaces = int((BVXAI_OUT2_SIZE / sizeof(int32_t) - 1) / 17);

// 8-bit pixel formats: 2 RGBA and 5 BGRA have four bytes, 1 RGB and 0 BGR three.
int bytesPerPixel(int format)
{
    // Any other format code, the 16-bit ones included, counts as three bytes. usable and Rotate45
    // reject 16-bit formats before this value is used.
    return format == 2 || format == 5 ? 4 : 3;
}

int bytesPerPixel(const FaceMeshImage &image)
{
    return bytesPerPixel(image.format);
}

bool isSixteenBit(int format)
{
    return format == 3 || format == 4 || format == 6 || format == 7;
}

// Models take RGB: blue-first pixels are put in order once they are scaled to the model's input,
// which gives the same values as converting the whole image first (scaling treats every channel
// alike).
void toModelOrder(const FaceMeshImage &image, unsigned char *pixels, std::size_t count)
{
    // Only formats 0 and 5 are blue-first. The swap exchanges bytes 0 and 2 of each pixel and
    // leaves a fourth byte alone. count is in pixels, so the buffer must be packed at bpp bytes a
    // pixel, as the model inputs built here are.
    if (image.format != 0 && image.format != 5)
        return;
    const int bpp = bytesPerPixel(image);
    for (std::size_t i = 0; i < count; ++i, pixels += bpp)
        std::swap(pixels[0], pixels[2]);
}

bool usable(const FaceMeshImage &image)
{
    // Dividing the stride by the bytes a pixel checks that a row holds at least width pixels. A
    // negative stride fails this test too.
    return image.data && !isSixteenBit(image.format) && image.width > 0 && image.height > 0 &&
           image.stride / bytesPerPixel(image) >= image.width;
}

// The part r of image, sharing its pixels.
FaceMeshImage subImage(const FaceMeshImage &image, const FaceMeshPixelRect &r)
{
    // r must lie inside image; callers here clamp it or build it inside. Width and height change
    // while the stride stays, so each row of the part steps through the parent's rows.
    FaceMeshImage part = image;
    part.width = r.width;
    part.height = r.height;
    part.data = static_cast<unsigned char *>(image.data) + std::size_t(r.y) * std::size_t(image.stride) +
                std::size_t(r.x) * bytesPerPixel(image);
    return part;
}

// A box found in the part r of an image, normalised to the whole image.
void toImage(BVXFaceBox *box, const FaceMeshPixelRect &r, int width, int height)
{
    // Example: with r = {100, 0, 480, 480} in a 640 by 480 image, x 0.5 becomes (100 + 240) / 640
    // = 0.53125 and width 0.25 becomes 0.25 * 480 / 640 = 0.1875.
    box->x = (r.x + box->x * r.width) / width;
    box->width = box->width * r.width / width;
    box->y = (r.y + box->y * r.height) / height;
    box->height = box->height * r.height / height;
}

// The three output areas of a model run, at exactly the sizes the engine fills.
struct ModelOutputs
{
    // Each area is sized from its BVXAI_OUT constant in int32 units. The engine writes all three,
    // and callers read the face counts, boxes or floats from the second.
    std::vector<int32_t> first = std::vector<int32_t>(BVXAI_OUT1_SIZE / sizeof(int32_t));
    std::vector<int32_t> second = std::vector<int32_t>(BVXAI_OUT2_SIZE / sizeof(int32_t));
    std::vector<int32_t> third = std::vector<int32_t>(BVXAI_OUT3_SIZE / sizeof(int32_t));

    BVXAIResult run(IBVXAIEngine *engine, const void *input, int width, int height, int stride, int flagA,
                    int flagB, int flagC)
    {
        return engine->run(input, width, height, stride, flagA, flagB, flagC, first.data(), second.data(),
                           third.data());
    }
    // Copies the raw bytes of the second area as floats. count must not exceed that area's int32
    // length. Mesh points and blend values are read this way.
    void floats(float *out, std::size_t count) const
    {
        std::memcpy(out, second.data(), count * sizeof(float));
    }
};

// Angle of the line from (x1, y1) to (x2, y2) in degrees, 0 unless the second point lies more
// than 0.1 pixel to the right of the first.
double lineAngle(double x1, double y1, double x2, double y2)
{
    // Example: from (0, 0) to (10, 10) gives 45 degrees. A line pointing left or nearly vertical
    // gives 0 rather than an angle near 180 or 90.
    return x2 - x1 > 0.1 ? std::atan2(y2 - y1, x2 - x1) * kDegreesPerRadian : 0.0;
}

// Float to int for values that come from a model: NaN gives 0 and the range is bounded.
int roundToInt(double v)
{
    // The clamp to plus or minus 1e9 keeps the conversion inside int range, infinities included.
    return std::isnan(v) ? 0 : int(std::lround(std::clamp(v, -1e9, 1e9)));
}

int truncToInt(double v)
{
    // Same bounds as roundToInt but truncating toward zero, so 179.9 gives 179 and -0.5 gives 0.
    return std::isnan(v) ? 0 : int(std::clamp(v, -1e9, 1e9));
}

bool isDetector(IBVXAIEngine *engine)
{
    // Both this test and isFaceModel read the engine's model info for 1 and tell a detector from
    // another face model by its uid alone.
    const BVXAIModelInfo info = engine->info(1);
    return info.valid && info.kind == BVXAI_KIND_FACE && info.uid == BVXAI_FACE_DETECTOR_UID;
}

bool isFaceModel(IBVXAIEngine *engine)
{
    const BVXAIModelInfo info = engine->info(1);
    return info.valid && info.kind == BVXAI_KIND_FACE && info.uid != BVXAI_FACE_DETECTOR_UID;
}

// ---- Rotation by three shears ----------------------------------------------------------------

struct Buffer
{
    // An owned block from malloc, freed with std::free. Rotate45 can hand it over with release,
    // and the receiver frees it with std::free, as meshFace does.
    std::unique_ptr<unsigned char, decltype(&std::free)> data{nullptr, &std::free};
    int width = 0;
    int height = 0;
    int stride = 0;

    bool allocate(int w, int h, int bpp)
    {
        width = w;
        height = h;
        // Rows are packed with no padding. Rotate45 bounds each side by INT_MAX / bpp, so this
        // product stays within int.
        stride = w * bpp;
        data.reset(static_cast<unsigned char *>(std::malloc(std::size_t(stride) * std::size_t(h))));
        return data != nullptr;
    }
    unsigned char *row(int y) const { return data.get() + std::size_t(y) * std::size_t(stride); }
};

// Whole and fractional (in 1/256) parts of a shear offset.
struct Shift
{
    // Always 0 to 255 after splitShift: the share, in 1/256, taken from the pixel one step back.
    int whole;
    int weight;
};

Shift splitShift(double offset)
{
    // Example: -1.3 gives whole -2 and weight lround(0.7 * 256) = 179. 2.999 rounds to weight 256,
    // which is carried, giving whole 3 and weight 0.
    Shift s{int(std::floor(offset)), 0};
    s.weight = int(std::lround((offset - s.whole) * 256.0));
    if (s.weight >= 256) {
        ++s.whole;
        s.weight = 0;
    }
    return s;
}

template <int BPP>
inline void blendPixel(unsigned char *out, const unsigned char *a, const unsigned char *b, int weight)
{
    // Example: a 100, b 200, weight 64 gives (19200 + 12800 + 128) >> 8 = 125. The 128 rounds to
    // the nearest value.
    for (int c = 0; c < BPP; ++c)
        out[c] = static_cast<unsigned char>((a[c] * (256 - weight) + b[c] * weight + 128) >> 8);
}

// Moves a line of n pixels by a shift into a line of m pixels: output pixel j takes the input
// pixels j - whole and j - whole - 1, weighted by the fraction; background outside the input.
template <int BPP>
void shearLine(const unsigned char *in, int n, unsigned char *out, int m, Shift shift,
               const unsigned char *background)
{
    // A weight w puts w/256 of each output pixel on the source one step left, so the line moves
    // right by whole + w/256 pixels in total.
    const int w = shift.weight;
    // Output pixels whose two sources are both inside the input.
    const int first = std::clamp(shift.whole + 1, 0, m);
    // first is at least whole + 1, so k - 1 is never negative in the fast run, and last is at most
    // whole + n, so k stays below n. Clamping last to first leaves an empty run rather than a
    // reversed one. Example: whole 2, n 5, m 10 gives fast pixels 3 to 6 and edge pixels 0 to 2
    // and 7 to 9.
    const int last = std::clamp(shift.whole + n, first, m); // exclusive
    // Pixels near or past the input's ends. Each of the two sources is taken from the input or
    // from the background on its own.
    auto edge = [&](int j) {
        const int k = j - shift.whole;
        const unsigned char *a = k >= 0 && k < n ? in + std::size_t(k) * BPP : background;
        const unsigned char *b = k - 1 >= 0 && k - 1 < n ? in + std::size_t(k - 1) * BPP : background;
        blendPixel<BPP>(out + std::size_t(j) * BPP, a, b, w);
    };
    for (int j = 0; j < first; ++j)
        edge(j);
    if (last > first) {
        const unsigned char *a = in + std::size_t(first - shift.whole) * BPP;
        unsigned char *o = out + std::size_t(first) * BPP;
        const std::size_t bytes = std::size_t(last - first) * BPP;
        if (w == 0) {
            // A whole-pixel shift copies the run unchanged.
            std::memcpy(o, a, bytes);
        } else {
            // 16-bit arithmetic is exact here (at most 255 x 256 + 128) and vectorises well.
            const unsigned char *b = a - BPP;
            const uint16_t wa = uint16_t(256 - w);
            const uint16_t wb = uint16_t(w);
            for (std::size_t p = 0; p < bytes; ++p)
                o[p] = static_cast<unsigned char>(uint16_t(uint16_t(a[p] * wa) + uint16_t(b[p] * wb) + 128) >>
                                                  8);
        }
    }
    for (int j = last; j < m; ++j)
        edge(j);
}

// Rows firstRow.. of in with every column x moved down by shifts[x], into out (same width,
// out.height rows). Works in strips of columns: one output row of a strip reads a few input rows
// only, where a whole output row would read a short piece of thousands of rows.
template <int BPP>
void shearColumns(const Buffer &in, Buffer &out, int firstRow, const std::vector<Shift> &shifts,
                  const unsigned char *background)
{
    constexpr int kStrip = 128;
    for (int x0 = 0; x0 < out.width; x0 += kStrip) {
        const int x1 = std::min(out.width, x0 + kStrip);
        for (int r = 0; r < out.height; ++r) {
            unsigned char *o = out.row(r);
            const int y = firstRow + r;
            for (int x = x0; x < x1; ++x) {
                // shifts must hold at least out.width entries, one per column.
                const Shift shift = shifts[std::size_t(x)];
                const int k = y - shift.whole;
                const std::size_t column = std::size_t(x) * BPP;
                // The usual case reads two real rows. Near the top and bottom of the input, a
                // source row outside it is replaced by the background.
                if (k >= 1 && k < in.height) {
                    blendPixel<BPP>(o + column, in.row(k) + column, in.row(k - 1) + column, shift.weight);
                } else {
                    const unsigned char *a = k >= 0 && k < in.height ? in.row(k) + column : background;
                    const unsigned char *b =
                        k - 1 >= 0 && k - 1 < in.height ? in.row(k - 1) + column : background;
                    blendPixel<BPP>(o + column, a, b, shift.weight);
                }
            }
        }
    }
}

// The three shears of a rotation (see Rotate45) for BPP bytes a pixel.
template <int BPP>
bool rotateByShears(const BVXIMAGE &source, Buffer &third, double t, double s, int w1, int h2, int w3,
                    const unsigned char *bg)
{
    const int W = source.width;
    const int H = source.height;
    // Centres of the picture in each buffer; translations by whole pixels so that an unrotated
    // picture is not blurred.
    const double xc0 = (W - 1) / 2.0;
    const double yc0 = (H - 1) / 2.0;
    // dx1 and dy2 are whole-pixel offsets that centre the picture in the wider first buffer and in
    // the taller band rows. cx1 and cy2 are where the centre lands after them.
    const double dx1 = std::floor((w1 - W) / 2.0 + 0.5);
    const double dy2 = std::floor((h2 - H) / 2.0 + 0.5);
    const double cx1 = xc0 + dx1;
    const double cy2 = yc0 + dy2;
    // dx3 moves the centre column cx1 of the vertical result to the middle of the final width w3.
    const double dx3 = std::floor((w3 - 1) / 2.0 - cx1 + 0.5);

    // x' = x - t y, then y' = y + s x', then x'' = x' - t y': a rotation by theta.
    Buffer first;
    if (!first.allocate(w1, H, BPP))
        return false;
    const auto *src = static_cast<const unsigned char *>(source.data);
    // Row y moves by -t (y - yc0) + dx1, so the centre row moves only by the whole offset dx1.
    for (int y = 0; y < H; ++y)
        shearLine<BPP>(src + std::size_t(y) * std::size_t(source.stride), W, first.row(y), first.width,
                       splitShift(-t * (y - yc0) + dx1), bg);

    // The vertical shear runs in bands of rows, each turned by the last shear at once.
    constexpr int kBand = 64;
    Buffer band;
    // The band holds at most 64 rows of the vertical shear, so the w1 by h2 middle image is never
    // held whole. Only the first and third buffers are full size.
    if (!band.allocate(w1, std::min(kBand, h2), BPP) || !third.allocate(w3, h2, BPP))
        return false;
    std::vector<Shift> columnShifts(static_cast<std::size_t>(w1));
    for (int x = 0; x < w1; ++x)
        columnShifts[std::size_t(x)] = splitShift(s * (x - cx1) + dy2);
    for (int y0 = 0; y0 < h2; y0 += kBand) {
        // The last band may be shorter. row() still steps by the allocated stride.
        band.height = std::min(kBand, h2 - y0);
        shearColumns<BPP>(first, band, y0, columnShifts, bg);
        for (int r = 0; r < band.height; ++r)
            shearLine<BPP>(band.row(r), w1, third.row(y0 + r), w3, splitShift(-t * (y0 + r - cy2) + dx3), bg);
    }
    return true;
}

} // namespace

// Turns an 8-bit image by degrees about its centre with three shears and fills uncovered pixels
// with background, or zeros when it is null. On success destination gets a new malloc'd buffer,
// freed with std::free by the caller, and the source format; on failure it is left untouched.
// Example: 100 by 50 at 30 degrees gives t 0.268, s 0.5 and c 0.866, so w1 113, h2 94 and w3 113.
bool Rotate45(const BVXIMAGE *source, BVXIMAGE *destination, float degrees, const unsigned char *background)
{
    if (!source || !destination || !source->data || !std::isfinite(degrees) || isSixteenBit(source->format))
        return false;
    const int bpp = bytesPerPixel(source->format);
    const int W = source->width;
    const int H = source->height;
    if (W < 1 || H < 1 || source->stride / bpp < W)
        return false;

    const double theta = double(degrees) * M_PI / 180.0;
    const double t = std::tan(theta / 2.0);
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    // Sizes after each shear; the absolute cosine keeps them right past 90 degrees.
    const double w1 = W + std::floor(H * std::fabs(t) + 0.5);
    const double h2 = std::floor(W * std::fabs(s) + H * std::fabs(c) + 0.5) + 1.0;
    const double w3 = std::floor(H * std::fabs(s) + W * std::fabs(c) + 0.5) + 1.0;
    // Each side must fit an int stride, and both buffer areas must stay far inside ptrdiff_t. At
    // 180 degrees tan(theta / 2) is huge, so w1 fails this test.
    const double maxSide = double(INT_MAX / bpp);
    const double maxArea = double(PTRDIFF_MAX / 4 / bpp);
    for (double side : {w1, h2, w3})
        if (!(side >= 1.0 && side <= maxSide))
            return false;
    if (w1 * h2 > maxArea || w3 * h2 > maxArea)
        return false;

    unsigned char bg[4] = {0, 0, 0, 0};
    // When given, background must hold at least bpp bytes.
    if (background)
        std::memcpy(bg, background, std::size_t(bpp));

    Buffer third;
    // Only three- and four-byte pixels are handled, chosen from the source format.
    const bool done = bpp == 4 ? rotateByShears<4>(*source, third, t, s, int(w1), int(h2), int(w3), bg)
                               : rotateByShears<3>(*source, third, t, s, int(w1), int(h2), int(w3), bg);
    if (!done)
        return false;
    destination->width = third.width;
    destination->height = third.height;
    destination->stride = third.stride;
    destination->format = source->format;
    destination->data = third.data.release();
    return true;
}

// Runs a detector on image letterboxed into an inputSize square and fills best with the
// highest-scoring face, normalised to the image; a tie keeps the earlier face. Returns true only
// when that score exceeds threshold. best and faces are still filled whenever the detector reports
// a face, and callers use these low-score guesses. faces is appended to, and the whole vector is
// re-sorted by descending score.
bool detectBlazeFaceFD(IBVXAIEngine *detector, const FaceMeshImage &image, BVXFaceBox *best, int inputSize,
                       int threshold, std::vector<BVXFaceBox> *faces)
{
    if (!detector || !best || !usable(image) || inputSize < 1 || inputSize > 65536)
        return false;
    const int bpp = bytesPerPixel(image);

    // Letterbox: the longer side fills the square, centred on black.
    const double aspect = double(image.width) / image.height;
    int sw = inputSize;
    int sh = inputSize;
    // Example: 640 by 480 into 128 gives aspect 1.333, sh 96, sw 128, ox 0 and oy 16.
    if (image.width >= image.height)
        sh = int(inputSize / aspect);
    else
        sw = int(aspect * inputSize);
    if (sw < 1 || sh < 1)
        return false;
    const int ox = int((inputSize - sw) * 0.5);
    const int oy = int((inputSize - sh) * 0.5);
    const int canvasStride = inputSize * bpp;
    std::vector<unsigned char> canvas(std::size_t(canvasStride) * inputSize, 0);
    if (!scaleImage8(static_cast<const unsigned char *>(image.data), image.width, image.height, image.stride,
                     canvas.data() + std::size_t(oy) * canvasStride + std::size_t(ox) * bpp, sw, sh,
                     canvasStride, bpp == 4))
        return false;
    // The swap covers the whole canvas, and the black bands stay black.
    toModelOrder(image, canvas.data(), std::size_t(inputSize) * inputSize);

    ModelOutputs out;
    const BVXAIResult result =
        out.run(detector, canvas.data(), inputSize, inputSize, canvasStride, 0, 1, bpp == 4);
    if (!result.valid)
        return false;
    const int32_t *area = out.second.data();
    // The count is capped so that reading 17 ints a face stays within the second area. Zero or a
    // negative count means no face.
    const int count = std::min(area[0], kMaxDetectorFaces);
    if (count <= 0)
        return false;

    std::vector<BVXFaceBox> found(static_cast<std::size_t>(count));
    std::size_t bestIndex = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t *f = area + 1 + 17 * i;
        BVXFaceBox &box = found[std::size_t(i)];
        // Each face holds a score, a box in canvas pixels as x, y, width and height, then six
        // keypoints as pairs from index 5.
        box.score = f[0];
        // The box is cut to the picture area, then the letterbox offset is removed and the box is
        // normalised to the picture.
        const double left = std::max(double(f[1]), double(ox));
        const double right = std::min(double(f[1]) + f[3], double(ox + sw));
        const double top = std::max(double(f[2]), double(oy));
        const double bottom = std::min(double(f[2]) + f[4], double(oy + sh));
        // A face wholly in the black band has no size in the picture.
        box.x = float((left - ox) / sw);
        box.width = float(std::max(0.0, right - left) / sw);
        box.y = float((top - oy) / sh);
        box.height = float(std::max(0.0, bottom - top) / sh);
        // Keypoints: the eyes first, the ears last.
        const double eyes = lineAngle(f[5], f[6], f[7], f[8]);
        const double ears = lineAngle(f[13], f[14], f[15], f[16]);
        // The face angle is the mean of the eye-line and ear-line angles. Each is 0 when its
        // points do not run left to right.
        box.angle = float((eyes + ears) / 2.0);
        if (box.score > found[bestIndex].score)
            bestIndex = std::size_t(i);
    }
    *best = found[bestIndex];
    if (faces) {
        faces->insert(faces->end(), found.begin(), found.end());
        std::stable_sort(faces->begin(), faces->end(),
                         [](const BVXFaceBox &a, const BVXFaceBox &b) { return a.score > b.score; });
    }
    return best->score > threshold;
}

// Scales a box about its centre by factor within the unit square. The start is held to 0..1 and
// the extent is cut at 1, so at the right or bottom edge the box shrinks, while at the left or top
// it shifts instead. Example: x 0.8, width 0.2, factor 2 gives 0.7 and 0.3; x 0, width 0.2 gives 0
// and 0.4. Beside the geometry only score is copied, so out keeps its own angle.
void expandRect(BVXFaceBox *out, const BVXFaceBox &box, float factor)
{
    // A copy, so out may be the same object as box.
    const BVXFaceBox in = box;
    auto axis = [factor](float origin, float size, float *o, float *s) {
        const float centre = origin + size * 0.5f;
        const float start = std::min(1.0f, std::max(0.0f, centre - size * factor * 0.5f));
        float extent = size * factor;
        if (start + extent > 1.0f)
            extent = 1.0f - start;
        *o = start;
        *s = extent;
    };
    axis(in.x, in.width, &out->x, &out->width);
    axis(in.y, in.height, &out->y, &out->height);
    out->score = in.score;
}

// Feeds the x and y of the kBlendShapeInput landmarks to the blend-shape engine. It then appends
// kBlendValueCount floats from the engine's second output to blendValues, keeping what was there.
// Needs at least kLandmarkCount landmarks.
bool detectBlendShape(IBVXAIEngine *engine, const std::vector<NormalizedLandmark> &landmarks,
                      std::vector<float> *blendValues)
{
    if (!engine || !blendValues || landmarks.size() < std::size_t(facemesh::kLandmarkCount))
        return false;
    std::array<float, 2 * 146> input;
    for (std::size_t i = 0; i < facemesh::kBlendShapeInput.size(); ++i) {
        const NormalizedLandmark &p = landmarks[std::size_t(facemesh::kBlendShapeInput[i])];
        input[2 * i] = p.x;
        input[2 * i + 1] = p.y;
    }
    ModelOutputs out;
    // The width argument carries the point count. The other size and flag arguments are 0.
    const BVXAIResult result =
        out.run(engine, input.data(), int(facemesh::kBlendShapeInput.size()), 0, 0, 0, 0, 0);
    if (!result.valid)
        return false;
    float values[facemesh::kBlendValueCount];
    out.floats(values, facemesh::kBlendValueCount);
    blendValues->insert(blendValues->end(), values, values + facemesh::kBlendValueCount);
    return true;
}

// Meshes one face. The box, doubled about its centre, gives a pixel square, and a box tilted by
// over 8 degrees is turned upright before the model runs. The model's points, in input pixels, are
// turned back, scaled by the square's side over the input size, offset by the square and
// normalised by the image size. Returns false when the square or model size is unusable or when
// scaling or the run fails. out is replaced, not appended to.
bool BVXFaceMesh::meshFace(const FaceMeshImage &image, const BVXFaceBox &box, IBVXAIEngine *meshEngine,
                           Landmarks *out)
{
    BVXFaceBox expanded = box;
    expandRect(&expanded, box, 2.0f);
    const FaceMeshPixelRect square = facemesh::meshSquare(expanded, image.width, image.height);
    if (square.width < 1)
        return false;
    const int size = meshEngine->info(0).inputSize;
    if (size < 1 || size > 65536)
        return false;
    const int bpp = bytesPerPixel(image);
    const int s = square.width;

    // A tilted face is turned upright first; the centred part of the turned square is meshed. A
    // square much larger than the model's input is first reduced to twice that size: turning it
    // then costs a fraction and the model input is the same but for rounding.
    FaceMeshImage input = subImage(image, square);
    int side = s;
    std::vector<unsigned char> reduced;
    BVXIMAGE turned{0, 0, 0, 0, nullptr};
    std::unique_ptr<void, decltype(&std::free)> turnedPixels(nullptr, &std::free);
    const bool tilted = std::fabs(box.angle) > 8.0f;
    bool rotated = false;
    // Example: a 600-pixel square with a 192 input is reduced to 384 before turning. If that
    // scaling fails, the full square is used.
    if (tilted && s > 2 * size) {
        reduced.resize(std::size_t(2 * size) * std::size_t(2 * size) * bpp);
        if (scaleImage8(static_cast<const unsigned char *>(input.data), s, s, input.stride, reduced.data(),
                        2 * size, 2 * size, 2 * size * bpp, bpp == 4)) {
            side = 2 * size;
            input = FaceMeshImage{side, side, side * bpp, image.format, reduced.data()};
        }
    }
    // If turning fails, or gives less than side in either direction, the unturned square is meshed
    // and the points are not turned back.
    if (tilted && Rotate45(&input, &turned, -box.angle, nullptr)) {
        // The turned pixels come from malloc in Rotate45 and are freed here, whatever happens
        // next.
        turnedPixels.reset(turned.data);
        if (turned.width >= side && turned.height >= side) {
            input = subImage(turned, {(turned.width - side) / 2, (turned.height - side) / 2, side, side});
            rotated = true;
        }
    }

    std::vector<unsigned char> modelInput(std::size_t(size) * size * bpp);
    if (!scaleImage8(static_cast<const unsigned char *>(input.data), side, side, input.stride,
                     modelInput.data(), size, size, size * bpp, bpp == 4))
        return false;
    // The original image's format decides the swap. This holds for reduced and turned inputs,
    // which share that format.
    toModelOrder(image, modelInput.data(), std::size_t(size) * size);
    ModelOutputs result;
    if (!result.run(meshEngine, modelInput.data(), size, size, size * bpp, 0, 1, bpp == 4).valid)
        return false;
    std::vector<float> points(std::size_t(facemesh::kLandmarkCount) * 3);
    result.floats(points.data(), points.size());

    const double c = size / 2.0;
    const double a = box.angle / kDegreesPerRadian;
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    // scale uses the original side s, not side. A reduced square covers the same area at fewer
    // pixels, so a model pixel maps to s / size square pixels either way.
    const double scale = double(s) / size;
    out->assign(std::size_t(facemesh::kLandmarkCount), NormalizedLandmark());
    for (int i = 0; i < facemesh::kLandmarkCount; ++i) {
        double x = points[std::size_t(3 * i)];
        double y = points[std::size_t(3 * i + 1)];
        // Points turn about the input's centre by the box angle, the opposite way to the pixel
        // turn by -box.angle. This works because the cut square was centred in the turned image.
        if (rotated) {
            const double dx = x - c;
            const double dy = y - c;
            x = c + dx * cosA - dy * sinA;
            y = c + dx * sinA + dy * cosA;
        }
        NormalizedLandmark &p = (*out)[std::size_t(i)];
        p.x = float((x * scale + square.x) / image.width);
        p.y = float((y * scale + square.y) / image.height);
        // z is scaled by the image width alone, like x.
        p.z = float(points[std::size_t(3 * i + 2)] * scale / image.width);
    }
    return true;
}

// Clears both lists, then meshes each face that scores at least minScore. Every meshed face adds
// landmarks. A record is added only with a blend-shape engine whose run succeeds and whose oval
// does not overlap an earlier record, so m_records can be shorter than m_landmarks. Returns true
// when any face was meshed.
bool BVXFaceMesh::meshFaces(const FaceMeshImage &image, const std::vector<BVXFaceBox> &faces, int minScore,
                            IBVXAIEngine *meshEngine, IBVXAIEngine *blendShapeEngine)
{
    m_landmarks.clear();
    m_records.clear();
    bool meshed = false;
    for (const BVXFaceBox &face : faces) {
        if (face.score < minScore)
            continue;
        Landmarks landmarks;
        if (!meshFace(image, face, meshEngine, &landmarks))
            continue;
        meshed = true;
        // back() is the record fillFaceRectsFromLandmarks has just pushed, since it pushes only
        // when it returns true.
        std::vector<float> blendValues;
        if (blendShapeEngine && detectBlendShape(blendShapeEngine, landmarks, &blendValues) &&
            fillFaceRectsFromLandmarks(image.width, image.height, landmarks, blendValues))
            m_records.back()[facemesh::RecordScore] = face.score;
        m_landmarks.push_back(std::move(landmarks));
    }
    return meshed;
}

// Validates arguments and engines, resets the state and tries detection passes in order until one
// meshes faces. alpha chooses four or three bytes a pixel and blueFirst the channel order.
// reserved must be 0, and the blend-shape engine is optional. With paddedInput, a successful
// tracking pass returns at once and leaves m_landmarks and m_records empty. Every later return
// sets m_faceBox from the running best box.
bool BVXFaceMesh::detectFaceMesh(unsigned char *pixels, int width, int height, int stride, int reserved,
                                 int alpha, int blueFirst, void *firstDetector, void *secondDetector,
                                 void *meshEngine, void *blendShapeEngine, bool paddedInput)
{
    auto *first = static_cast<IBVXAIEngine *>(firstDetector);
    auto *second = static_cast<IBVXAIEngine *>(secondDetector);
    auto *mesh = static_cast<IBVXAIEngine *>(meshEngine);
    auto *blend = static_cast<IBVXAIEngine *>(blendShapeEngine);
    if (reserved != 0 || !first || !second || !mesh)
        return false;
    const int bpp = alpha > 0 ? 4 : 3;
    if (!pixels || width < 1 || height < 1 || stride / bpp < width)
        return false;
    // Both detectors must report the detector uid. The mesh and blend engines must be face models
    // with another uid.
    if (!isDetector(first) || !isDetector(second) || !isFaceModel(mesh) || (blend && !isFaceModel(blend)))
        return false;
    m_landmarks.clear();
    m_records.clear();
    m_faceBox = {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};

    // The caller's pixels are only read; blue-first order is put right in the models' inputs.
    const FaceMeshImage image{width, height, stride, blueFirst > 0 ? (bpp == 4 ? 5 : 0) : (bpp == 4 ? 2 : 1),
                              pixels};

    // This threshold applies to the second-detector and crop detections. The whole-image pass, and
    // meshing of its faces and of crop faces, use 85.
    const int threshold = paddedInput ? 75 : 60;
    BVXFaceBox runningBest;
    // Starts as a box of width and height 1. finish turns the running best into m_faceBox as
    // centre x, centre y, height and width.
    runningBest.width = runningBest.height = 1.0f;
    auto finish = [&](bool meshed) {
        const BVXFaceBox &b = runningBest;
        m_faceBox = {{b.x + b.width / 2.0f, b.y + b.height / 2.0f, b.height, b.width, 0.0f}};
        return meshed;
    };

    // The whole image with the first detector.
    BVXFaceBox wholeBest = runningBest;
    std::vector<BVXFaceBox> wholeFaces;
    const bool wholeFound =
        detectBlazeFaceFD(first, image, &wholeBest, first->info(0).inputSize, 85, &wholeFaces);
    // Any reported face, even one below 85, becomes the running guess.
    if (!wholeFaces.empty())
        runningBest = wholeBest;

    if (paddedInput) {
        // Results for the central half of the image in each direction.
        m_tracked.clear();
        BVXFaceBox tracked = runningBest;
        Landmarks landmarks;
        if (detectBlazeFaceFD(second, image, &tracked, second->info(0).inputSize, 75, nullptr) &&
            meshFace(image, tracked, mesh, &landmarks)) {
            for (NormalizedLandmark &p : landmarks) {
                // Maps the central half of the image onto 0..1: 0.25 goes to 0, 0.5 stays and 0.75
                // goes to 1. z doubles with them.
                p.x = (p.x - 0.25f) * 2.0f;
                p.y = (p.y - 0.25f) * 2.0f;
                p.z *= 2.0f;
            }
            m_tracked = std::move(landmarks);
            m_faceBox = {{(tracked.x + tracked.width / 2.0f - 0.25f) * 2.0f,
                          (tracked.y + tracked.height / 2.0f - 0.25f) * 2.0f, tracked.height * 2.0f,
                          tracked.width * 2.0f, 0.0f}};
            return !m_tracked.empty();
        }
    }

    // The whole-image result is used only if it passed 85, its best box covers over 4 percent of
    // the image (0.2 by 0.2, say) and a face meshes.
    if (wholeFound && wholeBest.width * wholeBest.height > 0.04f &&
        meshFaces(image, wholeFaces, 85, mesh, blend))
        return finish(true);

    // Search squares of a long image with the second detector: the first square and one that
    // ends a pixel before the far edge.
    const double aspect = double(width) / height;
    std::vector<FaceMeshPixelRect> parts;
    // Example: 1000 by 500 gives squares at x 0 and x 499, both 500 wide. A ratio between 0.8 and
    // 1.2 searches the whole image once.
    if (aspect > 1.2)
        parts = {{0, 0, height, height}, {width - height - 1, 0, height, height}};
    else if (aspect < 0.8)
        parts = {{0, 0, width, width}, {0, height - width - 1, width, width}};
    else
        parts = {{0, 0, width, height}};
    std::vector<BVXFaceBox> joined;
    bool found = false;
    for (FaceMeshPixelRect part : parts) {
        // The clamp keeps each square inside the image for subImage, also when the far offset
        // would be negative.
        part.x = std::clamp(part.x, 0, width - part.width);
        part.y = std::clamp(part.y, 0, height - part.height);
        BVXFaceBox best;
        std::vector<BVXFaceBox> faces;
        const bool passFound = detectBlazeFaceFD(second, subImage(image, part), &best,
                                                 second->info(0).inputSize, threshold, &faces);
        if (faces.empty())
            continue;
        found = found || passFound;
        toImage(&best, part, width, height);
        // The running guess becomes the best box of the last square that reported faces, not the
        // highest-scoring box across squares.
        runningBest = best;
        for (BVXFaceBox &f : faces) {
            toImage(&f, part, width, height);
            joined.push_back(f);
        }
    }

    // One face for detections that overlap, the higher score kept.
    std::stable_sort(joined.begin(), joined.end(),
                     [](const BVXFaceBox &a, const BVXFaceBox &b) { return a.score > b.score; });
    std::vector<BVXFaceBox> kept;
    for (const BVXFaceBox &f : joined) {
        // Faces arrive in descending score, so a face overlapping a kept one by IoU over 0.3 is
        // dropped in favour of the higher score.
        const bool overlaps = std::any_of(kept.begin(), kept.end(), [&f](const BVXFaceBox &k) {
            return facemesh::intersectionOverUnion(f.x, f.y, f.width, f.height, k.x, k.y, k.width, k.height) >
                   0.3f;
        });
        if (!overlaps)
            kept.push_back(f);
    }

    // found implies that some square reported faces, so kept is not empty here.
    if (found) {
        runningBest = kept.front();
        return finish(meshFaces(image, kept, threshold, mesh, blend));
    }

    // Nothing certain: look again closer, around the best guess so far.
    BVXFaceBox around = runningBest;
    // The crop is the running guess doubled about its centre, searched by the first detector at
    // the lower threshold.
    expandRect(&around, runningBest, 2.0f);
    const FaceMeshPixelRect crop = facemesh::cropRect(around, width, height);
    if (crop.width < 1 || crop.height < 1)
        return finish(false);
    BVXFaceBox best;
    std::vector<BVXFaceBox> faces;
    const bool cropFound =
        detectBlazeFaceFD(first, subImage(image, crop), &best, first->info(0).inputSize, threshold, &faces);
    if (faces.empty())
        return finish(false);
    toImage(&best, crop, width, height);
    runningBest = best;
    for (BVXFaceBox &f : faces)
        toImage(&f, crop, width, height);
    // Meshing needs a detection over the threshold and then takes faces scoring at least 85.
    return finish(cropFound && meshFaces(image, faces, 85, mesh, blend));
}

// Builds one record in pixels from a face's landmarks and blend values and appends it to
// m_records. It returns false, with no change, on short inputs, a non-positive size, or an oval
// that overlaps an existing record's oval by IoU over 0.3.
bool BVXFaceMesh::fillFaceRectsFromLandmarks(int width, int height, const Landmarks &landmarks,
                                             const std::vector<float> &blendValues)
{
    if (blendValues.size() < std::size_t(facemesh::kBlendValueCount) ||
        landmarks.size() < std::size_t(facemesh::kLandmarkCount) || width < 1 || height < 1)
        return false;
    FaceRecord record{};
    // Each box is the bounding rectangle of a landmark set, written as x, y, width and height into
    // the four fields from field onward.
    auto box = [&](const auto &set, int field) {
        float x0 = landmarks[std::size_t(set[0])].x, x1 = x0;
        float y0 = landmarks[std::size_t(set[0])].y, y1 = y0;
        for (int i : set) {
            const NormalizedLandmark &p = landmarks[std::size_t(i)];
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        record[std::size_t(field)] = roundToInt(double(x0) * width);
        record[std::size_t(field + 1)] = roundToInt(double(y0) * height);
        record[std::size_t(field + 2)] = roundToInt(double(x1 - x0) * width);
        record[std::size_t(field + 3)] = roundToInt(double(y1 - y0) * height);
    };
    box(facemesh::kOval, facemesh::RecordOval);
    box(facemesh::kEyeA, facemesh::RecordEyeA);
    box(facemesh::kEyeB, facemesh::RecordEyeB);
    box(facemesh::kLips, facemesh::RecordLips);

    // Eye points: the iris centres when each lies in its eye box, else the centres of the boxes.
    auto mean = [&](const std::array<int, 4> &set, double *x, double *y) {
        *x = *y = 0.0;
        for (int i : set) {
            *x += landmarks[std::size_t(i)].x;
            *y += landmarks[std::size_t(i)].y;
        }
        *x = *x / set.size() * width;
        *y = *y / set.size() * height;
    };
    auto inside = [&](double x, double y, int field) {
        const int *b = &record[std::size_t(field)];
        return x >= b[0] && x <= b[0] + b[2] && y >= b[1] && y <= b[1] + b[3];
    };
    double ax, ay, bx, by;
    mean(facemesh::kIrisA, &ax, &ay);
    mean(facemesh::kIrisB, &bx, &by);
    // If either iris mean lies outside its eye box, both points fall back to the box centres,
    // keeping the pair consistent.
    if (!inside(ax, ay, facemesh::RecordEyeA) || !inside(bx, by, facemesh::RecordEyeB)) {
        const int *a = &record[facemesh::RecordEyeA];
        const int *b = &record[facemesh::RecordEyeB];
        ax = a[0] + a[2] * 0.5;
        ay = a[1] + a[3] * 0.5;
        bx = b[0] + b[2] * 0.5;
        by = b[1] + b[3] * 0.5;
    }
    // Example for the roll below: eye points (300, 200) and (200, 200) give atan2(0, 100) = 0
    // degrees; swapped, they give 180.
    record[facemesh::RecordEyePoint1] = roundToInt(ax);
    record[facemesh::RecordEyePoint1 + 1] = roundToInt(ay);
    record[facemesh::RecordEyePoint2] = roundToInt(bx);
    record[facemesh::RecordEyePoint2 + 1] = roundToInt(by);
    // atan2 keeps the quadrant: eye A left of eye B is a face turned past 90 degrees.
    record[facemesh::RecordRoll] = truncToInt(
        std::atan2(double(record[facemesh::RecordEyePoint1 + 1] - record[facemesh::RecordEyePoint2 + 1]),
                   double(record[facemesh::RecordEyePoint1] - record[facemesh::RecordEyePoint2])) *
        kDegreesPerRadian);

    // Checked after every field is built but before anything is stored, so an overlapping face
    // leaves m_records unchanged.
    const int *oval = &record[facemesh::RecordOval];
    for (const FaceRecord &other : m_records) {
        const int *o = &other[facemesh::RecordOval];
        if (facemesh::intersectionOverUnion(float(oval[0]), float(oval[1]), float(oval[2]), float(oval[3]),
                                            float(o[0]), float(o[1]), float(o[2]), float(o[3])) > 0.3f)
            return false;
    }

    // Blend values become truncated percents, and the means use integer division: 0.42 and 0.37
    // give 42 and 37, with a mean of 39.
    auto percent = [&](int i) { return truncToInt(double(blendValues[std::size_t(i)]) * 100.0); };
    record[facemesh::RecordBlend9] = percent(9);
    record[facemesh::RecordBlend10] = percent(10);
    record[facemesh::RecordEyeBlinkMean] = (percent(9) + percent(10)) / 2;
    record[facemesh::RecordBlend44And45Mean] = (percent(44) + percent(45)) / 2;
    record[facemesh::RecordImageWidth] = width;
    record[facemesh::RecordImageHeight] = height;
    m_records.push_back(record);
    return true;
}
