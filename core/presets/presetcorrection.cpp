#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "presets/preset.h"

// The correction elements are read and written whole once their element table exists; until then
// they are skipped on reading and left out on writing.
void Preset::readCorrection(QXmlStreamReader &reader)
{
    ensureParamsAreInitialized();
    reader.skipCurrentElement();
}

void Preset::readCorrectionLayer(QXmlStreamReader &reader, int)
{
    reader.skipCurrentElement();
}

void Preset::writeCorrection(QXmlStreamWriter &writer) const
{
    writer.writeEmptyElement(QStringLiteral("correction"));
}

void Preset::writeCorrectionVersion2(QXmlStreamWriter &writer) const
{
    writer.writeEmptyElement(QStringLiteral("correction"));
}

void Preset::writeCorrectionLayer(QXmlStreamWriter &, int) const {}
