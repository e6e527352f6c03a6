// The tool parameter blocks: finishing tools, built-in LUTs and mask of a layer, and the
// selective-colour, black-and-white and make-up settings of layer 0, in the form that preset and
// tool-preset files share.

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>

#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetelements.h"

using namespace presetelements;

namespace {

bool hasLayer(const QBVXParams *params, int layer)
{
    return params && layer >= 0 && layer < params->count();
}

QString readText(QXmlStreamReader &reader)
{
    return reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
}

// Consumes the element the reader stands on when it is one of `block`'s; leaves the reader where it
// is otherwise.
bool readBlockElement(Block block, QBVXParams *params, QXmlStreamReader &reader, int layer,
                      ToolIndices *indices = nullptr)
{
    if (!hasLayer(params, layer))
        return false;
    const Lookup found = find(reader.name());
    if (found.element && found.element->block == block && found.kind == NameKind::Current) {
        store(*found.element, found.element->form, readText(reader), Place{params, layer, nullptr, indices});
        return true;
    }
    return false;
}

// An entry element of a table beyond the names "<prefix>0".."<prefix>7": any name that begins with
// `prefix` and ends in a digit. Only that last digit counts ("<prefix>12" fills entry 2); 8 and 9
// address no entry, so the text is read and dropped. A name ending in anything else is declined.
bool readEntryByLastDigit(QBVXParams *params, QXmlStreamReader &reader, QLatin1String prefix, bool second)
{
    const QStringRef name = reader.name();
    if (!hasLayer(params, 0) || !name.startsWith(prefix))
        return false;
    const ushort last = name.at(name.size() - 1).unicode();
    if (last < '0' || last > '9')
        return false;
    const QString text = readText(reader);
    const int index = last - '0';
    if (index < BVX_SELECTIVECOLOR_COUNT) {
        BVXParams &layer = params->layers[0];
        BVXP_SELECTIVECOLOR *table = second ? layer.selectiveColor2 : layer.selectiveColor;
        Preset::readSelectiveColorBlock(&table[index], text.toUtf8().constData());
    }
    return true;
}

void writeBlock(Block block, const QBVXParams *params, QXmlStreamWriter &writer, int layer,
                const ToolIndices *indices = nullptr)
{
    if (!hasLayer(params, layer))
        return;
    const bool vorelle = Environment::isVorelle();
    for (const Element *e : blockRows(block)) {
        if ((e->flags & VorelleOnly) && !vorelle)
            continue;
        // A gated switch (the make-up ones) is written on only while its group is on as well.
        const QString text = e->coupling >= 0 ? gatedSwitchText(*e, params->layers[layer])
                                              : valueText(*e, e->form, params, layer, false, indices);
        writer.writeTextElement(QLatin1String(e->name), text);
    }
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

bool Preset::readFinishingTools(QBVXParams *params, QXmlStreamReader &reader, int layer)
{
    return readBlockElement(Block::Finishing, params, reader, layer);
}

void Preset::writeFinishingTools(const QBVXParams *params, QXmlStreamWriter &writer, int layer)
{
    writeBlock(Block::Finishing, params, writer, layer);
}

bool Preset::readLut(QBVXParams *params, QXmlStreamReader &reader, int layer)
{
    return readBlockElement(Block::Lut, params, reader, layer);
}

void Preset::writeLut(const QBVXParams *params, QXmlStreamWriter &writer, int layer)
{
    writeBlock(Block::Lut, params, writer, layer);
}

bool Preset::readMask(QBVXParams *params, QXmlStreamReader &reader, int layer)
{
    return layer >= 1 && readBlockElement(Block::Mask, params, reader, layer);
}

void Preset::writeMask(const QBVXParams *params, QXmlStreamWriter &writer, int layer)
{
    if (layer >= 1 && hasLayer(params, layer) && params->masks[layer].type != 0)
        writeBlock(Block::Mask, params, writer, layer);
}

bool Preset::readSelectiveColor(QBVXParams *params, QXmlStreamReader &reader, ToolIndices *indices)
{
    return readBlockElement(Block::SelectiveColor, params, reader, 0, indices) ||
           readEntryByLastDigit(params, reader, QLatin1String("SelectiveColor"), false);
}

void Preset::writeSelectiveColor(const QBVXParams *params, QXmlStreamWriter &writer,
                                 const ToolIndices *indices)
{
    writeBlock(Block::SelectiveColor, params, writer, 0, indices);
}

bool Preset::readBlackWhite(QBVXParams *params, QXmlStreamReader &reader, ToolIndices *indices)
{
    return readBlockElement(Block::BlackWhite, params, reader, 0, indices) ||
           readEntryByLastDigit(params, reader, QLatin1String("BlackWhite"), true);
}

void Preset::writeBlackWhite(const QBVXParams *params, QXmlStreamWriter &writer, const ToolIndices *indices)
{
    writeBlock(Block::BlackWhite, params, writer, 0, indices);
}

bool Preset::readMakeUp(QBVXParams *params, QXmlStreamReader &reader)
{
    return readBlockElement(Block::MakeUp, params, reader, 0);
}

void Preset::writeMakeUp(const QBVXParams *params, QXmlStreamWriter &writer)
{
    writeBlock(Block::MakeUp, params, writer, 0);
}

int Preset::readSelectiveColorBlock(BVXP_SELECTIVECOLOR *entry, const char *text)
{
    // The scan "%d|%d|%d|%d|%d|%d|%d": each number after optional white space and a sign, one '|'
    // between numbers, anything after the seventh ignored. A number beyond the int range converts
    // as none.
    const char *s = text ? text : "";
    int values[7] = {};
    int converted = 0;
    for (; converted < 7; ++converted) {
        if (converted > 0) {
            if (*s != '|')
                break;
            ++s;
        }
        while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
            ++s;
        const bool negative = *s == '-';
        if (*s == '-' || *s == '+')
            ++s;
        if (*s < '0' || *s > '9')
            break;
        qint64 value = 0;
        bool overflow = false;
        for (; *s >= '0' && *s <= '9'; ++s) {
            value = value * 10 + (*s - '0');
            overflow = overflow || value > qint64(INT_MAX) + 1;
            if (overflow)
                value = 0;
        }
        value = negative ? -value : value;
        if (overflow || value > INT_MAX)
            break;
        values[converted] = int(value);
    }
    const bool valid = converted == 7 && inRange(values[0], 0, 359) && inRange(values[1], 0, 359) &&
                       inRange(values[2], 0, 359) && inRange(values[3], 0, 359) &&
                       inRange(values[4], -60, 60) && inRange(values[5], -100, 100) &&
                       inRange(values[6], -100, 100);
    if (!valid)
        std::fill(values, values + 7, 0);
    *entry = BVXP_SELECTIVECOLOR{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
    return converted;
}

QString Preset::writeSelectiveColorBlock(const BVXP_SELECTIVECOLOR *entry)
{
    const QLatin1Char bar('|');
    return QString::number(entry->r) + bar + QString::number(entry->a) + bar + QString::number(entry->m) +
           bar + QString::number(entry->p) + bar + QString::number(entry->H) + bar +
           QString::number(entry->S) + bar + QString::number(entry->L);
}
