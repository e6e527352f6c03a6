/*
 * Holds a preset: names and descriptions per language, flags, icon representations and a stack of
 * four parameter layers that is made on first use and then filled through PresetSource. fromXml
 * reads a "profile" element, optionally leaving the parameter elements for a later lazy load, and
 * toXml writes it back in the format of the preset's BVVersion. Icons are drawn from a stored SVG,
 * a built-in icon file or the name, and cached. A preset may keep a revert state and links to
 * workflow, develop and base presets, which arePresetPointersEqual compares.
 */
#include "presets/preset.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "environment/environment.h"
#include "params/bvxfunctions.h"
#include "presets/preseticongenerator.h"
#include "presets/presetsource.h"
#include "presets/presettext.h"

namespace {

// Layer 0 plus correction layers 1 to 3, which the XML names correctionLayer1 to correctionLayer3.
const int kLayerCount = 4;

// Translated once when the application starts and kept for the life of the process.
QString g_lightPortraitVignette;

// Runs when the QCoreApplication is constructed, through Q_COREAPP_STARTUP_FUNCTION below.
void keepStartupTexts()
{
    g_lightPortraitVignette = QCoreApplication::translate("QObject", "Light Portrait Vignette");
}

QString readText(QXmlStreamReader &reader)
{
    // A child element inside the text raises a reader error instead of being read as text.
    return reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
}

// Flags of the "profile" element are true only for the exact text "true".
bool readProfileFlag(QXmlStreamReader &reader)
{
    // Example: "True" or "1" gives false.
    return readText(reader) == QLatin1String("true");
}

void writeFlag(QXmlStreamWriter &writer, const char *name, bool on)
{
    writer.writeTextElement(QLatin1String(name), presettext::boolText(on));
}

void writeInt(QXmlStreamWriter &writer, const char *name, int value)
{
    writer.writeTextElement(QLatin1String(name), QString::number(value));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepStartupTexts)

bool operator==(const IconRepresentation &a, const IconRepresentation &b)
{
    return a.format == b.format && a.data == b.data;
}

// A profile without a BVVersion element keeps this running version.
Preset::Preset() : m_bvVersion(Environment::bvversion()) {}

Preset::~Preset() = default;

void Preset::setName(const QString &name, QString lang)
{
    if (lang.isNull())
        lang = Environment::languageIsoCode();
    m_names.insert(lang, name);
}

QString Preset::name(QString lang) const
{
    return presettext::nameFor(m_names, lang);
}

QString Preset::description(QString lang) const
{
    if (lang.isNull())
        lang = Environment::languageIsoCode();
    // "user" is where fromXml puts a single "description" element, so single-language files are
    // found before the "en" fallback.
    return presettext::firstOf(m_descriptions, {lang, QStringLiteral("user"), QStringLiteral("en")});
}

QString Preset::descriptionHTML(QString lang) const
{
    const QString text = description(lang);
    if (text.isEmpty())
        return QString();
    // Escaping comes first so the inserted tags stay markup. Each \r and each \n becomes its own
    // tag: "a\r\nb" gives "a<br><br>b".
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

bool Preset::matchesName(const QString &text) const
{
    // A name in any language matches; white space around either side is ignored, letter case is
    // not.
    const QString wanted = text.trimmed();
    for (const QString &name : m_names) {
        if (name.trimmed() == wanted)
            return true;
    }
    return false;
}

void Preset::setSubCategory(int subCategory)
{
    m_subCategory = subCategory;
}

int Preset::subCategory() const
{
    return m_subCategory;
}

std::unique_ptr<QBVXParams> Preset::makeStack() const
{
    // Gradient filters are off for the whole stack; layers 1 and 2 get bGroupFinishing off, while
    // layers 0 and 3 keep their defaults.
    std::unique_ptr<QBVXParams> stack(new QBVXParams(kLayerCount));
    stack->setGradFiltersEnabled(false);
    stack->layers[1].bGroupFinishing = false;
    stack->layers[2].bGroupFinishing = false;
    return stack;
}

void Preset::ensureParamsAreInitialized() const
{
    // Loads at most once: as soon as any stack exists, including an empty one from
    // initializeParams or fromXml, no load happens.
    if (m_params)
        return;
    m_params = makeStack();
    loadParamsFromGroup();
}

void Preset::loadParamsFromGroup() const
{
    // A preset read lazily from a file fills from its own position there (with every other
    // unloaded preset of that file, in one read).
    PresetSource::load(this);
}

QBVXParams *Preset::paramsStack()
{
    ensureParamsAreInitialized();
    return m_params.get();
}

const QBVXParams *Preset::paramsStack() const
{
    ensureParamsAreInitialized();
    return m_params.get();
}

BVXParams *Preset::params(int layer)
{
    ensureParamsAreInitialized();
    // layer is not checked here; the stack has layers 0 to 3.
    return &m_params->layers[layer];
}

const BVXParams *Preset::params(int layer) const
{
    ensureParamsAreInitialized();
    return &m_params->layers[layer];
}

void Preset::initializeParams() const
{
    // Replaces any stack with an empty one, which also counts as initialized, so no lazy load
    // follows.
    m_params = makeStack();
}

bool Preset::paramsLoadFailed() const
{
    return PresetSource::loadFailed(this);
}

bool Preset::areParamsInitialized() const
{
    return m_params != nullptr;
}

void Preset::copyParams(SharedPreset other)
{
    if (!other)
        return;
    // A stack made here is not loaded from the file, so it holds only the copied values; other's
    // own lazy load may run inside its paramsStack().
    if (!m_params)
        m_params = makeStack();
    m_params->CopyParams(other->paramsStack());
}

void Preset::copyValues(SharedPreset other)
{
    if (!other)
        return;
    // m_pristine, m_tooNew, the revert state and the linked presets are not copied; parameters are
    // copied into this preset's own stack.
    m_names = other->m_names;
    m_descriptions = other->m_descriptions;
    m_uid = other->m_uid;
    m_bvVersion = other->m_bvVersion;
    m_current = other->m_current;
    m_readonly = other->m_readonly;
    m_readonly4 = other->m_readonly4;
    m_readonly5 = other->m_readonly5;
    m_group = other->m_group;
    m_builtIn = other->m_builtIn;
    m_icons = other->m_icons;
    m_icon = other->m_icon;
    m_autoGenerateIcon = other->m_autoGenerateIcon;
    m_mapto = other->m_mapto;
    m_subCategory = other->m_subCategory;
    m_userModified = other->m_userModified;
    m_toolIndices = other->m_toolIndices;
    copyParams(other);
}

const ToolIndices &Preset::toolIndices() const
{
    return m_toolIndices;
}

void Preset::applyToolIndices(const ToolIndices &indices)
{
    // Only indices that presettext::isToolIndex accepts are written; for any other value the
    // stored setting stays as it was.
    QSettings settings;
    if (presettext::isToolIndex(indices.selectiveColor))
        settings.setValue(QStringLiteral("SelectiveColorIndex"), indices.selectiveColor);
    if (presettext::isToolIndex(indices.blackWhite))
        settings.setValue(QStringLiteral("BlackWhiteIndex"), indices.blackWhite);
}

bool Preset::isTooNew() const
{
    return m_tooNew;
}

void Preset::setAutoGenerateIcon(bool on)
{
    m_autoGenerateIcon = on;
}

bool Preset::autoGenerateIcon() const
{
    return m_autoGenerateIcon;
}

QIcon Preset::icon()
{
    // Drawn once and cached until clearIcon empties the cache. With auto-generation off, whatever
    // m_icon holds is returned, possibly a null icon.
    if (m_autoGenerateIcon && m_icon.isNull())
        m_icon = generateIcon(QString());
    return m_icon;
}

void Preset::clearIcon()
{
    m_icon = QIcon();
}

QIcon Preset::generateIcon(QString highlightColor) const
{
    if (highlightColor.isEmpty())
        highlightColor = QString::fromLatin1(kDefaultPresetHighlightColor);
    // Stored SVG text wins over an SVG file path wherever it stands; empty text gives a null
    // icon, not the initials.
    const auto drawSvg = [&](const QByteArray &svg) {
        PresetSvgIconGenerator generator(svg, QSize(-1, -1));
        generator.setHighlightColor(highlightColor);
        return generator.icon();
    };
    for (const IconRepresentation &icon : m_icons) {
        if (icon.format == QLatin1String("svg"))
            return drawSvg(icon.data);
    }
    for (const IconRepresentation &icon : m_icons) {
        if (icon.format == QLatin1String("builtIn")) {
            // The path is the data as UTF-8 up to the first NUL byte: "icons/a.svg\0x" gives
            // "icons/a.svg"; null data gives an empty path.
            const int end = icon.data.indexOf('\0');
            const QString path =
                icon.data.isNull() ? QString() : QString::fromUtf8(end < 0 ? icon.data : icon.data.left(end));
            return drawSvg(readPresetIconFile(path));
        }
    }
    // Without any svg or builtIn representation the icon is drawn from the name in the current
    // language.
    PresetIconGenerator generator(name(QString()), QSize(-1, -1));
    generator.setHighlightColor(highlightColor);
    return generator.icon();
}

IconRepresentation Preset::representationFor(QString format)
{
    // The first representation with that format; a default-constructed one when none matches.
    for (const IconRepresentation &icon : qAsConst(m_icons)) {
        if (icon.format == format)
            return icon;
    }
    return IconRepresentation();
}

bool Preset::isPersistent()
{
    // QPointer: a preset whose group has been destroyed no longer counts as persistent.
    return !m_group.isNull();
}

void Preset::setRevertState(SharedPreset state)
{
    m_revertState = state;
}

bool Preset::isRevertable() const
{
    return !m_revertState.isNull();
}

void Preset::revert()
{
    if (!m_revertState)
        return;
    // copyValues would take the revert state's group; restoring the current one keeps the preset
    // in its group. The revert state stays set, so revert can run again.
    const QPointer<PresetGroup> group = m_group;
    copyValues(m_revertState);
    m_group = group;
    emit changed();
}

SharedPreset Preset::workflowPreset() const
{
    return m_workflowPreset;
}

SharedPreset Preset::developPreset() const
{
    return m_developPreset;
}

SharedPreset Preset::basePreset() const
{
    return m_basePreset;
}

void Preset::setWorkflowPreset(SharedPreset preset)
{
    m_workflowPreset = preset;
}

void Preset::setDevelopPreset(SharedPreset preset)
{
    m_developPreset = preset;
}

void Preset::setBasePreset(SharedPreset preset)
{
    m_basePreset = preset;
}

SharedPreset Preset::fromXml(QXmlStreamReader &reader, bool lazyParams, bool builtIn, float loadIcons)
{
    SharedPreset preset(new Preset);
    Preset &p = *preset;
    // With the stack made up front, params(0) below starts no lazy load. With lazyParams, the
    // redeye, correction and correctionLayer elements fall through to the skip branch and are read
    // later through PresetSource.
    if (!lazyParams)
        p.m_params = p.makeStack();
    p.m_builtIn = builtIn;

    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("name")) {
            p.m_names.insert(QStringLiteral("user"), readText(reader));
        } else if (name == QLatin1String("names")) {
            p.readNames(reader);
        } else if (name == QLatin1String("description")) {
            p.m_descriptions.insert(QStringLiteral("user"), readText(reader));
        } else if (name == QLatin1String("descriptions")) {
            p.readDescriptions(reader);
        } else if (name == QLatin1String("uid")) {
            p.m_uid = presettext::toInt(readText(reader));
        } else if (name == QLatin1String("current")) {
            p.m_current = readProfileFlag(reader);
        } else if (name == QLatin1String("redeye") && !lazyParams) {
            p.params(0)->redEyeOn = presettext::toInt(readText(reader));
        } else if (name == QLatin1String("readonly")) {
            p.m_readonly = readProfileFlag(reader);
        } else if (name == QLatin1String("readonly4")) {
            p.m_readonly4 = readProfileFlag(reader);
        } else if (name == QLatin1String("readonly5")) {
            p.m_readonly5 = readProfileFlag(reader);
        } else if (name == QLatin1String("BVVersion")) {
            p.m_bvVersion = presettext::toInt(readText(reader));
        } else if (name == QLatin1String("correction") && !lazyParams) {
            p.readCorrection(reader);
        } else if (name == QLatin1String("pristine")) {
            p.m_pristine = readProfileFlag(reader);
        } else if (!lazyParams && name.startsWith(QLatin1String("correctionLayer")) && name.size() == 16 &&
                   name.at(15) >= QLatin1Char('1') && name.at(15) <= QLatin1Char('3')) {
            p.readCorrectionLayer(reader, name.at(15).unicode() - '0');
        } else if (name == QLatin1String("icons")) {
            // Any non-zero loadIcons stores the icons; otherwise the icon elements are still
            // consumed but not kept.
            p.readIcons(reader, loadIcons != 0.0f);
        } else if (name == QLatin1String("mapto")) {
            p.m_mapto = presettext::toInt(readText(reader));
        } else {
            reader.skipCurrentElement();
        }
    }

