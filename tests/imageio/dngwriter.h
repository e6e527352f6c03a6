/*
 * write() sets the preview directory's tags, reserves one SubIFD slot, writes the preview rows and
 * closes that directory, and libtiff then writes the next directory as the sub-image. mosaicValue
 * is a pure function of position and size, so tests can recompute every expected raw sample.
 * Options holds the sizes, orientation, preview compression and camera names. Each failure closes
 * the file and returns false.
 */
#pragma once

// Writes small synthetic DNG files with libtiff: IFD 0 is an 8-bit RGB preview, its sub-IFD a
// 16-bit RGGB Bayer mosaic of a smooth colour pattern. Used by the raw tests and benchmarks.

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dngfixture {

struct Options
{
    int width = 64;
    int height = 48;
    int previewWidth = 16;
    int previewHeight = 12;
    // Written to the preview directory only.
    int orientation = 1;
    bool jpegPreview = false; // the preview JPEG-compressed (YCbCr), else uncompressed RGB
    const char *make = "Vorelle";
    const char *model = "Test Body";
};

// The mosaic value of a pixel: a gradient per colour plane, in 12 bits.
inline uint16_t mosaicValue(int x, int y, int w, int h)
{
    // Even row and even column is red, odd row and odd column blue, the other two sites green,
    // matching the CFA pattern written below.
    const bool evenRow = (y % 2) == 0, evenCol = (x % 2) == 0;
    const double fx = double(x) / w, fy = double(y) / h;
    double v;
    if (evenRow && evenCol)
        v = 0.2 + 0.6 * fx; // red
    else if (!evenRow && !evenCol)
        v = 0.8 - 0.6 * fy; // blue
    else
        v = 0.3 + 0.4 * (fx + fy) / 2; // green
    // v stays within 0.2 to 0.8, so samples range from 256 + 700 = 956 to 256 + 2800 = 3056,
    // inside the black and white levels set below; pixel (0, 0) gives 956.
    return uint16_t(std::lround(256 + v * 3500));
}

inline bool write(const std::string &path, const Options &o = Options())
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    // IFD 0: the preview with the camera description.
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(o.previewWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(o.previewHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    if (o.jpegPreview) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
        // Lets the RGB rows below be handed to libtiff, which converts them to YCbCr for the JPEG
        // codec.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0); // complete JPEG streams, as cameras write them
        // One strip covers the whole preview, so it becomes a single JPEG stream.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(o.previewHeight));
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    }
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(o.orientation));
    TIFFSetField(tif, TIFFTAG_MAKE, o.make);
    TIFFSetField(tif, TIFFTAG_MODEL, o.model);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, dngVersion);
    const std::string unique = std::string(o.make) + " " + o.model;
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
    const float colorMatrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, uint16_t(9), colorMatrix);
    const float neutral[3] = {0.5f, 1.0f, 0.7f};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, uint16_t(3), neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(21));
    // With SUBIFD set, libtiff writes the next directory as the sub-IFD and stores its real offset
    // in place of this 0.
    uint64_t subOffset = 0;
    TIFFSetField(tif, TIFFTAG_SUBIFD, uint16_t(1), &subOffset);
    std::vector<uint8_t> prow(size_t(o.previewWidth) * 3);
    for (int y = 0; y < o.previewHeight; ++y) {
        for (int x = 0; x < o.previewWidth; ++x) {
            // Red ramps left to right from 40, blue top to bottom, and green is fixed at 120; with
            // width 16, x = 8 gives red 40 + 1600 / 16 = 140.
            prow[size_t(x) * 3] = uint8_t(40 + 200 * x / o.previewWidth);
            prow[size_t(x) * 3 + 1] = uint8_t(120);
            prow[size_t(x) * 3 + 2] = uint8_t(40 + 200 * y / o.previewHeight);
        }
        if (TIFFWriteScanline(tif, prow.data(), uint32_t(y), 0) < 0) {
            TIFFClose(tif);
            return false;
        }
    }
    // Closes IFD 0; every tag set after this belongs to the sub-IFD.
    if (!TIFFWriteDirectory(tif)) {
        TIFFClose(tif);
        return false;
    }
    // Sub-IFD: the Bayer mosaic.
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(0));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(o.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(o.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(32803)); // CFA
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(o.height));
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    // 2x2 layout red, green / green, blue, using colour codes 0, 1 and 2 for red, green and blue.
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    // The white level of 4095 and black level of 256 bracket the 956 to 3056 range that
    // mosaicValue produces.
    const uint32_t white = 4095;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, uint32_t(1), &white);
    const float black = 256;
    TIFFSetField(tif, TIFFTAG_BLACKLEVEL, uint32_t(1), &black);
    std::vector<uint16_t> row(size_t(o.width));
    for (int y = 0; y < o.height; ++y) {
        for (int x = 0; x < o.width; ++x)
            row[size_t(x)] = mosaicValue(x, y, o.width, o.height);
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(tif);
            return false;
        }
    }
    // The file is closed whether or not the final directory was written.
    const bool ok = TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

} // namespace dngfixture
