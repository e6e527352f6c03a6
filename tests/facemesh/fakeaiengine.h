#pragma once

// A scripted AI engine for face-mesh tests: it keeps every input it is given and answers with
// scripted detector records or with landmarks computed by a test function.

#include "environment/bvxaiengine.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace facemeshtest {

using DetectorRecord = std::array<int32_t, 17>;

// A detector record: score, box and six keypoints, the eyes at the angle given by (dx, dy).
inline DetectorRecord face(int score, int x, int y, int w, int h, int dx = 1000, int dy = 0)
{
    return DetectorRecord{{score, x, y, w, h, 0, 0, dx, dy, 0, 0, 0, 0, 0, 0, dx, dy}};
}

class FakeAIEngine final : public IBVXAIEngine
{
public:
    struct Call
    {
        std::vector<unsigned char> input; // the rows as given (stride x height bytes)
        int width, height, stride, flagA, flagB, flagC;
        // Pixel (x, y) channel c of an image input.
        int pixel(int x, int y, int c) const
        {
            const int bpp = flagC ? 4 : 3;
            return input[std::size_t(y) * std::size_t(stride) + std::size_t(x) * bpp + std::size_t(c)];
        }
    };

    // A face detector with the given input size, or a face-mesh model when mesh is true.
    explicit FakeAIEngine(int inputSize, bool mesh = false)
        : info_{BVXAI_KIND_FACE, inputSize, 1, 1, 1, mesh ? 7 : BVXAI_FACE_DETECTOR_UID}
    {
    }

    BVXAIModelInfo info_;
    bool valid = true;
    // Detector: the records of each run in turn (the last list repeats; none: no faces).
    std::vector<std::vector<DetectorRecord>> answers;
    // Detector: a face count written instead of the number of records (when not kRecordCount).
    static constexpr int32_t kRecordCount = INT32_MIN;
    int32_t countOverride = kRecordCount;
    // Mesh model: fills the second output area from the call.
    std::function<void(const Call &, float *)> meshAnswer;
    std::vector<Call> calls;

    BVXAIResult run(const void *input, int width, int height, int stride, int flagA, int flagB, int flagC,
                    void *, void *out2, void *) override
    {
        Call call{{}, width, height, stride, flagA, flagB, flagC};
        const auto *bytes = static_cast<const unsigned char *>(input);
        const std::size_t size = height > 0 ? std::size_t(stride) * std::size_t(height) : 292 * sizeof(float);
        call.input.assign(bytes, bytes + size);
        calls.push_back(call);
        if (!valid)
            return BVXAIResult{{0, 0, 0, 0}, 0, 0};
        auto *area = static_cast<int32_t *>(out2);
        if (info_.uid == BVXAI_FACE_DETECTOR_UID) {
            const std::vector<DetectorRecord> none;
            const std::vector<DetectorRecord> &records =
                answers.empty() ? none : answers[std::min(calls.size(), answers.size()) - 1];
            area[0] = countOverride != kRecordCount ? countOverride : int32_t(records.size());
            for (std::size_t i = 0; i < records.size(); ++i)
                std::memcpy(area + 1 + 17 * i, records[i].data(), sizeof(DetectorRecord));
        } else if (meshAnswer) {
            meshAnswer(calls.back(), static_cast<float *>(out2));
        }
        return BVXAIResult{{0, 0, 0, 0}, 1, 0};
    }
    BVXAIResult runWithPrior(const void *, int, int, int, int, int, int, const BVXAIResult &) override
    {
        return BVXAIResult{{0, 0, 0, 0}, 0, 0};
    }
    bool accepts(const BVXAIResult &) override { return false; }
    void reserved1() override {}
    void reserved2() override {}
    BVXAIModelInfo info(int) override { return info_; }
    void reserved3() override {}
    void reserved4() override {}
    void release() override {}

    int runs() const { return int(calls.size()); }
};

} // namespace facemeshtest
