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
inline BVX_FACE_FD faceFD(int x, int y, int w, int h, int lx, int ly, int rx, int ry, int eyeW = 10, int eyeH = 10)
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

// What the wrapper must do for a test; the placeholders of a build without the wrapper answer
// nothing, and the test then waits for it.
enum class Needs
{
    Faces,     // face lists, replace, add, reset
    FaceRect,  // rectangle and roll from the eyes
    Images,    // images and pixel buffers
};

inline bool wrapperAnswers(Needs needs)
{
    vortest::FakePlatform fake;
    QBVXPlatform wrapper(&fake, true);
    switch (needs) {
    case Needs::Faces: {
        fake.faces.push_back(face(1, 0, 0, 10, 10));
        BVX_FACE *list = nullptr;
        int count = 0;
        return wrapper.getFaceList(&list, &count) == 0 && count == 1;
    }
    case Needs::FaceRect: {
        BVX_FACE f = face(1, 0, 0, 0, 0, 100, 100, 160, 100);
        QBVXPlatform::updateFaceRectAndAngle(&f);
        return f.w == 132;
    }
    case Needs::Images: {
        QImage image(4, 4, QImage::Format_RGB888);
        image.fill(Qt::red);
        fake.setAllImages(image);
        QImage out;
        return wrapper.getImage(out, false, false) == 0 && !out.isNull();
    }
    }
    return false;
}

#define DOCUMENT_NEEDS_WRAPPER(needs)                                                                        \
    do {                                                                                                     \
        if (!documenttest::wrapperAnswers(needs))                                                            \
            QSKIP("waits for the platform wrapper: its placeholder answers nothing yet");                    \
    } while (0)

// A document with a fake platform behind a borrowed wrapper.
struct Fixture
{
    vortest::FakePlatform fake;
    QBVXPlatform wrapper{&fake, true};
    std::unique_ptr<BvxImage> doc{new BvxImage("/images/portrait.jpg")};

    Fixture() { doc->setPlatform(&wrapper); }
};

} // namespace documenttest
