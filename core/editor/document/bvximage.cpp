/*
 * Keeps one image document whose edits never change the current state in place. Each edit clones
 * it, changes the clone and installs that through setState. Unless the option is NoPush, setState
 * emits stateChanged with an undo command holding the new and the old state. It re-bases the
 * strength record on a state's first install, swaps m_state and announces the new state with flags
 * naming which parts differ. Edits are refused while UndoReplay is active, so nothing pushes into
 * the undo stack during a replay. Most other setters store a value and emit their request signal
 * only when the value changes.
 */
#include "editor/document/bvximage.h"

#include <QtDebug>
#include <QtMath>

#include <cmath>

#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "presets/preset.h"

namespace {

// The function-local static runs the registrations once per process, on the first document's
// construction. Later calls do nothing.
void registerTypes()
{
    static const bool done = [] {
        qRegisterMetaType<SharedBvxImageState>("SharedBvxImageState");
        qRegisterMetaType<QSharedPointer<Preset>>();
        qRegisterMetaType<BVX_FACE>("BVX_FACE");
        qRegisterMetaType<QList<BVX_FACE>>();
        qRegisterMetaType<PushOption>("PushOption");
        qRegisterMetaType<QBVXPlatform *>("QBVXPlatform*");
        qRegisterMetaType<BvxImage::ImageTypes>();
        qRegisterMetaType<BvxImage::StateProperties>();
        qRegisterMetaType<BvxImage::LoadStatus>();
        qRegisterMetaType<BvxImage::VisibilityStatus>();
        return true;
    }();
    Q_UNUSED(done);
}

// Equal pointers, including two nulls, count as the same. Otherwise both must be non-null and
// equal by value, so a null and a non-null record differ.
bool sameRaw(const QSharedPointer<BVXRAWParams> &a, const QSharedPointer<BVXRAWParams> &b)
{
    if (a == b)
        return true;
    return a && b && *a == *b;
}

bool sameUber(const QSharedPointer<UberSettings> &a, const QSharedPointer<UberSettings> &b)
{
    if (a == b)
        return true;
    return a && b && *a == *b;
}

// Besides value equality, presets must share m_group, so a value-identical preset of another group
// still sets CORRECTIONS.
bool samePreset(const QSharedPointer<Preset> &a, const QSharedPointer<Preset> &b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return *a == *b && a->m_group == b->m_group;
}

} // namespace

BvxImage::BvxImage(QString filePath, QObject *parent)
    : Undoable(parent), m_filePath(filePath), m_stackManager(new StackManager(this)),
      m_state(new BvxImageState)
{
    registerTypes();
    BVX::initializeDefaultRawParams(m_state->rawParams);
}

// The cached images and the detector belong to the document. The stack manager is parented to it,
// so Qt deletes it.
BvxImage::~BvxImage()
{
    for (QImage *&image : m_cachedImages) {
        delete image;
        image = nullptr;
    }
    delete m_detector;
}

SharedBvxImageState BvxImage::cloneState() const
{
    return SharedBvxImageState(new BvxImageState(*m_state));
}

bool BvxImage::editRefused(const char *what) const
{
    if (!UndoReplay::active())
        return false;
    qWarning() << "Edit refused while the undo history is being replayed:" << what;
    return true;
}

// If only the crop differs, for example, the result is CROP (8). ORIGINAL is never set here.
BvxImage::StateProperties BvxImage::changes(const BvxImageState &now, const BvxImageState &before) const
{
    StateProperties flags;
    if (!sameRaw(now.rawParams, before.rawParams))
        flags |= RAW;
    if (!sameUber(now.uber, before.uber))
        flags |= UBER;
    if (!samePreset(now.preset, before.preset))
        flags |= CORRECTIONS;
    if (now.cropSettings != before.cropSettings)
        flags |= CROP;
    return flags;
}

