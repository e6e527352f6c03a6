/*
 * Builds looks and look groups by listing LUT files in a folder or by reading XML, and writes them
 * back as XML. Both routes give a look the MD5 GUID of the guid prefix plus its
 * sub-folder-relative path, so a file listed from disk and the same file named in XML get the same
 * GUID. Names are kept per language and looked up with the current language, then "user", then
 * "en". A group owns its looks and becomes each one's group when it is appended.
 */
#include "presets/look.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>

#include "environment/environment.h"
#include "environment/fileutils.h"
#include "presets/presettext.h"

namespace {

// The LUT kinds the image platform loads; other files of a look folder are not looks.
const QSet<QString> &lookSuffixes()
{
    // Lower-case; callers lower-case the file suffix before comparing.
    static const QSet<QString> s{QStringLiteral("cube"),   QStringLiteral("3dl"), QStringLiteral("dat"),
                                 QStringLiteral("davlut"), QStringLiteral("itx"), QStringLiteral("m3d"),
                                 QStringLiteral("mga")};
    return s;
}

// Extensions taken off a file name to make a look's name, tried in this order.
const QStringList &nameExtensions()
{
    // Each suffix in lookSuffixes() has a match here, so every look listed from a folder gets a
    // "user" name.
    static const QStringList l{QStringLiteral(".3dl"), QStringLiteral(".lut"),    QStringLiteral(".cube"),
                               QStringLiteral(".dat"), QStringLiteral(".davlut"), QStringLiteral(".itx"),
                               QStringLiteral(".m3d"), QStringLiteral(".mga")};
    return l;
}

// Only a null lang stands for the current language; an empty but non-null string is looked up as
// it is. Keys are tried in the order lang, "user", "en".
QString lookupName(const QMap<QString, QString> &names, QString lang)
{
    if (lang.isNull())
        lang = Environment::languageIsoCode();
    return presettext::firstOf(names, {lang, QStringLiteral("user"), QStringLiteral("en")});
}

// Joins path parts with single "/" between them.
QString joinPath(QString a, const QString &b)
{
    // Example: ("/looks//", "Film") gives "/looks/Film". An empty b returns a without its trailing
    // slashes, and an empty a returns b unchanged.
    if (a.isEmpty())
        return b;
    while (a.endsWith(QLatin1Char('/')) && a.size() > 1)
        a.chop(1);
    return b.isEmpty() ? a : a + QLatin1Char('/') + b;
}

} // namespace

// Only the exact text counts: a different prefix or an extra slash in the input gives a different
// GUID.
QString calculateGuid(QString text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

Look::Look() = default;

QString Look::name(QString lang) const
{
    return lookupName(m_names, lang);
}

void Look::setName(const QString &name, QString lang)
{
    if (lang.isNull())
        lang = Environment::languageIsoCode();
    m_names.insert(lang, name);
}

QString Look::filePathWitoutName() const
{
    // An empty root is read from Environment at each call rather than stored with the look.
    const QString root = m_root.isEmpty() ? Environment::looksLocation() : m_root;
    return joinPath(root, m_subFolder);
}

QString Look::filePath() const
{
    return joinPath(filePathWitoutName(), m_fileName);
}

QString Look::filePathinGroup() const
{
    return filePath();
}

void Look::setGroup(LookGroup *group)
{
    m_group = group;
}

LookGroup *Look::group() const
{
    // QPointer: null once the group has been destroyed.
    return m_group.data();
}

Look *Look::fromPath(QString root, QString subFolder, QString fileName, QString guidPrefix)
{
    auto *look = new Look;
    look->m_fileName = fileName;
    look->m_root = root;
    look->m_subFolder = subFolder;
    // Same GUID text that fromXml builds for a file it finds: prefix + "Film/Warm.cube" for
    // sub-folder "Film" and file "Warm.cube".
    look->m_guid = calculateGuid(guidPrefix + subFolder + QLatin1Char('/') + fileName);
    // The first matching extension is cut off: "Warm.CUBE" gives the user name "Warm"; a file with
    // none of these extensions gets no name.
    for (const QString &ext : nameExtensions()) {
        if (fileName.endsWith(ext, Qt::CaseInsensitive)) {
            look->m_names.insert(QStringLiteral("user"), fileName.left(fileName.size() - ext.size()));
            break;
        }
    }
    return look;
}

Look *Look::fromXml(QXmlStreamReader &reader, QString root, QString subFolder, QString guidPrefix)
{
    auto *look = new Look;
    look->m_root = root;
    look->m_subFolder = subFolder;
    // Decided by the last filename element. The look is dropped only after its whole element has
    // been read, so the reader ends past it either way.
    bool badName = false;
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("names")) {
            look->readNames(reader);
        } else if (name == QLatin1String("filename")) {
            look->m_fileName = reader.readElementText();
            // A later filename element replaces the GUID of an earlier one; the GUID stays empty
            // when the name is rejected, root is empty or the file is missing.
            look->m_guid.clear();
            // The file name becomes part of a path: it must not lead out of the look's folder.
            badName = !FileUtils::isSinglePathComponent(look->m_fileName);
            if (badName || root.isEmpty())
                continue;
            const QString relative = subFolder + QLatin1Char('/') + look->m_fileName;
            const QString full = root + QLatin1Char('/') + relative;
            if (QFileInfo::exists(full))
                look->m_guid = calculateGuid(guidPrefix + relative);
            else
                qDebug() << "Cube file not found" << full;
        } else if (name == QLatin1String("order")) {
            bool ok = false;
            const int order = reader.readElementText().toInt(&ok);
            // Text that does not parse leaves the default order of -1.
            if (ok)
                look->m_order = order;
        } else {
            // Skipping unknown children keeps readNextStartElement in step with this element's
            // end.
            reader.skipCurrentElement();
        }
    }
    if (badName) {
        qDebug() << "Look dropped: its file name is not a plain file name" << look->m_fileName;
        delete look;
        return nullptr;
    }
    return look;
}

