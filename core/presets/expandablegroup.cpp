/*
 * Stores the expanded flag and emits statusChanged only when it actually changes.
 */
#include "presets/expandablegroup.h"

ExpandableGroup::ExpandableGroup(QObject *parent) : QObject(parent) {}

void ExpandableGroup::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit statusChanged(expanded);
}
