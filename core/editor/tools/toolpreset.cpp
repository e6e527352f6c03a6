/*
 * Implements tool presets as a base class plus one subclass per tool kind. The base class owns the
 * four-layer parameter stack and the per-language names, and frames the XML. Each subclass writes
 * and reads only its own block inside params. Writing runs write, writeNames, writeParams,
 * serializeParams; reading runs read, readChildren, readNames or readParams, deserializeParams.
 * create maps a ToolWidgetType to its kind, and paramsEqual uses it to compare presets by their
 * written text.
 */
#include "editor/tools/toolpreset.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

#include "environment/environment.h"
#include "presets/presettext.h"

namespace {

const int kLayerCount = 4;
const int kFinishingLayer = 3;

// Offers each child of the element the reader stands on to `take`; a child it declines is skipped.
template <typename Take> void readChildren(QXmlStreamReader &reader, Take take)
{
    // The loop ends at the current element's end element, where readNextStartElement returns
    // false. A take that returns true must have read up to its child's end element. Otherwise the
    // next call would step into that child's content as though it held siblings.
    while (reader.readNextStartElement()) {
        if (!take(reader))
            reader.skipCurrentElement();
    }
}

} // namespace

// The stack is owned here and deleted in the destructor. Layers 1 and 2 are the ones the graduated
// filter writes, and layer 3 is kFinishingLayer.
ToolPreset::ToolPreset(ToolWidgetType type, const QString &elementName, QObject *parent)
    : QObject(parent), m_type(type), m_elementName(elementName), m_params(new QBVXParams(kLayerCount))
{
    m_params->setGradFiltersEnabled(false);
    m_params->layers[1].bGroupFinishing = false;
    m_params->layers[2].bGroupFinishing = false;
}

ToolPreset::~ToolPreset()
{
    delete m_params;
}

QSharedPointer<ToolPreset> ToolPreset::create(ToolWidgetType type)
{
    switch (type) {
    case ToolWidgetType::Makeup:
        return QSharedPointer<ToolPreset>(new MakeupToolPreset(nullptr));
    case ToolWidgetType::SelectiveColor:
        return QSharedPointer<ToolPreset>(new SelectiveColorToolPreset(nullptr));
    case ToolWidgetType::BlackWhite:
        return QSharedPointer<ToolPreset>(new BlackWhiteToolPreset(nullptr));
    case ToolWidgetType::GraduatedFilter:
        return QSharedPointer<ToolPreset>(new GraduatedFilterToolPreset(nullptr));
    case ToolWidgetType::FinishingTools:
        return QSharedPointer<ToolPreset>(new FinishingToolsToolPreset(nullptr));
    }
    // Reached only for a value outside the listed enumerators, for example a ToolWidgetType cast
    // from 9.
    return QSharedPointer<ToolPreset>();
}

QString ToolPreset::name(QString lang) const
{
    return presettext::nameFor(m_names, lang);
}

void ToolPreset::setName(const QString &name, QString lang)
{
    // Only a null string means the interface language; an empty but non-null lang is stored as its
    // own key. insert replaces an earlier name for the same language.
    if (lang.isNull())
        lang = Environment::languageIsoCode();
    m_names.insert(lang, name);
}

void ToolPreset::copyValues(QSharedPointer<ToolPreset> other)
{
    if (!other)
        return;
    m_names = other->m_names;
    m_toolIndices = other->m_toolIndices;
    copyParams(other);
}

void ToolPreset::copyParams(QSharedPointer<ToolPreset> other)
{
    if (other)
        m_params->CopyParams(other->m_params);
}

BVXParams *ToolPreset::params(int layer)
{
    Q_ASSERT(layer >= 0 && layer < kLayerCount);
    return &m_params->layers[layer];
}

const BVXParams *ToolPreset::params(int layer) const
{
    Q_ASSERT(layer >= 0 && layer < kLayerCount);
    return &m_params->layers[layer];
}

void ToolPreset::write(QXmlStreamWriter &writer) const
{
    // A stack without layers writes no element at all, not even the root.
    if (!m_params->layers)
        return;
    writer.writeStartElement(m_elementName);
    writeNames(writer);
    writeParams(writer);
    writer.writeEndElement();
}

void ToolPreset::writeNames(QXmlStreamWriter &writer) const
{
    presettext::writeLanguageMap(writer, "names", "name", m_names);
}

void ToolPreset::writeParams(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("params"));
    serializeParams(writer);
    writer.writeEndElement();
}

bool ToolPreset::read(QXmlStreamReader &reader)
{
    // The root element is stepped into whatever its name: only "names" and "params" are read, and
    // each kind takes from "params" only the elements of its own block.
    if (!reader.isStartElement() && !reader.readNextStartElement())
        return false;
    // Unknown root children are skipped whole. Only an XML error, not an unknown element, makes
    // the result false.
    readChildren(reader, [this](QXmlStreamReader &r) {
        if (r.name() == QLatin1String("names"))
            readNames(r);
        else if (r.name() == QLatin1String("params"))
            readParams(r);
        else
            return false;
        return true;
    });
    return !reader.hasError();
}

void ToolPreset::readNames(QXmlStreamReader &reader)
{
    presettext::readLanguageMap(reader, "name", m_names);
}

void ToolPreset::readParams(QXmlStreamReader &reader)
{
    deserializeParams(reader);
}