    // Profiles before version 6 are always read-only. Example of the fold: skinToneCorrectionOn on
    // with bGroupSkin off becomes off, skinDepthOn on with bGroupTone on stays on, so
    // bGroupSkintone ends on.
    if (p.m_bvVersion < 6) {
        p.m_readonly = true;
        if (!lazyParams) {
            // Older files keep the skin-tone and skin-depth switches in the Skin and Tone groups.
            BVXParams &layer = p.m_params->layers[0];
            layer.skinToneCorrectionOn = layer.skinToneCorrectionOn && layer.bGroupSkin;
            layer.skinDepthOn = layer.skinDepthOn && layer.bGroupTone;
            layer.bGroupSkintone = layer.skinToneCorrectionOn || layer.skinDepthOn;
        }
    }
    if (p.m_bvVersion > Environment::bvversion()) {
        // Marked for the group and file readers, which drop it and read on.
        p.m_tooNew = true;
        qWarning().noquote() << tr("Skipping Too New Preset");
    }
    return preset;
}

void Preset::readNames(QXmlStreamReader &reader)
{
    presettext::readLanguageMap(reader, "name", m_names);
}

void Preset::readDescriptions(QXmlStreamReader &reader)
{
    presettext::readLanguageMap(reader, "description", m_descriptions);
}

