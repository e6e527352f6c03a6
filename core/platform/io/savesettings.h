#pragma once

// Batch output settings: where and under which name a batch writes its files, in which format,
// colour space, size, sharpening and JPEG quality. Twelve of the values persist in
// "SaveSettings.xml" below the shared data folder. The platform's batch output fills one per call
// from a BVXSaveSettings record (params/bvxrecords.h, which gives the meaning of each value).

#include "vorelle_export.h"

#include <QColorSpace>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class VORELLE_EXPORT SaveSettings
{
public:
    SaveSettings(); // the defaults, then the stored values (init)
    void awakeFromNib();

    int iWhereMode = 0;
    bool bSubfolder = false;
    QString sSubfolder;
    int iNameTemplate = 0;
    int iOverwriteMode = 0;
    QString sPrefix;
    int iFileType = 0;
    bool bResize = false;
    int iResizeMode = 0;
    bool bShowDialog = true;
    QString sLastLocations;
    QString _selfFolder; // null: none
    bool _bFixedJpegQuality = false;
    float _fJpegQiality = 0;
    int iColorSpace = 0;
    bool bSharpen = false;
    bool bAutoShapren = false;
    int iCustomW = 0;
    int iCustomH = 0;
    int iSharpen = 0;
    int depth = 0;
    int iDefaultDPI = 0;

    // The defaults (depth and iDefaultDPI untouched), then load.
    void toDefault();
    static QString pathForDataFile();
    void load();
    bool save() const;

    QStringList getSavedLocations() const;
    void setSavedLocations(const QStringList &locations);
    // _selfFolder when iWhereMode is 0, else the first saved location; null when there is none.
    QString saveLocation() const;
    void setSaveLocation(const QString &folder);
    void makeEqualTo(const SaveSettings &other);

    QString getExampleString(const QString &sourcePath) const;
    // The output file for a source, or a null string: no saved location for mode 1, a sub-folder
    // that cannot be made or is not one path component, an existing output under mode 2, or all
    // numbered names taken. The result is never the source file itself.
    QString getOutPath(const QString &sourcePath, int counter) const;
    QSize getScaledSize(int width, int height) const;

    float getJPEGQuality() const;
    void setJPEGQuality(float quality);

    QColorSpace createOutputColorSpace(const QColorSpace &sourceSpace, const QString &proPhotoIccPath) const;
    void disableOriginalColorSpace();

    // Chooses the output resolution: TIFF XResolution/YResolution, else the image's DPIWidth and
    // DPIHeight, else iDefaultDPI (72 below 1); centimetre units are converted to inches.
    void updateResolutionInDictionary(QVariantMap &imageProperties, QVariantMap &tiffDictionary) const;

private:
    QString baseName(const QString &name, int counter) const;
    QString extensionFor(const QString &sourceExtension) const;
};
