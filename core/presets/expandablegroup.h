#pragma once

// Base of every group the editor shows as a collapsible section: the expanded state and its
// change signal; each group supplies its display name.

#include "vorelle_export.h"

#include <QObject>
#include <QString>

class VORELLE_EXPORT ExpandableGroup : public QObject
{
    Q_OBJECT

public:
    explicit ExpandableGroup(QObject *parent = nullptr);

    void setExpanded(bool expanded);
    void expand() { setExpanded(true); }
    void collapse() { setExpanded(false); }
    bool isExpanded() const { return m_expanded; }

    virtual QString name(QString lang = QString()) const = 0;

signals:
    void statusChanged(bool expanded);

private:
    bool m_expanded = false;
};