bool ToolPreset::paramsEqual(const QBVXParams *params) const
{
    if (!params)
        return false;
    QString own;
    {
        QXmlStreamWriter writer(&own);
        write(writer);
    }
    // The scratch preset carries this preset's names and panel indices, so only the parameters
    // the kind writes decide.
    QSharedPointer<ToolPreset> other = create(m_type);
    other->m_names = m_names;
    other->m_toolIndices = m_toolIndices;
    other->m_params->CopyParams(params);
    QString theirs;
    {
        QXmlStreamWriter writer(&theirs);
        other->write(writer);
    }
    // Equal texts mean equal values only as far as serializeParams writes them; fields a kind does
    // not write never make this false.
    return own == theirs;
}

// --- Kinds ---

MakeupToolPreset::MakeupToolPreset(QObject *parent)
    : ToolPreset(ToolWidgetType::Makeup, QStringLiteral("MakeupPreset"), parent)
{
}

void MakeupToolPreset::serializeParams(QXmlStreamWriter &writer) const
{
    Preset::writeMakeUp(m_params, writer);
}

void MakeupToolPreset::deserializeParams(QXmlStreamReader &reader)
{
    readChildren(reader, [this](QXmlStreamReader &r) { return Preset::readMakeUp(m_params, r); });
}

SelectiveColorToolPreset::SelectiveColorToolPreset(QObject *parent)
    : ToolPreset(ToolWidgetType::SelectiveColor, QStringLiteral("SelectiveColorPreset"), parent)
{
}

void SelectiveColorToolPreset::serializeParams(QXmlStreamWriter &writer) const
{
    Preset::writeSelectiveColor(m_params, writer, &m_toolIndices);
}

void SelectiveColorToolPreset::deserializeParams(QXmlStreamReader &reader)
{
    readChildren(reader, [this](QXmlStreamReader &r) {
        return Preset::readSelectiveColor(m_params, r, &m_toolIndices);
    });
    // The panel's split-colour sliders span -100..100.
    BVXParams &layer = m_params->layers[0];
    // For example, 150 reads as 100 and -130 as -100, while values inside the range pass
    // unchanged.
    layer.iSplitColorCold = std::clamp(layer.iSplitColorCold, -100, 100);
    layer.iSplitColorWarm = std::clamp(layer.iSplitColorWarm, -100, 100);
}

BlackWhiteToolPreset::BlackWhiteToolPreset(QObject *parent)
    : ToolPreset(ToolWidgetType::BlackWhite, QStringLiteral("BlackWhiteToolPreset"), parent)
{
}

void BlackWhiteToolPreset::serializeParams(QXmlStreamWriter &writer) const
{
    Preset::writeBlackWhite(m_params, writer, &m_toolIndices);
}

void BlackWhiteToolPreset::deserializeParams(QXmlStreamReader &reader)
{
    readChildren(reader,
                 [this](QXmlStreamReader &r) { return Preset::readBlackWhite(m_params, r, &m_toolIndices); });
}

GraduatedFilterToolPreset::GraduatedFilterToolPreset(QObject *parent)
    : ToolPreset(ToolWidgetType::GraduatedFilter, QStringLiteral("GraduatedFilterPreset"), parent)
{
}

void GraduatedFilterToolPreset::serializeParams(QXmlStreamWriter &writer) const
{
    // Writes correctionLayer1 and then correctionLayer2, each holding that layer's mask, finishing
    // tools and LUT.
    for (int layer = 1; layer <= 2; ++layer) {
        writer.writeStartElement(QStringLiteral("correctionLayer%1").arg(layer));
        Preset::writeMask(m_params, writer, layer);
        Preset::writeFinishingTools(m_params, writer, layer);
        Preset::writeLut(m_params, writer, layer);
        writer.writeEndElement();
    }
}

void GraduatedFilterToolPreset::deserializeParams(QXmlStreamReader &reader)
{
    readChildren(reader, [this](QXmlStreamReader &r) {
        // The child's name picks the layer; any other child of params is declined and skipped.
        int layer = 0;
        if (r.name() == QLatin1String("correctionLayer1"))
            layer = 1;
        else if (r.name() == QLatin1String("correctionLayer2"))
            layer = 2;
        else
            return false;
        readChildren(r, [this, layer](QXmlStreamReader &child) {
            // The three readers are tried in turn, and the first that accepts the element wins. An
            // element that none of them accepts is skipped.
            return Preset::readFinishingTools(m_params, child, layer) ||
                   Preset::readLut(m_params, child, layer) || Preset::readMask(m_params, child, layer);
        });
        return true;
    });
}

FinishingToolsToolPreset::FinishingToolsToolPreset(QObject *parent)
    : ToolPreset(ToolWidgetType::FinishingTools, QStringLiteral("FinishingToolsPreset"), parent)
{
}

void FinishingToolsToolPreset::serializeParams(QXmlStreamWriter &writer) const
{
    // Finishing presets use layer 3 alone, while the graduated filter writes finishing tools into
    // layers 1 and 2.
    Preset::writeFinishingTools(m_params, writer, kFinishingLayer);
}

void FinishingToolsToolPreset::deserializeParams(QXmlStreamReader &reader)
{
    readChildren(reader, [this](QXmlStreamReader &r) {
        return Preset::readFinishingTools(m_params, r, kFinishingLayer);
    });
}
