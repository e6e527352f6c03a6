/*
 * Builds small colour tables and LUT contexts for the imaging tests, and computes in double
 * precision what the loaders and interpolation kernels must produce. makeGrid samples a Func into
 * a Grid of n³ Rgb entries. The body writers turn a Grid into the table lines of each LUT file
 * format, and contextFor writes the 16-point table of a function straight into a fresh context.
 * refTetrahedral, refTrilinear and refResample16 take coordinates in grid units (0 to n − 1) and
 * give the values that the code under test is compared against.
 */
#pragma once

// Tiny LUT files and contexts made by the tests, and a double-precision reference of the
// interpolations.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/lut3d/lut3d.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace lutfix {

struct Rgb
{
    double r, g, b;
};

using Func = std::function<Rgb(double, double, double)>;

// A table of n points per axis, [red][green][blue], blue fastest.
struct Grid
{
    int n = 0;
    std::vector<Rgb> e;
    // The index is (r × n + g) × n + b, so with n = 16 the entry (1, 2, 3) is element 291.
    const Rgb &at(int r, int g, int b) const { return e[(size_t(r) * n + g) * n + b]; }
    Rgb &at(int r, int g, int b) { return e[(size_t(r) * n + g) * n + b]; }
};

// Samples f at r / (n − 1) on each axis, so the first and last points fall exactly on 0 and 1; n
// must be at least 2 for these coordinates to be finite.
inline Grid makeGrid(int n, const Func &f)
{
    Grid grid;
    grid.n = n;
    grid.e.resize(size_t(n) * n * n);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                grid.at(r, g, b) = f(double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1));
    return grid;
}

// The six tetrahedra of the unit cube, as in the colour-science textbooks.
inline Rgb refTetrahedral(const Grid &t, double pr, double pg, double pb)
{
    const int n = t.n;
    auto cl = [n](double p) { return std::min(std::max(p, 0.0), double(n - 1)); };
    pr = cl(pr);
    pg = cl(pg);
    pb = cl(pb);
    const int r0 = int(pr), g0 = int(pg), b0 = int(pb);
    // At the top edge r0 is already n − 1, so r1 clamps to the same plane and x is 0.
    const int r1 = std::min(r0 + 1, n - 1), g1 = std::min(g0 + 1, n - 1), b1 = std::min(b0 + 1, n - 1);
    const double x = pr - r0, y = pg - g0, z = pb - b0;
    auto c = [&](int R, int G, int B) { return t.at(R ? r1 : r0, G ? g1 : g0, B ? b1 : b0); };
    double w0, w1, w2, w3;
    Rgb a, b, d, e;
    a = c(0, 0, 0);
    e = c(1, 1, 1);
    // Each branch picks the tetrahedron for one ordering of the fractions, and its weights always
    // sum to 1. For example, x = 0.5, y = 0.3, z = 0.1 takes the first branch with weights 0.5,
    // 0.2, 0.2 and 0.1 on corners 000, 100, 110 and 111. Ties fall through to later branches,
    // whose weights then give zero to one corner.
    if (x > y && y > z) {
        w0 = 1 - x, w1 = x - y, w2 = y - z, w3 = z, b = c(1, 0, 0), d = c(1, 1, 0);
    } else if (x > y && x > z) {
        w0 = 1 - x, w1 = x - z, w2 = z - y, w3 = y, b = c(1, 0, 0), d = c(1, 0, 1);
    } else if (x > y) {
        w0 = 1 - z, w1 = z - x, w2 = x - y, w3 = y, b = c(0, 0, 1), d = c(1, 0, 1);
    } else if (z > y) {
        w0 = 1 - z, w1 = z - y, w2 = y - x, w3 = x, b = c(0, 0, 1), d = c(0, 1, 1);
    } else if (z > x) {
        w0 = 1 - y, w1 = y - z, w2 = z - x, w3 = x, b = c(0, 1, 0), d = c(0, 1, 1);
    } else {
        w0 = 1 - y, w1 = y - x, w2 = x - z, w3 = z, b = c(0, 1, 0), d = c(1, 1, 0);
    }
    return {w0 * a.r + w1 * b.r + w2 * d.r + w3 * e.r, w0 * a.g + w1 * b.g + w2 * d.g + w3 * e.g,
            w0 * a.b + w1 * b.b + w2 * d.b + w3 * e.b};
}

// Does not clamp, so callers pass coordinates already within 0..n−1. It interpolates the four red
// edges first, then along green, then along blue.
inline Rgb refTrilinear(const Grid &t, double pr, double pg, double pb)
{
    const int n = t.n;
    const int r0 = int(pr), g0 = int(pg), b0 = int(pb);
    const int r1 = std::min(r0 + 1, n - 1), g1 = std::min(g0 + 1, n - 1), b1 = std::min(b0 + 1, n - 1);
    const double x = pr - r0, y = pg - g0, z = pb - b0;
    auto lerp = [](const Rgb &p, const Rgb &q, double f) {
        return Rgb{p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f};
    };
    const Rgb c00 = lerp(t.at(r0, g0, b0), t.at(r1, g0, b0), x);
    const Rgb c01 = lerp(t.at(r0, g0, b1), t.at(r1, g0, b1), x);
    const Rgb c10 = lerp(t.at(r0, g1, b0), t.at(r1, g1, b0), x);
    const Rgb c11 = lerp(t.at(r0, g1, b1), t.at(r1, g1, b1), x);
    return lerp(lerp(c00, c10, y), lerp(c01, c11, y), z);
}

