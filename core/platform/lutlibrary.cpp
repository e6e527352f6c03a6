/*
 * Maps LUT identifiers to files and loads them into cached filter contexts. scanTree walks a tree
 * two folder levels deep and records each file with a known extension under the digest of its
 * relative path; for the built-in tree, readIndex then adds the index file's fixed identifiers.
 * fillMapLutPaths swaps a scanned map in under the lock. getLut resolves an identifier through the
 * cache, then the map (or a fresh user scan), then load, which confines the file to its root and
 * parses it. fillLutContextsInParams calls getLut for the slots of every layer, and DestroyLuts
 * frees all cached contexts at teardown.
 */
#include "platform/lutlibrary.h"

#include "environment/fileutils.h"
#include "environment/md5.h"
#include "params/bvxfunctions.h"
#include "params/parametersbv.h"
#include "platform/lut3d/lut3d.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcLut, "vorelle.platform.lut")

const char *const kZeroGuidText = "00000000000000000000000000000000";

// Joins folder and name as path components; empty when there is no folder.
QString joinPath(const QString &folder, const QString &name)
{
    // An empty folder yields an empty root, which scanTree and load treat as an absent tree.
    if (folder.isEmpty())
        return QString();
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// The reader format of a LUT file by its extension (letter case ignored), or null.
const char *formatForFile(const QString &fileName)
{
    static const struct
    {
        const char *extension;
        const char *format;
    } kinds[] = {{"cube", "cube"}, {"itx", "cube"}, {"dat", "dat"}, {"davlut", "dat"},
                 {"3dl", "3dl"},   {"m3d", "m3d"},  {"mga", "m3d"}};
    // The last dot decides, so "a.b.cube" is a cube file, while "name." and names without a dot
    // have no format.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return nullptr;
    const QString extension = fileName.mid(dot + 1).toLower();
    for (const auto &kind : kinds) {
        if (extension == QLatin1String(kind.extension))
            return kind.format;
    }
    return nullptr;
}

// True for the text form that map keys have: 32 lower-case hexadecimal digits.
bool isGuidText(const std::string &text)
{
    // Upper-case hexadecimal is refused, so getLut never looks such an identifier up.
    if (text.size() != 32)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// A relative path that names something below its root: components separated by single "/",
// none empty, "." or "..".
bool isSafeRelativePath(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (!FileUtils::isSinglePathComponent(part))
            return false;
    }
    return true;
}

QFileInfoList listEntries(const QString &folder)
{
    // Hidden and system entries are included and entries come sorted by name; a missing folder
    // gives an empty list.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

} // namespace

const char *const LutLibrary::kIndexFileName = "lutindex.txt";

LutLibrary::LutLibrary(const QString &binFolder, const QString &lutFolder)
    : m_builtInRoot(joinPath(binFolder, QStringLiteral("lut"))),
      m_userRoot(lutFolder.isEmpty() ? QString() : QDir::cleanPath(FileUtils::expandHome(lutFolder)))
{
}

LutLibrary::~LutLibrary()
{
    DestroyLuts();
}

void LutLibrary::setSkintoneLookup(SkintoneLookup lookup)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_skintoneLookup = std::move(lookup);
}

QString LutLibrary::getLutRootFolder(bool input)
{
    return input ? QStringLiteral("Input") : QStringLiteral("Output");
}

QString LutLibrary::getLutFolder(bool input) const
{
    return joinPath(m_userRoot, getLutRootFolder(input));
}

std::string LutLibrary::stringFromGuid(BVX_GUID guid)
{
    return ::stringFromGuid(guid);
}

std::string LutLibrary::guidForRelativePath(const QString &relativePath)
{
    // Digests the UTF-8 bytes of the path exactly as written, so a change of letter case or
    // separator gives another identifier.
    return md5(relativePath.toUtf8().toStdString());
}

