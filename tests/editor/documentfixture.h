#pragma once

// Shared by the image document tests: a document over the scripted fake platform, faces built
// from their rectangle and eyes, and a check that the platform wrapper answers from the platform
// behind it.

#include <QtTest>

#include <cstring>
#include <memory>

#include "editor/document/bvximage.h"
#include "fakeplatform.h"
#include "platform/qbvxplatform.h"

namespace documenttest {

inline BVX_FACE face(int id, int x, int y, int w, int h, int lx = 0, int ly = 0, int rx = 0, int ry = 0)
{
    BVX_FACE f{};
    f.id = id;
    f.x = x;
    f.y = y;
    f.w = w;
    f.h = h;
    f.eye1X = lx;
    f.eye1Y = ly;
    f.eye2X = rx;
    f.eye2Y = ry;
    return f;
}

// A face-detector face: face rectangle, then eye rectangles of eyeW x eyeH at (lx, ly) and (rx, ry).
inline BVX_FACE_FD faceFD(int x, int y, int w, int h, int lx, int ly, int rx, int ry, int eyeW = 10,
                          int eyeH = 10)
{
    BVX_FACE_FD f{};
    const int c[12] = {x, y, w, h, lx, ly, eyeW, eyeH, rx, ry, eyeW, eyeH};
    std::memcpy(f.coords, c, sizeof c);
    return f;
}

inline bool same(const BVX_FACE &a, const BVX_FACE &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A document with a fake platform behind a borrowed wrapper. The platform holds a small loaded
// image, since the wrapper hands out faces only for a loaded image.
struct Fixture
{
    vortest::FakePlatform fake;
    QBVXPlatform wrapper{&fake, true};
    std::unique_ptr<BvxImage> doc{new BvxImage("/images/portrait.jpg")};

    Fixture()
    {
        QImage loaded(8, 8, QImage::Format_RGB888);
        loaded.fill(Qt::gray);
        fake.setAllImages(loaded);
        doc->setPlatform(&wrapper);
    }
};

} // namespace documenttest
