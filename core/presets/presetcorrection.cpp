// The "correction" element (layer 0, the graduated-filter switch and the user-modified flag) and
// the "correctionLayer1".."correctionLayer3" elements of a preset.

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <vector>

#include "environment/environment.h"
#include "params/bvxfunctions.h"
#include "presets/preset.h"
#include "presets/presetelements.h"
#include "presets/presettext.h"

using namespace presetelements;

namespace {

// The group switches derived from the values when a file has none of them, in this order.
const BVXGroup kDerivedGroups[] = {BVXGroup::Tone,         BVXGroup::Color,   BVXGroup::Details,
                                   BVXGroup::Face,         BVXGroup::Eyes,    BVXGroup::Skin,
                                   BVXGroup::Makeup,       BVXGroup::Looks,   BVXGroup::Preprocess,
                                   BVXGroup::QuickCorrect, BVXGroup::Skintone};

// With ErrorOnUnexpectedElement, a child element inside a value raises a reader error instead of
// being read as text.
QString readText(QXmlStreamReader &reader)
{
    return reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
}

// Elements readCorrection stores into layer 0: the main list (LUT rows included, as they carry
// InMain), the selective-colour, black-and-white and make-up blocks, and userModified. Finishing,
// mask and bGroupFinishing rows are skipped here.
bool isCorrectionElement(const Element &e)
{
    return (e.flags & InMain) || e.block == Block::SelectiveColor || e.block == Block::BlackWhite ||
           e.block == Block::MakeUp || e.target == Target::UserModified;
}

// Elements a correctionLayer element may hold; readCorrectionLayer takes only their current names.
bool isLayerElement(const Element &e)
{
    return e.block == Block::Finishing || e.block == Block::Lut || e.block == Block::Mask ||
           e.block == Block::LayerSwitch;
}

} // namespace

// Stores each known child of "correction" into layer 0, the user-modified flag and the panel
// indices, then derives what the file left out; a repeated element overwrites, so the last one
// read wins.
void Preset::readCorrection(QXmlStreamReader &reader)
{
    ensureParamsAreInitialized();
    QBVXParams *stack = m_params.get();
    const Place place{stack, 0, &m_userModified, &m_toolIndices};
    // Rows whose current name has been read: their older and legacy-list names no longer count.
    std::vector<bool> currentRead(rows().size(), false);
    bool groupSwitchRead = false;
    bool darkSkinRead = false;

    while (reader.readNextStartElement()) {
        const Lookup found = find(reader.name());
        // "SelectiveColor12" is no table name, so readSelectiveColor fills entry 2 by its last
        // digit; a table row outside the correction set, such as iFinishTemp, is skipped.
        if (!found.element || !isCorrectionElement(*found.element)) {
            // Names beyond the element table are offered to the selective-colour and
            // black-and-white readers (entry names are told by their last digit); the rest is
            // skipped.
            if (found.element || (!readSelectiveColor(stack, reader, &m_toolIndices) &&
                                  !readBlackWhite(stack, reader, &m_toolIndices)))
                reader.skipCurrentElement();
            continue;
        }
        const Element &e = *found.element;
        const QString text = readText(reader);
        // An older name stores only until the row's current name is seen, so the current value
        // wins in either order. A version-2 name is parsed with the row's version-2 form, any
        // other older name with its current form.
        if (found.kind == NameKind::Current) {
            currentRead[size_t(found.row)] = true;
            groupSwitchRead = groupSwitchRead || (e.flags & GroupSwitch);
            darkSkinRead = darkSkinRead || (e.flags & DarkSkin);
            store(e, e.form, text, place);
        } else if (!currentRead[size_t(found.row)]) {
            store(e, found.kind == NameKind::Version2 ? e.v2Form : e.form, text, place);
        }
    }

    BVXParams &layer = stack->layers[0];
    // Only a file with no group switch at all gets the eleven switches derived from the values.
    // Any single switch read, bGroupGradfilter included, stops the derivation for all, and the
    // others keep their present values.
    if (!groupSwitchRead) {
        for (BVXGroup group : kDerivedGroups)
            setGroupByte(layer, group, groupIsOn(groupName(group), &layer));
    }
    // Without bDarkSkin the switch follows the level: an iDarkSkin of 0 or less gives false.
    if (!darkSkinRead)
        layer.bDarkSkin = layer.iDarkSkin > 0;
}

