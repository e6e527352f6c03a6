#pragma once

// One named correction: names and descriptions per language, stored flags and icons, and a
// four-layer parameter stack loaded on first use. A preset is one "profile" element of a preset
// file; its parameters are the "correction" and "correctionLayer1".."correctionLayer3" elements,
// which embed the tool parameter blocks that tool presets share.

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>

#include "params/qbvxparams.h"
#include "presets/presetgroup.h"
#include "vorelle_export.h"

class QXmlStreamReader;
class QXmlStreamWriter;

// One stored icon: "svg" with SVG text, or "builtIn" with the path of an SVG file (UTF-8).
struct VORELLE_EXPORT IconRepresentation
{
    QString format;
    QByteArray data;
};

VORELLE_EXPORT bool operator==(const IconRepresentation &a, const IconRepresentation &b);
inline bool operator!=(const IconRepresentation &a, const IconRepresentation &b)
{
    return !(a == b);
}

// The entries the selective-colour and black-and-white panels show, as they travel inside preset
// and tool-preset files ("iSelectiveColorIndex", "iBlackWhiteIndex"). -1 = none given. Reading a
// file fills this record; only applyToolIndices puts the values into the user's settings.
struct VORELLE_EXPORT ToolIndices
{
    int selectiveColor = -1;
    int blackWhite = -1;
};

class Preset;
typedef QSharedPointer<Preset> SharedPreset;

class VORELLE_EXPORT Preset : public QObject
{
    Q_OBJECT
public:
    Preset();
    ~Preset() override;

    // --- Names ---
    // A null `lang` means Environment::languageIsoCode().
    void setName(const QString &name, QString lang = QString());
    // The "user" name, else `lang`, else "en", else the lowest key; trimmed.
    QString name(QString lang = QString()) const;
    // `lang`, else "user", else "en", else the lowest key; untrimmed.
    QString description(QString lang = QString()) const;
    // The description HTML-escaped, every CR and every LF a "<br>"; null when empty.
    QString descriptionHTML(QString lang = QString()) const;
    // Whether any name (trimmed) equals `text` (trimmed), case-sensitively.
    bool matchesName(const QString &text) const;
    // Every name by language code ("user" for a name the user typed).
    QMap<QString, QString> names() const { return m_names; }
    void setSubCategory(int subCategory);
    int subCategory() const;

    // --- Parameters ---
    // Makes sure the stack exists; a preset of a group reads its values from the group's file.
    void ensureParamsAreInitialized() const;
    QBVXParams *paramsStack();
    const QBVXParams *paramsStack() const;
    // Layer 0 to 3 of the stack.
    BVXParams *params(int layer);
    const BVXParams *params(int layer) const;
    // Replaces the stack by a fresh default one without loading anything.
    void initializeParams() const;
    bool areParamsInitialized() const;
    // The parameters could not be read from the file the preset was listed from (it changed or is
    // gone): the preset holds the default stack, and saving it would write those over its values.
    bool paramsLoadFailed() const;
    // Copies the layers, masks, crop and graduated-filter switch of `other`; null changes nothing.
    void copyParams(SharedPreset other);
    // Copies the stored values, group, icons and parameters of `other` (not the pristine flag, the
    // revert state or the links); null changes nothing.
    void copyValues(SharedPreset other);

    // --- Panel indices carried by the file ---
    const ToolIndices &toolIndices() const;
    // Stores the valid (0..7) indices of `indices` into the user's settings.
    static void applyToolIndices(const ToolIndices &indices);
    // The preset was written by a newer version than this library reads; readers drop it.
    bool isTooNew() const;

    // --- Icons ---
    void setAutoGenerateIcon(bool on);
    bool autoGenerateIcon() const;
    QIcon icon();
    void clearIcon();
    // Draws the icon: the first "svg" representation, else the file of the first "builtIn" one,
    // else the initials of the name. An empty colour means the default highlight.
    QIcon generateIcon(QString highlightColor = QString()) const;
    // The first stored representation of `format`; null format and data when there is none.
    IconRepresentation representationFor(QString format);

    // --- Group, links and revert ---
    // The preset belongs to a group that still exists.
    bool isPersistent();
    void setRevertState(SharedPreset state);
    bool isRevertable() const;
    // Copies the revert state's values back, keeps the group and emits changed().
    void revert();
    SharedPreset workflowPreset() const;
    SharedPreset developPreset() const;
    SharedPreset basePreset() const;
    void setWorkflowPreset(SharedPreset preset);
    void setDevelopPreset(SharedPreset preset);
    void setBasePreset(SharedPreset preset);

