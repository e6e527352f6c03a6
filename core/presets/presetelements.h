#pragma once

// The element table of preset and tool-preset XML. One row per element: its name, text form, where
// its value lives, its place in the current "correction" list, in the legacy (version 2) list and
// in its tool block, and the group switch that gates it in the legacy form. The "correction"
// reader, both "correction" writers and the tool block readers and writers all walk this table.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

#include "params/qbvxparams.h"
#include "vorelle_export.h"

struct ToolIndices;

namespace presetelements {

enum class Form : uint8_t
{
    Bool,       // "true"/"false"; any letter case reads true
    Int,        // decimal
    Unsigned,   // decimal of the 32-bit value
    Float,      // shortest of 6 or 9 significant digits that reads back the same
    Percent,    // a fraction written as a whole percentage
    OneBased,   // an index kept 0-based, written 1-based
    Guid,       // 32 hexadecimal digits
    Entry,      // a selective-colour entry "r|a|m|p|H|S|L"
    Hundredths, // an int in hundredths written as a fraction (legacy form only)
};

enum class Target : uint8_t
{
    Layer,             // a BVXParams field of the layer being read or written
    Mask,              // a BVXMask field of the mask of that layer
    GradFilters,       // the stack's graduated-filter flag
    UserModified,      // the preset's user-modified flag
    SelectiveColorIdx, // the selective-colour panel index (ToolIndices / setting)
    BlackWhiteIdx,     // the black-and-white panel index
    ColorEntry,        // entry `offset` of the first selective-colour table of layer 0
    BlackWhiteEntry,   // entry `offset` of the second table
};

enum class Block : uint8_t
{
    None,
    Finishing,
    Lut,
    Mask,
    SelectiveColor,
    BlackWhite,
    MakeUp,
    LayerSwitch, // "bGroupFinishing" of a layer element
};

enum Flag : uint8_t
{
    InMain = 1,        // in the current writer's main list of "correction"
    Repeat = 2,        // a second occurrence in the main list (written, not looked up)
    GroupSwitch = 4,   // a group switch: reading one stops the derivation of the others
    DarkSkin = 8,      // "bDarkSkin": reading it stops its derivation
    SmoothLevel = 16,  // "fbSmooth": a text that is no integer reads 1
    ClampToOne = 32,   // written at most 1 in the legacy form
    VorelleOnly = 64,  // written in the Vorelle edition only
    SplitAmount = 128, // a split-colour amount: read clamped to the -100..100 the engine takes
};

struct VORELLE_EXPORT Element
{
    const char *name;
    Form form;
    Target target;
    uint16_t offset; // field offset in BVXParams or BVXMask, or the entry index
    uint8_t flags;
    Block block;
    uint8_t blockPos;   // 1-based place in its block
    uint8_t v2Pos;      // 1-based place in the legacy list, 0 when not written there
    int8_t coupling;    // BVXGroup whose switch gates the switch in the legacy list and in its
                        // block (not in the current main list), -1 none
    const char *v2Name; // the legacy name when it differs; also read, the current name winning
    Form v2Form;
    const char *legacyName; // an older name that is read too, the current name winning
};

// How a looked-up name relates to its row.
enum class NameKind : uint8_t
{
    Current,
    Legacy,   // an older name: stored only while the current name has not been read
    Version2, // the legacy-list name: the same rule, in its own form
};

struct VORELLE_EXPORT Lookup
{
    const Element *element = nullptr;
    int row = -1;
    NameKind kind = NameKind::Current;
};

// The element of a name (one hash lookup), or a null element.
VORELLE_EXPORT Lookup find(QStringView name);
// Rows in table order; the main list of "correction" is the rows with InMain in this order.
VORELLE_EXPORT const std::vector<Element> &rows();
// The rows of a block in its writing order.
VORELLE_EXPORT const std::vector<const Element *> &blockRows(Block block);
// The rows of the legacy list in its writing order.
VORELLE_EXPORT const std::vector<const Element *> &version2Rows();

// Where a stored value goes: the stack, the layer (and its mask) and the holders outside it.
struct VORELLE_EXPORT Place
{
    QBVXParams *stack = nullptr;
    int layer = 0;
    bool *userModified = nullptr;
    ToolIndices *indices = nullptr;
};

// Converts `text` by `form` and stores it at the element's target.
VORELLE_EXPORT void store(const Element &e, Form form, const QString &text, const Place &place);
// The text of the element's value in `form`.
VORELLE_EXPORT QString valueText(const Element &e, Form form, const QBVXParams *stack, int layer,
                                 bool userModified, const ToolIndices *indices);

// A gated switch as the legacy list and the make-up block write it: "true" only when its byte
// holds 1 and its gating group is on.
VORELLE_EXPORT QString gatedSwitchText(const Element &e, const BVXParams &layer);

// The panel index to write: the record's when valid, else the user's setting (0 when absent).
VORELLE_EXPORT int selectiveColorIndex(const ToolIndices *indices);
VORELLE_EXPORT int blackWhiteIndex(const ToolIndices *indices);

} // namespace presetelements