void Preset::readIcons(QXmlStreamReader &reader, bool loadIcons)
{
    while (reader.readNextStartElement()) {
        if (loadIcons && reader.name() == QLatin1String("icon") &&
            reader.attributes().hasAttribute(QLatin1String("format"))) {
            IconRepresentation icon;
            icon.format = reader.attributes().value(QLatin1String("format")).toString();
            icon.data = QByteArray::fromBase64(readText(reader).toUtf8());
            m_icons.append(icon);
        } else {
            reader.skipCurrentElement();
        }
    }
}

void Preset::toXml(QXmlStreamWriter &writer, bool clearReadOnly) const
{
    // May start the lazy load, so writing a preset read with lazyParams first fills its parameters
    // from its file.
    ensureParamsAreInitialized();
    // Version 2 keeps its own format, and 3 up to the running version is written as that version.
    // Any other value, such as 1 or a version newer than the running one, is written as the
    // running version.
    if (m_bvVersion == 2)
        writeVersion2(writer, clearReadOnly);
    else if (m_bvVersion >= 3 && m_bvVersion <= Environment::bvversion())
        writeVersion3Plus(writer, clearReadOnly, m_bvVersion);
    else
        writeVersion3Plus(writer, clearReadOnly, Environment::bvversion());
}

void Preset::writeVersion2(QXmlStreamWriter &writer, bool clearReadOnly) const
{
    // This format carries only layer 0; correction layers are not written.
    const BVXParams &layer = *params(0);
    writer.writeStartElement(QStringLiteral("profile"));
    writer.writeTextElement(QStringLiteral("name"), name());
    writer.writeTextElement(QStringLiteral("description"), description());
    writeInt(writer, "uid", m_uid);
    writeFlag(writer, "current", m_current);
    // Written as 1 only when red-eye is on and the Eyes group is on; a redEyeOn of 2, for example,
    // is still written as 1.
    writer.writeTextElement(QStringLiteral("redeye"), layer.redEyeOn == 0 ? QStringLiteral("0")
                                                      : layer.bGroupEyes  ? QStringLiteral("1")
                                                                          : QStringLiteral("0"));
    writeFlag(writer, "readonly", clearReadOnly ? false : m_readonly);
    writeInt(writer, "BVVersion", 2);
    writeCorrectionVersion2(writer);
    writer.writeEndElement();
}

