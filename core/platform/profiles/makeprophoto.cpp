// Build-time tool: writes the ProPhoto RGB (ROMM RGB) ICC profile that batch output embeds when the
// ProPhoto colour space is chosen. Primaries and white point of ROMM RGB, D50, gamma 1.8.

#include <lcms2.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.icm\n", argv[0]);
        return 2;
    }
    const cmsCIExyY white = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (!profile) {
        std::fprintf(stderr, "cannot build the profile\n");
        return 1;
    }
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "ProPhoto RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsSetProfileVersion(profile, 2.1);
    const bool ok = cmsSaveProfileToFile(profile, argv[1]);
    cmsCloseProfile(profile);
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
