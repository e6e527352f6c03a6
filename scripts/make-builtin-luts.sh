#!/bin/sh
# Writes the built-in LUT tree into OUTDIR (the build runs it for bin/lut): one 17-point ".cube"
# file per built-in look-up table and "lutindex.txt", which names the file of each fixed built-in
# identifier (identifiers that are no digest of a shipped path). Each table does what its name
# says; all of them keep black black and neutral greys neutral unless the name asks otherwise.
# Usage: scripts/make-builtin-luts.sh OUTDIR
set -eu
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
OUT=$1
export LC_ALL=C
mkdir -p "$OUT/color" "$OUT/skin" "$OUT/finishing" "$OUT/splitcolor" "$OUT/foliage" "$OUT/skintone"

# identifier, relative path, kind, amount
TABLES='
a6a3452137ae3e0e5bb2bbf6baacce92 color/vibrancy.cube vibrance 0.45
9797fcf45953921075dfb2d373c1e8fd color/neutral-density.cube density 0.45
64ee352e66c75c1cc76fdd4a17c54db4 skin/dark-skin.cube darkskin 1
ce27d4546def1065c939f91a3f50f939 finishing/saturation-minus.cube saturation -0.35
c9349a16c36319d67d3e379f87b1bd75 finishing/saturation-plus.cube saturation 0.35
8e3a0b3100c52d0fd831ecc197cc1d31 finishing/temperature-minus.cube temperature -0.1
a41b6ff52b78417c80598886fb483013 finishing/temperature-plus.cube temperature 0.1
dfc07639510386f5efe7d0820184f2ab finishing/tint-minus.cube tint -0.08
aad5d9869cf2ad59c079e375cc4f8231 finishing/tint-plus.cube tint 0.08
ef0f6b5a6499e293fd67902dff4ccbd0 finishing/vibrance-minus.cube vibrance -0.5
184b5ad4e50a0ef7fcbe7b0de53a1905 finishing/vibrance-plus.cube vibrance 0.5
fad5875b958e9128f5428970bbb23ac7 splitcolor/warm-minus.cube warmside -0.5
0d767528652b0cc648f7a37a8cd24238 splitcolor/warm-plus.cube warmside 0.5
85eaba65db43927fe36c2f8738025564 splitcolor/cold-minus.cube coldside -0.5
0b0ad70beb9a981c0904925b7054203e splitcolor/cold-plus.cube coldside 0.5
7215dd55be396c262099798f7d37f084 foliage/green.cube foliagegreen 1
a5dc5b180d3e730407cdf780dd7e3a8c foliage/brown.cube foliagebrown 1
4f1c2a9e0b7d46e38a5c1d2e3f405162 skintone/type0-fair.cube skintone 0
9a8b7c6d5e4f30211203f4e5d6c7b8a9 skintone/type1-light.cube skintone 1
0d1e2f30415263748596a7b8c9dae0f1 skintone/type2-medium.cube skintone 2
c3b2a1908f7e6d5c4b3a291807f6e5d4 skintone/type3-tan.cube skintone 3
5e6f708192a3b4c5d6e7f80910213243 skintone/type4-deep.cube skintone 4
'

