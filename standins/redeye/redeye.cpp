// Stand-in for the red-eye library: finds small round patches of strong red and desaturates them.
// Detection and correction are deterministic and safe to run from several threads at once.

#include "platform/engines/redeyeapi.h"
#include "standincommon.h"
#include "standintestapi.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

using standin::Layout;

namespace {

// Shared by every entry point; liveLists counts lists whose region array was allocated by
// ReDetectAutoEx and not yet freed through emptyList.
struct State
{
    standin::CallLog log;
    std::atomic<int> faults[RETEST_FAULT_COUNT] = {};
    std::atomic<int> liveLists{0};
};

// A function-local static is built on first use, and C++ makes that first initialisation
// thread-safe.
State &state()
{
    static State s;
    return s;
}

// Sample layout of a red-eye format code; false for codes the library does not know.
bool reLayout(int format, Layout *out)
{
    // Layout fields are {sampleBytes, samples, r, g, b, a}, so for example BGRA8 is 1-byte
    // samples, 4 per pixel, with red at index 2 and alpha at 3.
    switch (format) {
    case RE_FMT_RGB8:
        *out = {1, 3, 0, 1, 2, -1};
        return true;
    case RE_FMT_BGR8:
        *out = {1, 3, 2, 1, 0, -1};
        return true;
    case RE_FMT_RGBA8:
        *out = {1, 4, 0, 1, 2, 3};
        return true;
    case RE_FMT_BGRA8:
        *out = {1, 4, 2, 1, 0, 3};
        return true;
    case RE_FMT_RGB16:
        *out = {2, 3, 0, 1, 2, -1};
        return true;
    case RE_FMT_BGR16:
        *out = {2, 3, 2, 1, 0, -1};
        return true;
    case RE_FMT_RGBA16:
        *out = {2, 4, 0, 1, 2, 3};
        return true;
    default:
        return false;
    }
}

// Fails on a null image, an unknown format code, or a bad size or stride; for example, a
// 10-pixel-wide RGBA16 row needs a stride of at least 80 bytes.
bool imageLayout(const _RE_IMAGE *image, Layout *l)
{
    return image && reLayout(image->format, l) &&
           standin::validImage(image->data, image->width, image->height, image->stride, *l);
}

// The ptrdiff_t casts keep y * stride from overflowing int on large images; there is no bounds
// check, so callers must keep x and y inside the image.
uint8_t *pixelAt(const _RE_IMAGE *image, const Layout &l, int x, int y)
{
    return static_cast<uint8_t *>(image->data) + static_cast<ptrdiff_t>(y) * image->stride +
           static_cast<ptrdiff_t>(x) * l.pixelBytes();
}

// Red must be above half scale and more than twice both green and blue: (0.8, 0.3, 0.2) passes,
// while (0.8, 0.45, 0.1) fails because 0.8 < 0.9.
bool isRed(const double rgb[3])
{
    return rgb[0] > 0.5 && rgb[0] > 2.0 * rgb[1] && rgb[0] > 2.0 * rgb[2];
}

// The live count drops only when an array was really held, so emptying an already empty list twice
// changes nothing; zeroing the whole struct also clears count and the reference size.
void emptyList(tagRE_LIST *list)
{
    if (list->regions) {
        std::free(list->regions);
        --state().liveLists;
    }
    *list = tagRE_LIST{};
}

// Red discs of the image in its own pixel coordinates: connected red patches of at least four
// pixels whose bounding box is about square and well filled.
std::vector<RE_REGION> findRedDiscs(const _RE_IMAGE *image, const Layout &l)
{
    const int w = image->width, h = image->height;
    // Mask values: 0 not red, 1 red and not yet visited, 2 already taken into a patch.
    std::vector<uint8_t> red(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double rgb[3];
            standin::readRgb(pixelAt(image, l, x, y), l, rgb);
            red[static_cast<size_t>(y) * w + x] = isRed(rgb);
        }
    std::vector<RE_REGION> found;
    std::vector<int> stack;
    // Each unvisited red pixel seeds a 4-connected flood fill with an explicit stack; marking 2
    // when pushing keeps a pixel from entering the stack twice.
    for (int start = 0; start < w * h; ++start) {
        if (red[start] != 1)
            continue;
        int minX = w, minY = h, maxX = -1, maxY = -1, area = 0;
        double sx = 0, sy = 0;
        stack.assign(1, start);
        red[start] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
            maxY = std::max(maxY, y);
            sx += x, sy += y, ++area;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto &n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                    continue;
                const int j = n[1] * w + n[0];
                if (red[j] == 1) {
                    red[j] = 2;
                    stack.push_back(j);
                }
            }
        }
        // A plus sign in a 3x3 box has area 5 and fill 5/9 and is kept; a 1x6 line has aspect 1/6
        // and is dropped. The centre is the centroid, and the radius is half the longer box side.
        const int bw = maxX - minX + 1, bh = maxY - minY + 1;
        const double aspect = static_cast<double>(bw) / bh;
        const double fill = static_cast<double>(area) / (static_cast<double>(bw) * bh);
        if (area >= 4 && aspect >= 0.5 && aspect <= 2.0 && fill >= 0.5)
            found.push_back({static_cast<float>(sx / area), static_cast<float>(sy / area),
                             static_cast<float>(std::max(bw, bh) / 2.0), 0});
    }
    return found;
}