void Preset::writeVersion3Plus(QXmlStreamWriter &writer, bool clearReadOnly, int version) const
{
    const QBVXParams *stack = paramsStack();
    // For versions 3 and up, the read-only state is taken from m_readonly5 and written under the
    // flag name of the target version.
    const bool readonly = clearReadOnly ? false : m_readonly5;
    writer.writeStartElement(QStringLiteral("profile"));
    writeNames(writer);
    writeDescriptions(writer);
    writeInt(writer, "uid", m_uid);
    writeFlag(writer, "current", m_current);
    writeInt(writer, "redeye", stack->layers[0].redEyeOn);
    writeFlag(writer, "pristine", m_pristine);
    switch (version) {
    case 3:
        writeFlag(writer, "readonly", readonly);
        break;
    // For versions 4 and 5 the earlier flags are written as true, and only the version's own flag
    // carries the state; versions above 5 write no read-only flag.
    case 4:
        writeFlag(writer, "readonly", true);
        writeFlag(writer, "readonly4", readonly);
        break;
    case 5:
        writeFlag(writer, "readonly", true);
        writeFlag(writer, "readonly4", true);
        writeFlag(writer, "readonly5", readonly);
        break;
    default:
        break;
    }
    writeInt(writer, "BVVersion", version);
    writeCorrection(writer);
    // Correction layers start at 1; layer 0 goes out through writeCorrection.
    for (int layer = 1; layer < stack->count(); ++layer)
        writeCorrectionLayer(writer, layer);
    writeIcons(writer);
    writer.writeEndElement();
}