void BvxImage::setState(QSharedPointer<BvxImageState> state, QString cmdId, PushOption opt)
{
    if (!state || !state->preset || !state->uber || !state->rawParams) {
        qWarning() << "State refused: it lacks its preset, strength or raw record";
        return;
    }
    // Undo and redo re-install a stored state with NoPush from inside the stack. Anything else
    // arriving meanwhile (slots run by the re-install's signals) would push into the stack while
    // it replays, which reorders or frees its commands.
    const bool replay = UndoReplay::active();
    // During a replay, only the NoPush re-install itself passes. A nested call made by a slot
    // while that re-install's signal runs finds m_reinstalling set and is refused even with
    // NoPush.
    if (replay && (m_reinstalling || opt != NoPush)) {
        qWarning() << "State change refused while the undo history is being replayed:" << cmdId;
        return;
    }
    // The command receives the new state and the still-current one, which it needs for undo, so it
    // must be emitted before m_state is replaced.
    if (opt != NoPush)
        emit stateChanged(new BaseCommand<BvxImageState>(cmdId, opt, this, state, m_state), opt);

    // Re-basing writes into the state, so it happens only when the state is installed the first
    // time: undo re-installs with a null text and would otherwise re-base an already scaled record.
    if (cmdId != QLatin1String("uber")) {
        if (!state->installedOnce) {
            // A strength of 80 gives an offset of -20, and base takes a copy of the preset's first
            // parameter record.
            state->uber->offset = state->uber->strength - 100;
            state->uber->base = *state->preset->params(0);
        }
        // Any other state than a strength change (an undo or redo too) may take the detector's
        // exposure again.
        m_uberExposureTaken = false;
    }
    // Set on every install, so a later undo re-install of this state skips the re-basing.
    state->installedOnce = true;

    const SharedBvxImageState previous = m_state;
    m_state = state;
    // The flags compare against the state just replaced.
    const StateProperties flags = changes(*m_state, *previous);
    // True only while the announcement of a replayed install runs. It is reset right after, so
    // later edits are not refused.
    m_reinstalling = replay;
    emit requestStateChange(m_state, flags);
    m_reinstalling = false;
}

void BvxImage::setPreset(QSharedPointer<Preset> preset, QString cmdId, PushOption opt)
{
    if (editRefused("preset"))
        return;
    // Cleared before the null check, so even a refused preset ends the need for a category preset.
    m_needsCategoryPreset = false;
    if (!preset) {
        qWarning() << "Null preset refused";
        return;
    }
    // Only the same pointer is skipped. A different preset equal in value is still installed and
    // pushed.
    if (preset == m_state->preset)
        return;
    SharedBvxImageState clone = cloneState();
    clone->preset = preset;
    clone->presetShared = true;
    const bool persistent = preset->isPersistent();
    // A persistent preset always starts at strength 100.
    if (persistent)
        clone->uber->strength = 100;
    // The preset's panel indices become the user's choice when the preset is installed by an edit
    // (undo and redo do not repeat it). They are in force before the new state is announced: a
    // panel that shows the state on the announcement reads them, and its next edit of the
    // entries writes back to the entry it showed.
    Preset::applyToolIndices(preset->toolIndices());
    setState(clone, cmdId, opt);
    // Announced after the state is installed, and only when the latest persistent preset actually
    // changes.
    if (persistent && preset != m_latestPersistentPreset) {
        m_latestPersistentPreset = preset;
        emit requestLatestPersistentPresetChange(preset);
    }
}