LutLibrary::PathMap LutLibrary::scanTree(bool builtIn) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before the empty-root return, so a scan of an absent tree still counts.
        ++m_scanCount;
    }
    PathMap map;
    const QString root = builtIn ? m_builtInRoot : m_userRoot;
    if (root.isEmpty())
        return map;
    // The built-in root is walked and then its foliage folder: root/foliage/x.cube is recorded as
    // "foliage/x.cube" by the first walk, and root/foliage/Green/x.cube as "foliage/Green/x.cube"
    // by the second.
    const QStringList subFolders = builtIn ? QStringList{QString(), QStringLiteral("foliage")}
                                           : QStringList{getLutRootFolder(true), getLutRootFolder(false)};
    for (const QString &sub : subFolders) {
        const QString folder = sub.isEmpty() ? root : root + QLatin1Char('/') + sub;
        for (const QFileInfo &category : listEntries(folder)) {
            if (!category.isDir())
                continue;
            // The relative path is built from the walked names, never by cutting the root out of
            // the full path, so a root that recurs inside the path cannot damage it.
            const QString prefix =
                (sub.isEmpty() ? QString() : sub + QLatin1Char('/')) + category.fileName() + QLatin1Char('/');
            for (const QFileInfo &file : listEntries(category.filePath())) {
                // Only one level below a category is read: its subfolders are skipped, as are
                // files whose extension has no format.
                if (file.isDir() || !formatForFile(file.fileName()))
                    continue;
                const QString relative = prefix + file.fileName();
                map[guidForRelativePath(relative)] = relative.toUtf8().toStdString();
            }
        }
    }
    if (builtIn)
        readIndex(&map);
    return map;
}

void LutLibrary::readIndex(PathMap *map) const
{
    // A missing or unreadable index is passed over silently, leaving the scanned map as it is.
    QFile file(m_builtInRoot + QLatin1Char('/') + QLatin1String(kIndexFileName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Counted before blank and comment lines are skipped, so the warning names the line as it
        // stands in the file.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Without a space, the whole line is taken as the identifier and the path is empty; extra
        // spaces before the path are trimmed away.
        const int space = line.indexOf(QLatin1Char(' '));
        const std::string guid = line.left(space).toStdString();
        const QString relative = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (!isGuidText(guid) || !isSafeRelativePath(relative)) {
            qCWarning(lcLut) << "LUT index" << file.fileName() << "line" << lineNumber << "refused";
            continue;
        }
        // A file found under its own digest keeps that entry.
        map->emplace(guid, relative.toUtf8().toStdString());
    }
}

bool LutLibrary::fillMapLutPaths(bool builtIn)
{
    // The scan runs without the lock and only the swap is guarded; the old map is freed when map
    // goes out of scope, after the lock is released.
    PathMap map = scanTree(builtIn);
    const bool found = !map.empty();
    std::lock_guard<std::mutex> lock(m_mutex);
    (builtIn ? m_mapLutPathsBuiltIn : m_mapLutPaths).swap(map);
    return found;
}

// The caller holds m_mutex. The search is linear and returns the first entry for an identifier,
// since cacheLut may append another.
AVFilterContext *LutLibrary::findCachedLocked(const std::string &guid) const
{
    for (const CacheEntry &entry : m_luts) {
        if (entry.guid == guid)
            return entry.context;
    }
    return nullptr;
}

AVFilterContext *LutLibrary::load(const QString &root, const std::string &relativePath) const
{
    const QString relative = QString::fromUtf8(relativePath.c_str());
    // The reader format comes from the extension of the relative path.
    const char *format = formatForFile(relative);
    if (root.isEmpty() || !format || !isSafeRelativePath(relative))
        return nullptr;
    // The file, with every link resolved, must still lie inside the root.
    const QFileInfo file(root + QLatin1Char('/') + relative);
    // canonicalFilePath is empty for a path that does not exist, so a missing file or root is
    // refused here.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalFile = file.canonicalFilePath();
    // The trailing slash keeps a sibling such as "lut2" from passing for the root "lut".
    if (canonicalRoot.isEmpty() || canonicalFile.isEmpty() || !file.isFile() ||
        !canonicalFile.startsWith(canonicalRoot + QLatin1Char('/'))) {
        // A missing file is refused without a warning; only an existing file that resolves outside
        // the root, or is no regular file, is logged.
        if (file.exists())
            qCWarning(lcLut) << "LUT file outside its folder refused:" << file.filePath();
        return nullptr;
    }
    AVFilterContext *context = createLutContext(nullptr);
    if (!context)
        return nullptr;
    const QByteArray path = canonicalFile.toUtf8();
    // The reader gets the canonical path, the one just checked; on either failure the new context
    // is deleted before null is returned.
    if (!lut3d_set_path(context, path.constData()) || lut3d_init(context, format) != 0) {
        qCWarning(lcLut) << "LUT file could not be read:" << canonicalFile;
        deleteLutContext(context);
        return nullptr;
    }
    return context;
}

AVFilterContext *LutLibrary::getLutWithGuid(BVX_GUID guid, bool builtIn)
{
    return getLut(stringFromGuid(guid), builtIn);
}

AVFilterContext *LutLibrary::getLut(const std::string &guid, bool builtIn)
{
    std::string relative;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The cache is searched before the identifier is checked, so a context added by cacheLut
        // under any text is still found.
        if (AVFilterContext *cached = findCachedLocked(guid))
            return cached;
        // No map key can equal these, so no scan could find them.
        if (guid == kZeroGuidText || !isGuidText(guid))
            return nullptr;
        const PathMap &map = builtIn ? m_mapLutPathsBuiltIn : m_mapLutPaths;
        const auto it = map.find(guid);
        if (it != map.end())
            relative = it->second;
    }
    // Only the user tree gets a second chance; a built-in identifier missing from its map gives
    // null.
    if (relative.empty() && !builtIn) {
        // A file added since the user map was built is found in a fresh scan.
        const PathMap fresh = scanTree(false);
        const auto it = fresh.find(guid);
        if (it != fresh.end())
            relative = it->second;
    }
    if (relative.empty())
        return nullptr;
    // Parsing runs outside the lock, so several threads may load the same file at once.
    AVFilterContext *context = load(builtIn ? m_builtInRoot : m_userRoot, relative);
    if (!context)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have loaded the same file meanwhile: its context is already in use, so
    // it stays and ours, which nobody has seen, goes.
    if (AVFilterContext *cached = findCachedLocked(guid)) {
        deleteLutContext(context);
        return cached;
    }
    m_luts.push_back({guid, context});
    return context;
}

