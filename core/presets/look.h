#pragma once

// Looks: LUT files offered as ready-made colour styles, with names by language, an order number
// and the GUID under which the image platform loads the file; gathered in look groups listed
// from a folder or read from XML.

#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QModelIndex>
#include <QPointer>
#include <QString>

#include "presets/expandablegroup.h"
#include "vorelle_export.h"

class QXmlStreamReader;
class QXmlStreamWriter;
class LookGroup;

// MD5 of the UTF-8 bytes of `text` as 32 lower-case hexadecimal digits.
VORELLE_EXPORT QString calculateGuid(QString text);

class VORELLE_EXPORT Look
{
public:
    Look();

    QString name(QString lang = QString()) const;
    void setName(const QString &name, QString lang = QString());
    QMap<QString, QString> names() const { return m_names; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The LUT file: root, sub-folder and file name of the folder or XML the look came from. The
    // root is the looks folder unless the look was listed or read under another one.
    QString filePath() const;
    // The folder holding the LUT file.
    QString filePathWitoutName() const;
    // The same file as filePath(); kept for callers that name it through the group.
    QString filePathinGroup() const;

    QString guid() const { return m_guid; }
    int order() const { return m_order; }

    void setThumbnail(const QImage &thumbnail) { m_thumbnail = thumbnail; }
    QImage thumbnail() const { return m_thumbnail; }
    void setLoadingIndicator(bool on) { m_loadingIndicator = on; }
    bool loadingIndicator() const { return m_loadingIndicator; }
    void setFavorite(bool on) { m_favorite = on; }
    bool isFavorite() const { return m_favorite; }
    void setGroup(LookGroup *group);
    LookGroup *group() const;

    static Look *fromPath(QString root, QString subFolder, QString fileName, QString guidPrefix);
    // Reads a "look" element; null when its file name is not a single path component.
    static Look *fromXml(QXmlStreamReader &reader, QString root, QString subFolder, QString guidPrefix);
    void readNames(QXmlStreamReader &reader);
    void toXml(QXmlStreamWriter &writer) const;
    void writeNames(QXmlStreamWriter &writer) const;

private:
    int m_order = -1;
    QString m_fileName;
    QMap<QString, QString> m_names;
    QString m_guid;
    QPointer<LookGroup> m_group;
    QImage m_thumbnail;
    bool m_loadingIndicator = false;
    bool m_favorite = false;
    QString m_root; // empty: the looks folder
    QString m_subFolder;
};

Q_DECLARE_METATYPE(Look *)

// A group of looks. It owns its looks and deletes them with itself.
class VORELLE_EXPORT LookGroup : public ExpandableGroup
{
    Q_OBJECT

public:
    explicit LookGroup(QObject *parent = nullptr);
    LookGroup(QString name, QObject *parent = nullptr);
    ~LookGroup() override;

    QString name(QString lang = QString()) const override;
    QMap<QString, QString> names() const { return m_names; }
    const QString &uuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }

    QList<Look *> looks() const { return m_looks; }
    void appendLook(Look *look);
    // Removes and deletes the look the index carries in role 257; lookRemoved comes first.
    void removeLook(QModelIndex index);
    Look *look(QString name, QString lang = QString()) const;

    // Lists the LUT files directly in root/subFolder, sorted by file name.
    static LookGroup *fromPath(QString root, QString subFolder, QString guidPrefix);
    static LookGroup *fromXml(QXmlStreamReader &reader, QString root, QString subFolder, QString guidPrefix);
    void readNames(QXmlStreamReader &reader);
    void toXml(QXmlStreamWriter &writer) const;
    void writeNames(QXmlStreamWriter &writer) const;

signals:
    void lookAdded(Look *look);
    void lookRemoved(QModelIndex index);

private:
    QString m_uuid;
    QMap<QString, QString> m_names;
    QList<Look *> m_looks;
};