    // --- The "profile" element ---
    // Reads the "profile" element the reader stands on, up to its end. `loadIcons` counts as true
    // when it is not 0.
    static SharedPreset fromXml(QXmlStreamReader &reader, bool lazyParams, bool builtIn, float loadIcons);
    void readNames(QXmlStreamReader &reader);
    void readDescriptions(QXmlStreamReader &reader);
    void readIcons(QXmlStreamReader &reader, bool loadIcons);
    void toXml(QXmlStreamWriter &writer, bool clearReadOnly) const;
    void writeVersion2(QXmlStreamWriter &writer, bool clearReadOnly) const;
    void writeVersion3Plus(QXmlStreamWriter &writer, bool clearReadOnly, int version) const;
    void writeNames(QXmlStreamWriter &writer) const;
    void writeDescriptions(QXmlStreamWriter &writer) const;
    void writeIcons(QXmlStreamWriter &writer) const;

    // --- The correction elements ---
    void readCorrection(QXmlStreamReader &reader);
    void readCorrectionLayer(QXmlStreamReader &reader, int layer);
    void writeCorrection(QXmlStreamWriter &writer) const;
    void writeCorrectionVersion2(QXmlStreamWriter &writer) const;
    void writeCorrectionLayer(QXmlStreamWriter &writer, int layer) const;

    // --- Tool parameter blocks ---
    // Each reader is called on a start element; it returns true when the element belongs to its
    // block and was consumed (the reader is left on its end), false without moving the reader
    // otherwise. A null stack or a layer outside it declines everything and writes nothing. The
    // panel indices read go into `indices` when given; the writers write those of `indices` when
    // given and valid, else the user's setting.
    static bool readFinishingTools(QBVXParams *params, QXmlStreamReader &reader, int layer);
    static void writeFinishingTools(const QBVXParams *params, QXmlStreamWriter &writer, int layer);
    static bool readLut(QBVXParams *params, QXmlStreamReader &reader, int layer);
    static void writeLut(const QBVXParams *params, QXmlStreamWriter &writer, int layer);
    // Masks 1 and up only; a mask of type 0 writes nothing.
    static bool readMask(QBVXParams *params, QXmlStreamReader &reader, int layer);
    static void writeMask(const QBVXParams *params, QXmlStreamWriter &writer, int layer);
    static bool readSelectiveColor(QBVXParams *params, QXmlStreamReader &reader,
                                   ToolIndices *indices = nullptr);
    static void writeSelectiveColor(const QBVXParams *params, QXmlStreamWriter &writer,
                                    const ToolIndices *indices = nullptr);
    static bool readBlackWhite(QBVXParams *params, QXmlStreamReader &reader, ToolIndices *indices = nullptr);
    static void writeBlackWhite(const QBVXParams *params, QXmlStreamWriter &writer,
                                const ToolIndices *indices = nullptr);
    static bool readMakeUp(QBVXParams *params, QXmlStreamReader &reader);
    static void writeMakeUp(const QBVXParams *params, QXmlStreamWriter &writer);
    // Scans "r|a|m|p|H|S|L" (text after the seventh number ignored); returns how many of the seven
    // numbers converted. The entry is set only when all seven convert and lie in range (ramp
    // 0..359, H -60..60, S and L -100..100), else it is all zero.
    static int readSelectiveColorBlock(BVXP_SELECTIVECOLOR *entry, const char *text);
    static QString writeSelectiveColorBlock(const BVXP_SELECTIVECOLOR *entry);

    // --- Stored values, read and written directly by groups, the manager and the document ---
    int m_uid = 0;
    int m_mapto = -1;
    int m_bvVersion;
    bool m_current = false;
    bool m_readonly = false;
    bool m_readonly4 = false;
    bool m_readonly5 = false;
    QPointer<PresetGroup> m_group;
    bool m_builtIn = false;
    bool m_pristine = false;
    QList<IconRepresentation> m_icons;
    bool m_userModified = false;

signals:
    void changed();

private:
    friend bool operator==(const Preset &a, const Preset &b);

    // Reads this preset's parameters from its group's file into the fresh stack.
    void loadParamsFromGroup() const;
    std::unique_ptr<QBVXParams> makeStack() const;

    QMap<QString, QString> m_names;
    QMap<QString, QString> m_descriptions;
    int m_subCategory = 0;
    QIcon m_icon;
    bool m_autoGenerateIcon = true;
    mutable std::unique_ptr<QBVXParams> m_params;
    SharedPreset m_revertState;
    SharedPreset m_workflowPreset;
    SharedPreset m_developPreset;
    SharedPreset m_basePreset;
    ToolIndices m_toolIndices;
    bool m_tooNew = false;
};

VORELLE_EXPORT bool operator==(const Preset &a, const Preset &b);
inline bool operator!=(const Preset &a, const Preset &b)
{
    return !(a == b);
}
// Whether two handles stand for the same preset choice (the same objects, or the same workflow
// preset with equivalent develop presets).
VORELLE_EXPORT bool arePresetPointersEqual(SharedPreset a, SharedPreset b);
