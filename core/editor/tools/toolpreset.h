#pragma once

// The saved state of one tool panel: a name per language and a four-layer parameter stack of
// which the tool uses its own block. A tool-preset file is one root element named after the kind,
// holding "names" and "params"; the blocks inside "params" are those of preset files.

#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include "params/qbvxparams.h"
#include "presets/preset.h"
#include "vorelle_export.h"

class QXmlStreamReader;
class QXmlStreamWriter;

// The tool panels that keep presets.
enum class ToolWidgetType
{
    Makeup = 8,
    SelectiveColor = 10,
    BlackWhite = 11,
    GraduatedFilter = 12,
    FinishingTools = 13,
};

enum class ToolPresetType
{
    BuiltIn = 1,     // a compiled-in resource file
    UserDefined = 2, // a file in the user's preset folder
};

// How a tool panel hands its parameters to the preset machinery and takes them back.
class VORELLE_EXPORT BVXParamsFill
{
public:
    // Writes the panel's current state into `params`.
    virtual void fillParams(QBVXParams *params) = 0;
    // Shows the values of `params` in the panel.
    virtual void readParams(const QBVXParams *params) = 0;
    // Not called by the preset machinery; panels may use it as a hook.
    virtual void paramsFillReserved() {}

protected:
    // Panels are never deleted through the interface.
    ~BVXParamsFill() = default;
};

class VORELLE_EXPORT ToolPreset : public QObject
{
    Q_OBJECT
public:
    ToolPreset(ToolWidgetType type, const QString &elementName, QObject *parent);
    ~ToolPreset() override;

    // A new preset of the kind for `type`, without parent; null for a type without a kind.
    static QSharedPointer<ToolPreset> create(ToolWidgetType type);

    ToolWidgetType type() const { return m_type; }
    QString elementName() const { return m_elementName; }

    // The "user" name, else `lang` (null: the interface language), else "en", else the lowest
    // key; trimmed. Empty when there is none.
    QString name(QString lang = QString()) const;
    // A null `lang` means the interface language.
    void setName(const QString &name, QString lang = QString());
    QMap<QString, QString> &getNames() { return m_names; }
    const QMap<QString, QString> &getNames() const { return m_names; }

    // Names, panel indices and parameters of `other`; null changes nothing.
    void copyValues(QSharedPointer<ToolPreset> other);
    // Parameters only; null changes nothing.
    void copyParams(QSharedPointer<ToolPreset> other);

    // Layer 0 to 3 of the stack.
    BVXParams *params(int layer);
    const BVXParams *params(int layer) const;
    QBVXParams *paramsStack() { return m_params; }
    const QBVXParams *paramsStack() const { return m_params; }

    // The panel indices the file carried (-1 where none); reading never touches the user's
    // settings, Preset::applyToolIndices does when the preset is loaded into its panel.
    const ToolIndices &toolIndices() const { return m_toolIndices; }
    void setToolIndices(const ToolIndices &indices) { m_toolIndices = indices; }

    void write(QXmlStreamWriter &writer) const;
    void writeNames(QXmlStreamWriter &writer) const;
    void writeParams(QXmlStreamWriter &writer) const;

    // Reads the preset from a reader that stands before its root element or on it, up to the
    // root's end; the root's name plays no part. False on an XML error or when there is no
    // element; after an error part of the file may have been read.
    bool read(QXmlStreamReader &reader);
    void readNames(QXmlStreamReader &reader);
    void readParams(QXmlStreamReader &reader);

    // Whether `params` written as this kind gives the same text as this preset.
    virtual bool paramsEqual(const QBVXParams *params) const;

protected:
    virtual void serializeParams(QXmlStreamWriter &writer) const = 0;
    // Reads the children of the "params" element the reader stands on, up to its end.
    virtual void deserializeParams(QXmlStreamReader &reader) = 0;

    ToolWidgetType m_type;
    QString m_elementName;
    QMap<QString, QString> m_names;
    QBVXParams *m_params;
    ToolIndices m_toolIndices;
};

class VORELLE_EXPORT MakeupToolPreset : public ToolPreset
{
    Q_OBJECT
public:
    explicit MakeupToolPreset(QObject *parent);

protected:
    void serializeParams(QXmlStreamWriter &writer) const override;
    void deserializeParams(QXmlStreamReader &reader) override;
};

class VORELLE_EXPORT SelectiveColorToolPreset : public ToolPreset
{
    Q_OBJECT
public:
    explicit SelectiveColorToolPreset(QObject *parent);

protected:
    void serializeParams(QXmlStreamWriter &writer) const override;
    void deserializeParams(QXmlStreamReader &reader) override;
};

class VORELLE_EXPORT BlackWhiteToolPreset : public ToolPreset
{
    Q_OBJECT
public:
    explicit BlackWhiteToolPreset(QObject *parent);

protected:
    void serializeParams(QXmlStreamWriter &writer) const override;
    void deserializeParams(QXmlStreamReader &reader) override;
};

class VORELLE_EXPORT GraduatedFilterToolPreset : public ToolPreset
{
    Q_OBJECT
public:
    explicit GraduatedFilterToolPreset(QObject *parent);

protected:
    void serializeParams(QXmlStreamWriter &writer) const override;
    void deserializeParams(QXmlStreamReader &reader) override;
};

class VORELLE_EXPORT FinishingToolsToolPreset : public ToolPreset
{
    Q_OBJECT
public:
    explicit FinishingToolsToolPreset(QObject *parent);

protected:
    void serializeParams(QXmlStreamWriter &writer) const override;
    void deserializeParams(QXmlStreamReader &reader) override;
};
