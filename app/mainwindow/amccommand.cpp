/*
 * Turns the words checkupdate, show, install and uploadevents into their commands by testing each
 * in turn; any other word gives AMCNone.
 */
#include "mainwindow/amccommand.h"

AMCCommand commandFromString(const QString &word)
{
    if (word == QLatin1String("checkupdate"))
        return AMCCheckUpdate;
    if (word == QLatin1String("show"))
        return AMCShow;
    if (word == QLatin1String("install"))
        return AMCInstall;
    if (word == QLatin1String("uploadevents"))
        return AMCUploadEvents;
    return AMCNone;
}