printf '%s' "$TABLES" | awk -v out="$OUT" '
function clamp(v) { return v < 0 ? 0 : (v > 1 ? 1 : v) }
function luma(r, g, b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b }
# Hue in degrees (0 red, 120 green, 240 blue) and chroma of (R, G, B).
function hueOf(r, g, b,   h) {
    h = atan2(sqrt(3) * (g - b), 2 * r - g - b) * 180 / 3.14159265358979
    return h < 0 ? h + 360 : h
}
function chromaOf(r, g, b,   mx, mn) {
    mx = r > g ? (r > b ? r : b) : (g > b ? g : b)
    mn = r < g ? (r < b ? r : b) : (g < b ? g : b)
    return mx - mn
}
# Weight of a hue within width degrees around centre (circular), 1 at the centre.
function hueWeight(h, centre, width,   d) {
    d = h - centre
    while (d > 180) d -= 360
    while (d < -180) d += 360
    d = d / width
    return d * d >= 1 ? 0 : (1 - d * d) * (1 - d * d)
}
function smooth(x, lo, hi,   t) {
    t = (x - lo) / (hi - lo)
    t = t < 0 ? 0 : (t > 1 ? 1 : t)
    return t * t * (3 - 2 * t)
}
# Saturation change by factor f about the luma of the colour.
function saturate(f) { Y = luma(R, G, B); R = Y + (R - Y) * f; G = Y + (G - Y) * f; B = Y + (B - Y) * f }
# The transforms: read R, G, B in 0..1 and leave the result there.
function apply(kind, a,   c, h, w, k, Y, m) {
    if (kind == "saturation") {
        saturate(1 + a)
    } else if (kind == "vibrance") {
        # Muted colours move most; saturated ones little.
        c = chromaOf(R, G, B)
        saturate(1 + a * (1 - c) * (1 - c))
    } else if (kind == "temperature") {
        # Warmer: more red, less blue; cooler: the opposite.
        R = R * (1 + a); B = B * (1 - a)
    } else if (kind == "tint") {
        # Plus towards magenta (less green), minus towards green.
        G = G * (1 - a)
    } else if (kind == "density") {
        # A neutral filter: the same factor on every channel, darkening brighter tones most.
        Y = luma(R, G, B)
        k = 1 - a * Y * Y
        R = R * k; G = G * k; B = B * k
    } else if (kind == "warmside" || kind == "coldside") {
        h = hueOf(R, G, B)
        c = chromaOf(R, G, B)
        w = (kind == "warmside" ? hueWeight(h, 30, 75) : hueWeight(h, 210, 75)) * smooth(c, 0, 0.15)
        saturate(1 + a * w)
    } else if (kind == "foliagegreen") {
        # Greens of leaves and grass: richer and a little brighter.
        h = hueOf(R, G, B)
        w = hueWeight(h, 105, 55) * smooth(chromaOf(R, G, B), 0.02, 0.12)
        saturate(1 + 0.35 * w)
        R = R * (1 + 0.05 * w); G = G * (1 + 0.05 * w); B = B * (1 + 0.05 * w)
    } else if (kind == "foliagebrown") {
        # Autumn leaves and bark: darker orange-brown tones get warmer and richer.
        h = hueOf(R, G, B)
        Y = luma(R, G, B)
        w = hueWeight(h, 35, 35) * smooth(chromaOf(R, G, B), 0.02, 0.12) * (1 - smooth(Y, 0.45, 0.85))
        saturate(1 + 0.3 * w)
        R = R * (1 + 0.04 * w); B = B * (1 - 0.04 * w)
    } else if (kind == "darkskin" || kind == "skintone") {
        # Skin hues (orange, moderately saturated). Dark skin and the deeper types get lifted
        # mid-tones and warmth; the fair types lose a little redness.
        h = hueOf(R, G, B)
        c = chromaOf(R, G, B)
        w = hueWeight(h, 25, 30) * smooth(c, 0.03, 0.12) * (1 - smooth(c, 0.55, 0.8))
        if (kind == "darkskin") { m = 0.25 } else { m = (a - 1.5) * 0.06 }
        if (m > 0) {
            R = R + m * w * R * (1 - R); G = G + m * w * G * (1 - G); B = B + 0.8 * m * w * B * (1 - B)
        } else {
            saturate(1 + m * w)
        }
    }
    R = clamp(R); G = clamp(G); B = clamp(B)
}
NF >= 4 {
    file = out "/" $2
    n = 17
    printf "TITLE \"%s\"\nLUT_3D_SIZE %d\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n", $2, n > file
    for (bi = 0; bi < n; ++bi)
        for (gi = 0; gi < n; ++gi)
            for (ri = 0; ri < n; ++ri) {
                R = ri / (n - 1); G = gi / (n - 1); B = bi / (n - 1)
                apply($3, $4 + 0)
                printf "%.6f %.6f %.6f\n", R, G, B > file
            }
    close(file)
    index_text = index_text $1 " " $2 "\n"
}
END {
    file = out "/lutindex.txt"
    printf "# Fixed built-in identifiers and their files, relative to this folder.\n%s", index_text > file
    close(file)
}
'
