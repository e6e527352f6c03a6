#include "presets/presetmanager.h"

PresetManager::PresetManager(QObject *parent)
    : QObject(parent)
{
}

SharedPreset PresetManager::mergePresets(SharedPreset workflow, SharedPreset develop)
{
    return merge(workflow, develop);
}

SharedPreset PresetManager::merge(SharedPreset workflow, SharedPreset develop)
{
    if (!workflow || !develop)
        return SharedPreset();
    SharedPreset merged(new Preset);
    merged->copyValues(develop);
    merged->setWorkflowPreset(workflow);
    merged->setDevelopPreset(develop);
    return merged;
}