void LutLibrary::cacheLut(AVFilterContext *context, const std::string &guid)
{
    // A null context is ignored, and an identifier that is already cached is appended again.
    if (!context)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_luts.push_back({guid, context});
}

void LutLibrary::DestroyLut(CacheEntry &entry)
{
    deleteLutContext(entry.context);
    entry.context = nullptr;
}

void LutLibrary::DestroyLuts()
{
    std::vector<CacheEntry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The cache is taken out under the lock and deleted outside it, which leaves m_luts empty.
        entries.swap(m_luts);
    }
    for (CacheEntry &entry : entries)
        DestroyLut(entry);
}

std::vector<std::string> LutLibrary::GetListOfLuts()
{
    auto keys = [](const PathMap &map) {
        std::vector<std::string> list;
        list.reserve(map.size());
        // Keys come in std::map order, sorted by identifier text.
        for (const auto &entry : map)
            list.push_back(entry.first);
        return list;
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_mapLutPaths.empty())
            return keys(m_mapLutPaths);
    }
    // Rebuilt without the lock held; a concurrent rebuild gives the same map.
    PathMap map = scanTree(false);
    std::vector<std::string> list = keys(map);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have filled the map meanwhile, and its map stays. An empty scan leaves
    // the map empty, so the next call scans again.
    if (m_mapLutPaths.empty())
        m_mapLutPaths.swap(map);
    return list;
}

int LutLibrary::scanCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scanCount;
}