// Layer 0 or one beyond the stack skips the whole element. The place carries no flag or index
// pointers, so nothing outside layer N changes.
void Preset::readCorrectionLayer(QXmlStreamReader &reader, int layer)
{
    ensureParamsAreInitialized();
    QBVXParams *stack = m_params.get();
    if (layer < 1 || layer >= stack->count()) {
        reader.skipCurrentElement();
        return;
    }
    const Place place{stack, layer, nullptr, nullptr};
    while (reader.readNextStartElement()) {
        const Lookup found = find(reader.name());
        if (found.element && found.kind == NameKind::Current && isLayerElement(*found.element))
            store(*found.element, found.element->form, readText(reader), place);
        else
            reader.skipCurrentElement();
    }
}

// The main list is written ungated, in table order. The make-up block then repeats its switches
// and levels, with the switches gated, so on reading the gated values are kept.
void Preset::writeCorrection(QXmlStreamWriter &writer) const
{
    const QBVXParams *stack = paramsStack();
    writer.writeStartElement(QStringLiteral("correction"));
    for (const Element &e : rows()) {
        if (e.flags & InMain)
            writer.writeTextElement(QLatin1String(e.name), valueText(e, e.form, stack, 0, false, nullptr));
    }
    writeSelectiveColor(stack, writer, &m_toolIndices);
    if (Environment::isVorelle())
        writeBlackWhite(stack, writer, &m_toolIndices);
    writeMakeUp(stack, writer);
    writer.writeTextElement(QStringLiteral("userModified"), presettext::boolText(m_userModified));
    writer.writeEndElement();
}

// Each version-2 row goes under its version-2 name when it has one; switches with a coupling are
// gated, and ClampToOne values (tintScale) are capped at 1, so a stored 1.5 writes as the percent
// text of 1.
void Preset::writeCorrectionVersion2(QXmlStreamWriter &writer) const
{
    const QBVXParams *stack = paramsStack();
    const BVXParams &layer = stack->layers[0];
    const char *record = reinterpret_cast<const char *>(&layer);
    writer.writeStartElement(QStringLiteral("correction"));
    for (const Element *e : version2Rows()) {
        QString text;
        if (e->coupling >= 0) {
            text = gatedSwitchText(*e, layer);
        } else if (e->flags & ClampToOne) {
            float value;
            std::memcpy(&value, record + e->offset, sizeof value);
            text = presettext::percentText(std::min(value, 1.0f));
        } else {
            text = valueText(*e, e->v2Form, stack, 0, false, nullptr);
        }
        writer.writeTextElement(QLatin1String(e->v2Name ? e->v2Name : e->name), text);
    }
    writer.writeEndElement();
}

// Nothing is written for layer 0, a layer beyond the stack or a mask of type 0, so such a layer
// keeps its values when read back. Only layer 1 carries the LUT block.
void Preset::writeCorrectionLayer(QXmlStreamWriter &writer, int layer) const
{
    const QBVXParams *stack = paramsStack();
    if (layer < 1 || layer >= stack->count() || stack->masks[layer].type == 0)
        return;
    writer.writeStartElement(QStringLiteral("correctionLayer") + QString::number(layer));
    writeFinishingTools(stack, writer, layer);
    if (layer == 1)
        writeLut(stack, writer, layer);
    writeMask(stack, writer, layer);
    writer.writeTextElement(QStringLiteral("bGroupFinishing"),
                            presettext::boolText(stack->layers[layer].bGroupFinishing));
    writer.writeEndElement();
}