void BvxImage::setCorrectionParams(const PresetEdit &edit, QString cmdId, PushOption opt,
                                   QSharedPointer<UberSettings> uber)
{
    if (editRefused("parameters"))
        return;
    SharedBvxImageState clone = cloneState();
    if (uber)
        clone->uber = uber;
    const QSharedPointer<Preset> current = m_state->preset;
    const QSharedPointer<Preset> workflow = current->workflowPreset();
    const QSharedPointer<Preset> develop = current->developPreset();
    // A preset lacking a workflow or develop part is edited directly on the clone's preset, based
    // on the current preset's base or else the current preset. A merged preset is rebuilt instead:
    // a fresh copy of the develop part is edited and merged again with the workflow part.
    if (!workflow || !develop) {
        clone->preset->setBasePreset(current->basePreset() ? current->basePreset() : current);
        edit(clone->preset);
    } else {
        QSharedPointer<Preset> p(new Preset);
        p->copyValues(develop);
        p->setBasePreset(develop->basePreset() ? develop->basePreset() : develop);
        p->m_group = nullptr;
        p->m_userModified = true;
        edit(p);
        // Without a preset manager the document merges by the manager's rule itself.
        QSharedPointer<Preset> merged =
            m_presetManager ? m_presetManager->mergePresets(workflow, p) : PresetManager::merge(workflow, p);
        merged->m_userModified = true;
        clone->preset = merged;
    }
    // Clearing the group makes samePreset treat the result as changed, so the CORRECTIONS flag is
    // set.
    clone->preset->m_group = nullptr;
    setState(clone, cmdId, opt);
}

void BvxImage::setCorrectionParams(BVXParams params, QString cmdId, PushOption opt)
{
    if (editRefused("parameters"))
        return;
    // An unchanged record returns before any clone is made, so no undo command is pushed.
    if (params == *m_state->preset->params(0))
        return;
    setCorrectionParams([params](QSharedPointer<Preset> p) { *p->params(0) = params; }, cmdId, opt, {});
}

void BvxImage::setCorrectionParamsGF(QBVXParams paramsStack, QString cmdId, PushOption opt)
{
    if (editRefused("parameter stack"))
        return;
    if (m_state->preset->paramsStack()->IsEqual(&paramsStack))
        return;
    // The lambda captures paramsStack by reference. This holds because setCorrectionParams calls
    // the edit before this method returns.
    setCorrectionParams(
        [&paramsStack](QSharedPointer<Preset> p) { p->paramsStack()->CopyParams(&paramsStack); }, cmdId, opt,
        {});
}

void BvxImage::setUberValue(int value, PushOption opt, bool reset)
{
    if (editRefused("uber"))
        return;
    // A fresh record, so the strength and offset written below never touch the current state's
    // record.
    auto uber = QSharedPointer<UberSettings>::create(*m_state->uber);
    uber->strength = value;
    if (reset)
        uber->offset = 0;
    BVXParams params;
    uberParams(&params, *uber);
    // If the resulting parameters equal the current ones, nothing is pushed. The "uber" command id
    // makes setState skip re-basing and keep the detector's exposure flag.
    if (params == *m_state->preset->params(0))
        return;
    setCorrectionParams([params](QSharedPointer<Preset> p) { *p->params(0) = params; },
                        QStringLiteral("uber"), opt, uber);
}

void BvxImage::setCorrectionParamsRaw(QSharedPointer<BVXRAWParams> params)
{
    if (editRefused("RAWParams"))
        return;
    if (!params) {
        qWarning() << "Null raw record refused";
        return;
    }
    // Compared by value. A change is always pushed, since this setter takes no push option.
    if (m_state->rawParams && *params == *m_state->rawParams)
        return;
    SharedBvxImageState clone = cloneState();
    clone->rawParams = params;
    clone->preset->m_group = nullptr;
    setState(clone, QStringLiteral("RAWParams"), Push);
}

void BvxImage::setCropSettings(CropSettings settings, PushOption opt)
{
    if (editRefused("crop"))
        return;
    // Checked before the equality test, so a crop holding NaN or infinity is never compared or
    // stored.
    if (!settings.isFinite()) {
        qWarning() << "Crop with a value that is not a finite number refused";
        return;
    }
    if (settings == m_state->cropSettings)
        return;
    SharedBvxImageState clone = cloneState();
    const QSharedPointer<Preset> current = m_state->preset;
    // Carries the current preset's base, workflow and develop links onto the clone's preset.
    clone->preset->setBasePreset(current->basePreset());
    clone->preset->setWorkflowPreset(current->workflowPreset());
    clone->preset->setDevelopPreset(current->developPreset());
    clone->cropSettings = settings;
    setState(clone, QStringLiteral("crop"), opt);
}