void Preset::writeNames(QXmlStreamWriter &writer) const
{
    presettext::writeLanguageMap(writer, "names", "name", m_names);
}

void Preset::writeDescriptions(QXmlStreamWriter &writer) const
{
    presettext::writeLanguageMap(writer, "descriptions", "description", m_descriptions);
}

void Preset::writeIcons(QXmlStreamWriter &writer) const
{
    // The icons element is written even with no icons. Each icon carries the format attribute that
    // readIcons requires, and base64 data that it decodes.
    writer.writeStartElement(QStringLiteral("icons"));
    for (const IconRepresentation &icon : m_icons) {
        writer.writeStartElement(QStringLiteral("icon"));
        writer.writeAttribute(QStringLiteral("format"), icon.format);
        writer.writeCharacters(QString::fromLatin1(icon.data.toBase64()));
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

bool operator==(const Preset &a, const Preset &b)
{
    // paramsStack() may run the lazy load on both sides. Only these fields count; readonly4,
    // readonly5, pristine, mapto and the linked presets do not.
    return a.paramsStack()->IsEqual(b.paramsStack()) && a.m_names == b.m_names && a.m_icons == b.m_icons &&
           a.m_descriptions == b.m_descriptions && a.m_uid == b.m_uid && a.m_bvVersion == b.m_bvVersion &&
           a.m_current == b.m_current && a.m_readonly == b.m_readonly;
}

bool arePresetPointersEqual(SharedPreset a, SharedPreset b)
{
    // Two nulls are equal; a null and a non-null preset are not.
    if (!a || !b)
        return !a && !b;
    // Without any workflow or develop links, the two SharedPreset handles are compared with ==,
    // not the presets' fields.
    if (!a->workflowPreset() && !a->developPreset() && !b->workflowPreset() && !b->developPreset())
        return a == b;
    if (a->workflowPreset() != b->workflowPreset())
        return false;
    if (a->developPreset() == b->developPreset())
        return true;
    // Example: the same workflow preset, two different develop presets and neither side modified
    // by the user gives equal. A missing develop link or a user-modified side gives unequal.
    return a->developPreset() && b->developPreset() && !a->m_userModified && !b->m_userModified;
}