// The 16-point table that loading a table of grid.n points gives.
inline Grid refResample16(const Grid &src)
{
    // A 16-point source is returned as it is. Any other size is resampled by tetrahedral lookups
    // at i × (n − 1) / 15, so for n = 33 point 15 lands on source index 32.
    if (src.n == 16)
        return src;
    Grid out;
    out.n = 16;
    out.e.resize(4096);
    const double s = double(src.n - 1) / 15.0;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            for (int k = 0; k < 16; ++k)
                out.at(i, j, k) = refTetrahedral(src, i * s, j * s, k * s);
    return out;
}

inline QByteArray num(double v)
{
    // Fixed notation with six decimals, so 0.05 is written as 0.050000.
    return QByteArray::number(v, 'f', 6);
}

// Text of the table lines, in file order: blue outermost and red fastest (cube) or red outermost
// and blue fastest (the other kinds).
inline QByteArray cubeBody(const Grid &grid)
{
    QByteArray out;
    for (int b = 0; b < grid.n; ++b)
        for (int g = 0; g < grid.n; ++g)
            for (int r = 0; r < grid.n; ++r) {
                const Rgb &e = grid.at(r, g, b);
                out += num(e.r) + ' ' + num(e.g) + ' ' + num(e.b) + '\n';
            }
    return out;
}

// Writes entries in storage order, blue fastest.
inline QByteArray datBody(const Grid &grid)
{
    QByteArray out;
    for (const Rgb &e : grid.e)
        out += num(e.r) + ' ' + num(e.g) + ' ' + num(e.b) + '\n';
    return out;
}

// Integer tables: values are rounded to the given maximum; grid is updated to what is written
// divided by divisor, which is what the loader must see.
inline QByteArray intBody(Grid &grid, double maxValue, double divisor, bool withIndex, bool bgr = false)
{
    QByteArray out;
    int index = 0;
    for (Rgb &e : grid.e) {
        // lround rounds ties away from zero: with maxValue 4095, 0.5 becomes code 2048, and the
        // grid then holds 2048 / 4095.
        const long r = std::lround(e.r * maxValue), g = std::lround(e.g * maxValue),
                   b = std::lround(e.b * maxValue);
        e = {r / divisor, g / divisor, b / divisor};
        // With withIndex, every line starts with a running entry number from 0. bgr only changes
        // the order of the three codes on a line, not the order of the entries.
        if (withIndex)
            out += QByteArray::number(index++) + ' ';
        if (bgr)
            out += QByteArray::number(qlonglong(b)) + ' ' + QByteArray::number(qlonglong(g)) + ' ' +
                   QByteArray::number(qlonglong(r)) + '\n';
        else
            out += QByteArray::number(qlonglong(r)) + ' ' + QByteArray::number(qlonglong(g)) + ' ' +
                   QByteArray::number(qlonglong(b)) + '\n';
    }
    return out;
}

// Lets a Context owner release its context through deleteLutContext when it goes out of scope.
struct ContextDeleter
{
    void operator()(AVFilterContext *c) const { deleteLutContext(c); }
};
using Context = std::unique_ptr<AVFilterContext, ContextDeleter>;

// A context holding the 16-point table of a function.
inline Context contextFor(const Func &f)
{
    // Fills the record's [r][g][b] table directly, without any file, and sets lutsize to 16 to
    // match the points written.
    Context c(createLutContext(nullptr));
    const Grid g = makeGrid(16, f);
    for (int r = 0; r < 16; ++r)
        for (int gg = 0; gg < 16; ++gg)
            for (int b = 0; b < 16; ++b) {
                const Rgb &e = g.at(r, gg, b);
                float *t = c->priv->table[r][gg][b];
                t[0] = float(e.r), t[1] = float(e.g), t[2] = float(e.b);
            }
    c->priv->lutsize = 16;
    return c;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Returns true only when the file opens, is truncated and every byte is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A smooth, clearly non-linear colour transform within 0..1.
inline Rgb warm(double r, double g, double b)
{
    return {std::pow(r, 0.8) * 0.9 + 0.05 * g, 0.5 * g + 0.5 * g * g * (1 - b) + 0.1 * b * r,
            std::sqrt(b) * 0.7 + 0.2 * r * g};
}

// Affine, so trilinear and tetrahedral interpolation reproduce it exactly: red out is blue in,
// green out is 1 − red, and blue out is green.
inline Rgb affineSwap(double r, double g, double b)
{
    return {b, 1 - r, g};
}

} // namespace lutfix