bool BvxImage::isSkipped() const
{
    // Without a preset or its first record the image counts as not skipped, and setSkipped then
    // does nothing.
    if (!m_state->preset || !m_state->preset->params(0))
        return false;
    return m_state->preset->params(0)->bSkip;
}

void BvxImage::setSkipped(bool skipped)
{
    if (!m_state->preset || !m_state->preset->params(0))
        return;
    BVXParams copy = *m_state->preset->params(0);
    if (copy.bSkip == skipped)
        return;
    copy.bSkip = skipped;
    // Goes through the parameter overload, which pushes a "skip" command.
    setCorrectionParams(copy, QStringLiteral("skip"), Push);
}

void BvxImage::togleSkipped()
{
    setSkipped(!isSkipped());
}

// With zoom 0.5 and factor 2, the key is floor(50*2) = 100 and the value is 1.0. Every zoom from
// 1.00 up to just below 1.01 becomes 1.0.
void BvxImage::updateMinZoom(float zoom, double factor)
{
    const float percent = zoom * 100.0f;
    const double key = std::floor(double(percent) * factor);
    const float value = float(double(zoom) * factor);
    for (float &z : m_zooms) {
        if (std::floor(double(z * 100.0f)) == key)
            z = value;
    }
}

void BvxImage::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    emit requestIndexChange(index);
}

void BvxImage::setPlatform(QBVXPlatform *platform)
{
    if (platform == m_platform)
        return;
    m_platform = platform;
    // A face mesh computed before goes to the new platform.
    if (m_platform && m_facemeshComputed)
        handFacemeshToPlatform();
}

void BvxImage::setImageSizes(QSize fullRes, QSize lowRes)
{
    if (fullRes == m_sizeFullRes && lowRes == m_sizeLowRes)
        return;
    m_sizeFullRes = fullRes;
    m_sizeLowRes = lowRes;
    emit requestImageSizeChange();
}

void BvxImage::setLoadStatus(LoadStatus status)
{
    if (status == m_loadStatus)
        return;
    m_loadStatus = status;
    emit requestLoadStatusChange(status);
}

void BvxImage::setImageModel(ImageModel *model)
{
    if (model == m_imageModel)
        return;
    // A model the document held before stays connected: its signals re-make the thumbnail, which
    // is drawn from the document's own state and current model.
    m_imageModel = model;
    if (model) {
        connect(model, &ImageModel::requestCropChange, this, &BvxImage::createAndCacheThumbnail);
        connect(model, &ImageModel::requestTransformChange, this, &BvxImage::createAndCacheThumbnail);
    }
    emit requestImageModelChange(model);
}

void BvxImage::setSFBFacesModel(SFBFacesModel *model)
{
    if (model == m_sfbFacesModel)
        return;
    m_sfbFacesModel = model;
    emit requestSFBFacesModelChange(model);
}

void BvxImage::setShouldComputeFullRes(bool shouldCompute)
{
    // While the crop widget is open, requests to change this are ignored.
    if (m_inCropWidget || shouldCompute == m_shouldComputeFullRes)
        return;
    m_shouldComputeFullRes = shouldCompute;
    emit requestShouldComputeFullResChange(shouldCompute);
}

void BvxImage::setAvailableImages(ImageTypes availableImages)
{
    if (availableImages == m_availableImages)
        return;
    m_availableImages = availableImages;
    emit requestAvailableImagesChange(availableImages);
}

void BvxImage::setVisibilityStatus(VisibilityStatus status)
{
    if (status == m_visibilityStatus)
        return;
    m_visibilityStatus = status;
    emit requestVisibilityStatusChange(status);
}

void BvxImage::setSFBFaces(QList<BVX_FACE> sfbFaces)
{
    // Reassigns only when the list does not already share data. The signal is emitted on every
    // call, even when nothing changed.
    if (!sfbFaces.isSharedWith(m_sfbFaces))
        m_sfbFaces = sfbFaces;
    emit requestSfbFacesChange(m_sfbFaces);
}