void LutLibrary::fillLutContextsInParams(ParametersBVStack *stack)
{
    if (!stack || !stack->layers)
        return;
    SkintoneLookup skintone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The entry is copied so that it can be called without the lock held.
        skintone = m_skintoneLookup;
    }
    // A switch counts as on only when it is exactly 1; any other value leaves the slot null
    // without a lookup.
    auto builtIn = [this](bool on, const std::string &guid) { return on ? getLut(guid, true) : nullptr; };
    auto split = [this](bool on, int value, const std::string &plus,
                        const std::string &minus) -> AVFilterContext * {
        if (!on || value == 0)
            return nullptr;
        // The sign of the value picks the table: -20 uses the minus identifier, 20 the plus one,
        // and 0 none.
        return getLut(value > 0 ? plus : minus, true);
    };
    for (int i = 0; i < stack->count; ++i) {
        ParametersBV &p = stack->layers[i];
        AVFilterContext **slot = p.lutContexts;
        // These come from the user tree, so an identifier missing from the user map triggers a
        // fresh user scan on each lookup.
        slot[ParametersBV::LUT_INPUT] = getLutWithGuid(p.inLUT, false);
        slot[ParametersBV::LUT_OUTPUT] = getLutWithGuid(p.outLUT, false);
        slot[ParametersBV::LUT_SKY] =
            p.bBuiltinInLutSky == 1 ? getLutWithGuid(p.guidBuiltinInlutSky, true) : nullptr;
        const bool foliage = p.bBuiltinInLutFoliage == 1;
        slot[ParametersBV::LUT_FOLIAGE_GREEN] =
            foliage ? getLutWithGuid(p.guidBuiltinInlutFoliageGreen, true) : nullptr;
        slot[ParametersBV::LUT_FOLIAGE_BROWN] =
            foliage ? getLutWithGuid(p.guidBuiltinInlutFoliageBrown, true) : nullptr;
        slot[ParametersBV::LUT_VIBRANCY] =
            builtIn(p.bBuiltinOutLutVibrancy == 1, ParametersBV::GetVibrancyLutGuid());
        slot[ParametersBV::LUT_NEUTRAL_DENSITY] =
            builtIn(p.bNeutralDensity == 1, ParametersBV::GetNeutralDensityLutGuid());
        slot[ParametersBV::LUT_SKIN_TONE] = builtIn(p.bDarkSkin == 1, ParametersBV::GetSkinToneLutGuid());

        // The engine is asked for every layer; a null answer leaves the slot empty.
        AVFilterContext *aiSkin = nullptr;
        if (skintone) {
            int a = 0, b = 0;
            // The engine fills a and b, and both are then dropped.
            const char *text = skintone(p.iSkintoneType, &a, &b);
            if (text && p.iSkintoneStrengthLut >= 1)
                aiSkin = getLut(text, true);
        }
        slot[ParametersBV::LUT_AI_SKIN_TONE] = aiSkin;

        const bool splitOn = p.bSplitColor == 1;
        slot[ParametersBV::LUT_SPLIT_WARM] =
            split(splitOn, p.iSplitColorWarm, ParametersBV::GetSplitColorWarmPlusGuid(),
                  ParametersBV::GetSplitColorWarmMinusGuid());
        slot[ParametersBV::LUT_SPLIT_COLD] =
            split(splitOn, p.iSplitColorCold, ParametersBV::GetSplitColorColdPlusGuid(),
                  ParametersBV::GetSplitColorColdMinusGuid());

        const bool saturation = p.bFinishSaturation == 1;
        slot[ParametersBV::LUT_FINISH_SATURATION_MINUS] =
            builtIn(saturation, ParametersBV::GetFinishingSaturationMinusLutGuid());
        slot[ParametersBV::LUT_FINISH_SATURATION_PLUS] =
            builtIn(saturation, ParametersBV::GetFinishingSaturationPlusLutGuid());
        const bool temp = p.bFinishTemp == 1;
        slot[ParametersBV::LUT_FINISH_TEMP_MINUS] =
            builtIn(temp, ParametersBV::GetFinishingTempMinusLutGuid());
        slot[ParametersBV::LUT_FINISH_TEMP_PLUS] = builtIn(temp, ParametersBV::GetFinishingTempPlusLutGuid());
        const bool tint = p.bFinishTint == 1;
        slot[ParametersBV::LUT_FINISH_TINT_MINUS] =
            builtIn(tint, ParametersBV::GetFinishingTintMinusLutGuid());
        slot[ParametersBV::LUT_FINISH_TINT_PLUS] = builtIn(tint, ParametersBV::GetFinishingTintPlusLutGuid());
        const bool vibrance = p.bFinishVibrancy == 1;
        slot[ParametersBV::LUT_FINISH_VIBRANCE_MINUS] =
            builtIn(vibrance, ParametersBV::GetFinishingVibranceMinusLutGuid());
        slot[ParametersBV::LUT_FINISH_VIBRANCE_PLUS] =
            builtIn(vibrance, ParametersBV::GetFinishingVibrancePlusLutGuid());
    }
}