void Look::readNames(QXmlStreamReader &reader)
{
    presettext::readLanguageMap(reader, "name", m_names);
}

void Look::toXml(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("look"));
    writeNames(writer);
    writer.writeTextElement(QStringLiteral("filename"), m_fileName);
    writer.writeTextElement(QStringLiteral("order"), QString::number(m_order));
    writer.writeEndElement();
}

void Look::writeNames(QXmlStreamWriter &writer) const
{
    presettext::writeLanguageMap(writer, "names", "name", m_names);
}

LookGroup::LookGroup(QObject *parent) : ExpandableGroup(parent) {}

LookGroup::LookGroup(QString name, QObject *parent) : ExpandableGroup(parent)
{
    m_names.insert(QStringLiteral("user"), name);
}

LookGroup::~LookGroup()
{
    // Deletes the looks still in the list; looks taken out by removeLook were deleted there.
    qDeleteAll(m_looks);
}

QString LookGroup::name(QString lang) const
{
    return lookupName(m_names, lang);
}

void LookGroup::appendLook(Look *look)
{
    // The group takes ownership, and the look's group is set before lookAdded so receivers can
    // read it.
    m_looks.append(look);
    look->setGroup(this);
    emit lookAdded(look);
}

void LookGroup::removeLook(QModelIndex index)
{
    if (!index.model())
        return;
    // Role 257 must hold a Look*, and that look must be in this group; otherwise nothing changes
    // and nothing is deleted.
    const QVariant data = index.data(Qt::UserRole + 1);
    if (data.userType() != qMetaTypeId<Look *>())
        return;
    Look *look = data.value<Look *>();
    if (!look || !m_looks.removeOne(look))
        return;
    // Emitted while the look still exists, so receivers can use the index and its data before the
    // delete.
    emit lookRemoved(index);
    delete look;
}

Look *LookGroup::look(QString name, QString lang) const
{
    // Each look's name is looked up with the same fallback as name(), so a look named only under
    // "user" still matches.
    for (Look *l : m_looks) {
        if (l->name(lang) == name)
            return l;
    }
    // A lookup of "Sagevo" that finds nothing retries once with "Velmo Classic"; that name cannot
    // trigger another retry.
    if (name == QLatin1String("Sagevo"))
        return look(QStringLiteral("Velmo Classic"), lang);
    return nullptr;
}

LookGroup *LookGroup::fromPath(QString root, QString subFolder, QString guidPrefix)
{
    // The group name is subFolder from its second '/'-separated part on: "looks/Film/Warm" gives
    // "Film/Warm", and a subFolder without '/' gives an empty name.
    auto *group = new LookGroup(subFolder.section(QLatin1Char('/'), 1));
    const QDir folder(QDir(root).filePath(subFolder));
    // Directory entries come in no useful order: list by file name.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // The suffix is the text after the last dot, lower-cased, so "A.CUBE" is taken and
        // "a.cube.bak" is not.
        if (lookSuffixes().contains(file.suffix().toLower()))
            group->appendLook(Look::fromPath(root, subFolder, file.fileName(), guidPrefix));
    }
    return group;
}

LookGroup *LookGroup::fromXml(QXmlStreamReader &reader, QString root, QString subFolder, QString guidPrefix)
{
    auto *group = new LookGroup;
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("names")) {
            group->readNames(reader);
        } else if (name == QLatin1String("uuid")) {
            group->m_uuid = reader.readElementText();
        } else if (name == QLatin1String("look")) {
            // A look rejected by Look::fromXml is left out and reading goes on.
            if (Look *look = Look::fromXml(reader, root, subFolder, guidPrefix))
                group->appendLook(look);
        } else {
            reader.skipCurrentElement();
        }
    }
    return group;
}

void LookGroup::readNames(QXmlStreamReader &reader)
{
    presettext::readLanguageMap(reader, "name", m_names);
}

void LookGroup::toXml(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("group"));
    // An empty uuid writes no element, and reading that back leaves the uuid empty.
    if (!m_uuid.isEmpty())
        writer.writeTextElement(QStringLiteral("uuid"), m_uuid);
    writeNames(writer);
    // Looks are written in list order; root, sub-folder and GUID are not written and come from the
    // fromXml arguments when read back.
    for (const Look *look : m_looks)
        look->toXml(writer);
    writer.writeEndElement();
}

void LookGroup::writeNames(QXmlStreamWriter &writer) const
{
    presettext::writeLanguageMap(writer, "names", "name", m_names);
}