// Desaturates the red pixels inside every region (region coordinates refer to refW x refH).
void correct(const _RE_IMAGE *image, const Layout &l, const RE_REGION *regions, int count, int refW, int refH)
{
    // A reference size of 0 or less means the regions are already in image pixels.
    const double sx = refW > 0 ? static_cast<double>(image->width) / refW : 1.0;
    const double sy = refH > 0 ? static_cast<double>(image->height) / refH : 1.0;
    for (int i = 0; i < count; ++i) {
        // Pixel centres are mapped: x 10 in a 200-wide reference on a 100-wide image gives 10.5 *
        // 0.5 - 0.5 = 4.75.
        const double cx = (regions[i].x + 0.5) * sx - 0.5, cy = (regions[i].y + 0.5) * sy - 0.5;
        // The radius grows by one reference pixel before scaling, so the disc also reaches the
        // patch's edge pixels.
        const double r = (regions[i].radius + 1.0) * std::max(sx, sy);
        const int x0 = std::max(0, static_cast<int>(std::floor(cx - r)));
        const int x1 = std::min(image->width - 1, static_cast<int>(std::ceil(cx + r)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
        const int y1 = std::min(image->height - 1, static_cast<int>(std::ceil(cy + r)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                    continue;
                uint8_t *px = pixelAt(image, l, x, y);
                double rgb[3];
                standin::readRgb(px, l, rgb);
                if (!isRed(rgb))
                    continue;
                // Setting red to the mean of green and blue clears the red test: (0.9, 0.2, 0.1)
                // becomes (0.15, 0.2, 0.1).
                rgb[0] = (rgb[1] + rgb[2]) / 2.0;
                standin::writeRgb(px, l, rgb);
            }
    }
}

} // namespace

// Detects red eyes on the image; regions are stored in the coordinates of (width2, height2) when
// given, else of the image. Returns 0 when red eyes were found, 1 when none, -1 for bad arguments.
STANDIN_EXPORT int ReDetectAutoEx(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *, void *, void *, unsigned,
                                  tagRE_LIST *list)
{
    state().log.add("ReDetectAutoEx");
    Layout l;
    // The size fields must equal the struct sizes; extra may be null.
    if (!list || !imageLayout(image, &l) || image->size != static_cast<int>(sizeof(_RE_IMAGE)) ||
        (extra && extra->size != static_cast<int>(sizeof(_RE_EXTRA_INFO))))
        return -1;
    // Any earlier regions are freed before the fault check, so a faulted or empty detection leaves
    // an empty list.
    emptyList(list);
    if (const int result = state().faults[RETEST_FAULT_DETECT_RESULT].load())
        return result;
    const std::vector<RE_REGION> found = findRedDiscs(image, l);
    // The reference size is stored even when nothing is found, so ReCorrectRegions later scales
    // consistently.
    const int refW = image->width2 > 0 ? image->width2 : image->width;
    const int refH = image->height2 > 0 ? image->height2 : image->height;
    list->refWidth = refW;
    list->refHeight = refH;
    if (found.empty())
        return 1;
    // The array comes from malloc because emptyList releases it with free.
    list->regions = static_cast<RE_REGION *>(std::malloc(found.size() * sizeof(RE_REGION)));
    if (!list->regions)
        return -1;
    ++state().liveLists;
    // This is the inverse of the mapping in correct: image x 4.75 with width2 200 on a 100-wide
    // image becomes 5.25 * 2 - 0.5 = 10.
    const double sx = static_cast<double>(refW) / image->width,
                 sy = static_cast<double>(refH) / image->height;
    for (size_t i = 0; i < found.size(); ++i) {
        RE_REGION r = found[i];
        r.x = static_cast<float>((r.x + 0.5) * sx - 0.5);
        r.y = static_cast<float>((r.y + 0.5) * sy - 0.5);
        r.radius = static_cast<float>(r.radius * std::max(sx, sy));
        list->regions[i] = r;
    }
    // The count is set only after every region is written, so a failed allocation leaves count 0.
    list->count = static_cast<int>(found.size());
    return 0;
}

STANDIN_EXPORT int ReCorrectRegions(_RE_IMAGE *image, tagRE_LIST *list, void *, void *, int)
{
    state().log.add("ReCorrectRegions");
    Layout l;
    if (!list || !imageLayout(image, &l))
        return -1;
    if (const int result = state().faults[RETEST_FAULT_CORRECT_RESULT].load())
        return result;
    // An empty list corrects nothing and still returns 0.
    if (list->count > 0 && list->regions)
        correct(image, l, list->regions, list->count, list->refWidth, list->refHeight);
    return 0;
}

// Detects and corrects in image coordinates without building a list, so the live-list count never
// moves; the size fields are not checked here.
STANDIN_EXPORT int ReCorrectAuto(_RE_IMAGE *image, _RE_EXTRA_INFO *, void *, void *, unsigned)
{
    state().log.add("ReCorrectAuto");
    Layout l;
    if (!imageLayout(image, &l))
        return -1;
    const std::vector<RE_REGION> found = findRedDiscs(image, l);
    correct(image, l, found.data(), static_cast<int>(found.size()), image->width, image->height);
    return 0;
}

STANDIN_EXPORT void ReListEmpty(tagRE_LIST *list)
{
    // The call is logged even when the list is null.
    state().log.add("ReListEmpty");
    if (list)
        emptyList(list);
}

// ---- Test control surface ------------------------------------------------------------------

STANDIN_EXPORT void RETest_Reset(void)
{
    // liveLists is kept across a reset, so tests can still see arrays left unfreed by earlier
    // calls.
    state().log.clear();
    for (auto &f : state().faults)
        f = 0;
}

STANDIN_EXPORT int RETest_CallCount(const char *entry)
{
    return state().log.count(entry);
}

STANDIN_EXPORT int RETest_CallLog(char *buffer, int size)
{
    return state().log.copy(buffer, size);
}

STANDIN_EXPORT void RETest_SetFault(int which, int value)
{
    // Out-of-range fault numbers are ignored.
    if (which >= 0 && which < RETEST_FAULT_COUNT)
        state().faults[which] = value;
}

STANDIN_EXPORT int RETest_LiveLists(void)
{
    return state().liveLists.load();
}

// Binds each exported signature to its typedef in the API header, so any mismatch fails to
// compile.
static_assert(std::is_same<decltype(&ReDetectAutoEx), ReDetectAutoEx_t>::value &&
                  std::is_same<decltype(&ReCorrectAuto), ReCorrectAuto_t>::value &&
                  std::is_same<decltype(&ReCorrectRegions), ReCorrectRegions_t>::value &&
                  std::is_same<decltype(&ReListEmpty), ReListEmpty_t>::value,
              "entry point types");
