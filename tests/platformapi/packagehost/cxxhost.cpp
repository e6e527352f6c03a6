// A host of the installed core library's C++ side: the Qt platform wrapper on the installed
// run-time folder loads and corrects an image with a default stack; the environment, the default
// records, the LUT identifier text, the presets and the editor document link from the installed
// headers. Usage: cxxhost IMAGE WORK_DIR; prints "ok".

#include <editor/document/bvximage.h>
#include <environment/environment.h>
#include <params/bvxdefaults.h>
#include <params/bvxfunctions.h>
#include <params/parametersbv.h>
#include <params/qbvxparams.h>
#include <platform/io/savesettings.h>
#include <platform/qbvxplatform.h>
#include <presets/presetmanager.h>

#include <QCoreApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    QCoreApplication app(argc, argv);
    Environment::setBinDirectory(QStringLiteral(VORELLE_RUNTIME_DIR));
    bool ok = true;

    // The default records of a host: a four-layer stack, the raw defaults, the working layer.
    QBVXParams params(4);
    ok = ok && params.count() == 4 && params.layers[0].bvOpacity == 100;
    const QSharedPointer<BVXRAWParams> raw = QBVXPlatform::defaultRawParams();
    ok = ok && raw && BVX::defaultRawParams() && *raw == *BVX::defaultRawParams();
    ParametersBV layer;
    layer.SetToDefault();
    BVX_GUID guid = guidFromString("00112233445566778899aabbccddeeff");
    ok = ok && stringFromGuid(guid) == "00112233445566778899aabbccddeeff" &&
         ParametersBV::stringFromGuid(guid) == stringFromGuid(guid);
    ok = ok && SaveSettings().getJPEGQuality() > 0;

    QBVXPlatform platform("Vorelle Host", QStringLiteral(VORELLE_RUNTIME_DIR),
                          QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[2]),
                          QBVXPlatform::Modes());
    ok = ok && platform.loadImageFromFile(QString::fromLocal8Bit(argv[1]), nullptr, 300, nullptr, nullptr,
                                          nullptr, QList<BVX_FACE>()) == 0;
    BVXDetector *detector = QBVXPlatform::defaultDetector();
    ok = ok && platform.applyCorrection(&params, detector, QBVXAIDetection(), false) == 0;
    delete detector;
    QImage image;
    ok = ok && platform.getImage(image, false, false) == 0 && !image.isNull() && image.width() == 200;

    // The presets and the editor document link.
    auto merge = &PresetManager::merge;
    SharedBvxImageState (BvxImage::*state)() const = &BvxImage::cloneState;
    ok = ok && merge && state;

    std::printf("%s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
