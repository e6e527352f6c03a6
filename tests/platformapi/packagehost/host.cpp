// Creates a platform on a bin folder through the exports, checks a few answers and releases it.
// Usage: packagehost BIN_FOLDER; prints the library version and "ok".

#include <platform/bvxplatformapi.h>
#include <vorelleversion.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::printf("%s\n", VORELLE_VERSION);
    IBVXPlatform *platform = BvxPlatformCreate("host", argv[1], "/tmp", "/tmp", false, 0);
    if (!platform)
        return 3;
    int a = 0, b = 0;
    BVXImageTransfer image{};
    BVX_HISTOGRAM histogram{};
    std::string fingerprint;
    const bool ok = platform->GetAutoSkintoneParameters(1, &a, &b) != nullptr &&
                    platform->GetImage(&image, true, false) == -1 &&
                    platform->GetHistogram(&histogram, nullptr, true, 0) == -1 &&
                    platform->GetImageFingerprint(&fingerprint) == 0 && fingerprint.size() == 32 &&
                    !BvxPlatformCreateCopy(nullptr, 1200, false, false);
    platform->Release();
    std::printf("%s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
