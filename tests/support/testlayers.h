#pragma once

// Correction layers with known effects, for pipeline tests and benchmarks.

#include "params/parametersbv.h"

// A layer with every correction off.
inline ParametersBV quietLayer()
{
    ParametersBV p;
    p.SetToDummy();
    p.bvOpacity = 100;
    p.bDynamic = false;
    p.iDynamic = 0;
    p.bPortraitLight = false;
    p.iDarkSkin = 0;
    p.iSkintoneStrengthLut = 0;
    for (auto &c : p.lutContexts)
        c = nullptr;
    return p;
}

// A layer whose core pass brightens.
inline ParametersBV brighteningLayer(int strength = 80)
{
    ParametersBV p = quietLayer();
    p.exposureOn = 1;
    p.ASSOn = 0;
    p.strength = strength;
    return p;
}
