#pragma once

// The LUT library of one platform: finds 3D LUT files by identifier in two folder trees, loads a
// file into a LUT context on first use, keeps every loaded context for the life of the library
// and fills the LUT slots of a working stack before a correction.
//
// Trees:
// - built-in: <bin folder>/lut; categories are the folders of the root itself and of its
//   "foliage" folder. "lutindex.txt" in the root names the files of the fixed built-in
//   identifiers, which are no digest of a path ("<32 hex digits> <relative path>" per line).
// - user: the platform's LUT folder; categories are the folders of its "Input" and "Output".
// A LUT file lies in a category folder (files directly in a walked folder are not LUTs) and has
// one of the extensions cube, itx, dat, davlut, 3dl, m3d, mga (any letter case). Its identifier
// is the MD5 of its path relative to the root ("Input/Warm/amber.cube"), so a file keeps its
// identifier wherever the tree is installed.
//
// Thread safety: every operation may be called from any thread at once (preview, full-size,
// batch and raw corrections look up LUTs concurrently). The maps and the cache are guarded by one
// lock; folder scans and file parsing run outside it. A context handed out stays valid and
// unchanged until DestroyLuts, which only the platform's teardown calls.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "params/bvxrecords.h"

struct AVFilterContext;
class ParametersBVStack;

class LutLibrary
{
public:
    // The engine's automatic skin-tone entry: the identifier text of the built-in LUT for a
    // skin-tone type (null when the engine has none) and two values the library does not use.
    using SkintoneLookup = std::function<const char *(int type, int *a, int *b)>;

    // Name of the index file in the built-in root.
    static const char *const kIndexFileName;

    // binFolder: the folder of the application's binaries (the built-in root is its "lut"
    // folder); lutFolder: the user's LUT folder ("~/" is expanded). Either may be empty, which
    // gives an empty tree. Neither map is built yet: the platform calls fillMapLutPaths.
    LutLibrary(const QString &binFolder, const QString &lutFolder);
    // Deletes every cached context.
    ~LutLibrary();
    LutLibrary(const LutLibrary &) = delete;
    LutLibrary &operator=(const LutLibrary &) = delete;

    // Sets the engine entry used for slot 8; without one that slot stays null.
    void setSkintoneLookup(SkintoneLookup lookup);

    // Rebuilds the built-in or the user map from the folders; true when at least one LUT file
    // (or, for the built-in tree, one valid index entry) was recorded.
    bool fillMapLutPaths(bool builtIn);

    // "Input" for true, "Output" for false.
    static QString getLutRootFolder(bool input);
    // The user's LUT folder joined with getLutRootFolder(input); empty without a LUT folder.
    QString getLutFolder(bool input) const;
    QString builtInRoot() const { return m_builtInRoot; }
    QString userRoot() const { return m_userRoot; }

    // 32 lower-case hexadecimal digits of the identifier's bytes in memory order.
    static std::string stringFromGuid(BVX_GUID guid);
    // The MD5 identifier of a path relative to its root, as text.
    static std::string guidForRelativePath(const QString &relativePath);

    // getLut(stringFromGuid(guid), builtIn).
    AVFilterContext *getLutWithGuid(BVX_GUID guid, bool builtIn);
    // The loaded context of an identifier text, from the cache or loaded now; null when the
    // identifier names no readable LUT file inside its tree. Not-found identifiers are not
    // remembered: a user identifier missing from the user map is looked up again in a fresh scan
    // of the user folders (the user map itself is left as it is). The zero identifier and texts
    // that are no lower-case 32-digit identifier give null at once, without a scan. The context
    // stays owned by the library.
    AVFilterContext *getLut(const std::string &guid, bool builtIn);
    // Appends a context to the cache; the library takes ownership. A lookup returns the first
    // cached context of an identifier.
    void cacheLut(AVFilterContext *context, const std::string &guid);
    // Deletes every cached context and empties the cache. Only for the platform's teardown: no
    // correction may hold a context from this library any more.
    void DestroyLuts();

    // The identifiers of the user map in map order; the map is rebuilt first when it is empty.
    std::vector<std::string> GetListOfLuts();

    // Fills the 19 LUT slots of every layer of the stack (ParametersBV::LutSlot): the input and
    // output LUTs from the user tree, the others from the built-in tree when their switches are 1,
    // slot 8 from the skin-tone entry when iSkintoneStrengthLut is at least 1. Slots without a
    // LUT are null. The stack borrows the contexts.
    void fillLutContextsInParams(ParametersBVStack *stack);

    // Folder scans made so far (each walk of one tree counts once); for tests.
    int scanCount() const;

private:
    using PathMap = std::map<std::string, std::string>;
    struct CacheEntry
    {
        std::string guid;
        AVFilterContext *context;
    };

    PathMap scanTree(bool builtIn) const;
    void readIndex(PathMap *map) const;
    AVFilterContext *findCachedLocked(const std::string &guid) const;
    AVFilterContext *load(const QString &root, const std::string &relativePath) const;
    static void DestroyLut(CacheEntry &entry);

    QString m_builtInRoot;
    QString m_userRoot;

    mutable std::mutex m_mutex; // guards everything below
    PathMap m_mapLutPathsBuiltIn;
    PathMap m_mapLutPaths;
    std::vector<CacheEntry> m_luts;
    SkintoneLookup m_skintoneLookup;
    mutable int m_scanCount = 0;
};
