// A second room painter, written apart from the app's from the room's description alone, and
// the two compared byte for byte. It keeps the working canvas as three 32-bit floats a pixel and
// a lit flag, as the description does, and stores every piece's result back into it.
#include "app/ui/studio_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ondrel::app {
namespace {

namespace reference {

using i64 = std::int64_t;

long nearest(double v) { return std::lround(v); }  // halves away from zero
// Rounds towards minus infinity, so -0.3 gives -1 where a plain cast would give 0. Planks left of
// the room's centre have negative numbers and depend on this.
long down(double v) { return static_cast<long>(std::floor(v)); }

// A repeatable hash of a pair of whole numbers, from 0.000 to 0.999 in steps of a thousandth. The
// same pair gives the same value, so a plank or a rug cell can ask again for its own number.
// Because 1 is never reached, down(noise * 6) stays within 0 to 5 and can index six colours.
double noise(i64 x, i64 y) {
    i64 v = (x * 73856093) ^ (y * 19349663) ^ 0x5BD1E995;
    // The product can pass 64 bits, so it is taken unsigned, where wrapping is defined. The mask
    // on the next line leaves 31 bits and no sign, which keeps the remainder below from going
    // negative.
    const std::uint64_t product = static_cast<std::uint64_t>(v ^ (v >> 13)) * 1274126177ULL;
    v = static_cast<i64>(product) & 0x7FFFFFFF;
    v = v ^ (v >> 16);
    return static_cast<double>(v % 1000) / 1000.0;
}

// The dither threshold of a pixel, from 0.5/16 to 15.5/16, repeating every four columns and rows.
// A fraction of 0 therefore passes at no pixel. The double remainder brings negative coordinates
// into range: column -1 falls on entry 3.
double bayerThreshold(long col, long row) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[((row % 4) + 4) % 4][((col % 4) + 4) % 4] + 0.5) / 16.0;
}

// Picks between two neighbouring ramp colours by dithering and does not blend them. With six
// colours and t = 0.5, s is 2.5: colour 3 goes to the 8 of 16 cells whose threshold is below 0.5,
// colour 2 to the rest. t must lie within 0 to 1, since k has no lower bound of its own.
std::uint32_t rampAt(const std::vector<std::uint32_t>& ramp, double t, long col, long row) {
    const double s = t * static_cast<double>(ramp.size() - 1);
    const long k = down(s);
    const long idx = (s - static_cast<double>(k)) > bayerThreshold(col, row)
                         ? std::min<long>(static_cast<long>(ramp.size()) - 1, k + 1)
                         : k;
    return ramp[static_cast<std::size_t>(idx)];
}

// Colours are kept row by row as floats on the 0 to 255 scale and may pass 255 while light is
// added; rounding and clamping wait until bytes(). The lit flag marks sky and other glowing
// pixels, which the haze, the beam and the vignette treat more gently.
struct Canvas {
    long W, H;
    // r must stay declared ahead of g, b and lit, because the constructor sizes those from
    // r.size() and members are initialised in the order of declaration.
    std::vector<float> r, g, b;
    std::vector<unsigned char> lit;
    Canvas(long w, long h)
        : W(w), H(h), r(static_cast<std::size_t>(w * h)), g(r.size()), b(r.size()), lit(r.size()) {}
    std::size_t idx(long x, long y) const { return static_cast<std::size_t>(y * W + x); }
    bool in(long x, long y) const { return x >= 0 && x < W && y >= 0 && y < H; }
    // Pixels outside the canvas are dropped, so shapes may hang over its edges. The lit flag is
    // replaced along with the colour: an unlit piece drawn over the sky, such as a window bar,
    // takes the flag away.
    void put(long x, long y, std::uint32_t c, bool isLit = false) {
        if (!in(x, y)) return;
        const std::size_t i = idx(x, y);
        r[i] = static_cast<float>((c >> 16) & 255);
        g[i] = static_cast<float>((c >> 8) & 255);
        b[i] = static_cast<float>(c & 255);
        lit[i] = isLit;
    }
    // Goes through put, so a box is clipped to the canvas and leaves its pixels unlit. A width or
    // height of zero or less paints nothing.
    void box(long x, long y, long w, long h, std::uint32_t c) {
        for (long yy = y; yy < y + h; ++yy)
            for (long xx = x; xx < x + w; ++xx) put(xx, yy, c);
    }
};

// The channels are not masked, so each must already lie within 0 to 255 or it spills into its
// neighbour.
std::uint32_t pack(long r, long g, long b) {
    return static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
}

// _mixTo on a 24-bit colour.
std::uint32_t toward(std::uint32_t c, int tr, int tg, int tb, double f) {
    // The channels are signed longs so that a target darker than the colour gives a negative
    // difference. Halfway from red 38 to 58 gives 48.
    const long r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return pack(nearest(r + (tr - r) * f), nearest(g + (tg - g) * f), nearest(b + (tb - b) * f));
}

// The row of the skyline at a column of the window; a smaller row is higher. The width w is split
// into six sections, each with its own height above base. With w = 109, column 64 lies in section
// 3 at p = 9.5, close to the section's middle, so q is 3 and the line stands 3 + 8 = 11 rows above
// base.
long roof(long col, long w, long base) {
    static const long heights[7] = {3, 6, 2, 8, 4, 5, 3};
    const long s = (col * 6) / w;
    const long e = heights[s % 7];
    const double p = static_cast<double>(col) - static_cast<double>(w) * static_cast<double>(s) / 6.0;
    long line;
    if (s == 3) {
        // Distance from the middle of the section, which is w/6 wide. The gable is 3 rows high
        // there and loses one row for each column away, down to none.
        const double g = std::fabs(p - static_cast<double>(w) / 12.0);
        long q = nearest(3.0 - g);
        if (q < 0) q = 0;
        if (q > 3) q = 3;
        line = base - (q + e);
    } else {
        line = base - e;
    }
    // Consecutive columns step p by one, so each of these two tests raises at most a single
    // column. A section too narrow to hold that column goes without it.
    if (s == 1 && nearest(p) == 4) line -= 3;
    if (s == 4 && nearest(p) == 6) line -= 2;
    return line;
}

// Paints the room back to front. n is the first floor row and L the row that the window and poster
// try to stay 6 rows above; a null rug leaves the rug out. The order of the pieces matters: each
// one overwrites or reads back what the earlier ones stored, and the light steps at the end need
// the lit flags that the window sets.
Canvas paint(long W, long H, long n, long L, const RoomRug* rug, bool day) {
    Canvas cv(W, H);
    const std::uint32_t groove = day ? 0x817D76 : 0x1A1720, odd = day ? 0xA9A39A : 0x26212C,
                        even = day ? 0xB6B0A6 : 0x2A2530, railDark = day ? 0x655F58 : 0x18151C,
                        railLight = day ? 0xD8D0C2 : 0x3A3440, skirting = day ? 0x70685D : 0x1E191B,
                        skirtingTop = day ? 0xD2C3AA : 0x40363A, outer = day ? 0x413A32 : 0x140E0C,
                        inner = day ? 0x796C5D : 0x3A2A22, frameHi = day ? 0xB6A58E : 0x5E4636,
                        sill = day ? 0x9B8C76 : 0x4A372B, sillTop = day ? 0xD1C09F : 0x7A5E4A,
                        sillShadow = day ? 0x5E5348 : 0x120D0B, roofRow = day ? 0x65707A : 0x2E1834,
                        buildings = day ? 0x46505A : 0x170D1E, skyWin = day ? 0xC8D6D6 : 0xE0A050;

    // 1. wall
    const long P = std::max<long>(W / 8, 18);
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < W; ++j) {
            // c is the column within a wall panel and e the panel's number. At W = 640 a panel is
            // 80 columns wide, so column 165 has c = 5 and e = 2 and takes the even colour. Column
            // 0 of a panel is the groove, column 1 its lightened edge.
            const long c = j % P, e = j / P;
            std::uint32_t col = c == 0 ? groove : (e % 2 == 1 ? odd : even);
            if (c == 1) col = day ? toward(col, 212, 206, 194, 0.5) : toward(col, 58, 52, 64, 0.5);
            // About six pixels in a hundred, those with noise of 0.941 or more, are darkened by a
            // tenth.
            if (noise(j, i) > 0.94)
                col = pack(nearest(((col >> 16) & 255) * 0.9), nearest(((col >> 8) & 255) * 0.9), nearest((col & 255) * 0.9));
            cv.put(j, i, col);
        }
    // 2. picture rail
    const long r = std::max<long>(nearest(0.07 * n), 3);
    cv.box(0, r, W, 1, railDark);
    cv.box(0, r + 1, W, 1, railLight);
    // 3. skirting
    cv.box(0, n - 4, W, 4, skirting);
    // Drawn after the skirting because it replaces the skirting's top row.
    cv.box(0, n - 4, W, 1, skirtingTop);
    // 4. window
    const long ww = std::max<long>(nearest(0.17 * W), 30);
    const long wx = nearest(0.075 * W);
    // T is the highest row the window and poster may start on, six below the rail; A is the wall's
    // height below the rail's first row and caps how tall both may be.
    const long T = r + 6, A = n - r;
    const long wh = std::max<long>(std::min<long>(nearest(1.22 * ww), A - 18), 20);
    long bottom = L - 6;
    // When the window does not fit between T and L, its foot is set from the floor line instead.
    // With n = 150 and L = 90, T is 17 and wh 121: 84 - 121 lies above T, so bottom becomes 124,
    // and the max below then holds the top at 17.
    if (bottom - wh < T) bottom = n - 26;
    const long wy = std::max<long>(T, bottom - wh);
    {
        const long x = wx, y = wy;
        // The frame is made of nested filled boxes, the larger first, and the sky then fills the
        // middle. Drawn in another order, the outer box would cover the rest.
        cv.box(x - 3, y - 3, ww + 6, wh + 6, outer);
        cv.box(x - 2, y - 2, ww + 4, wh + 4, inner);
        cv.box(x - 2, y - 2, ww + 4, 1, frameHi);
        cv.box(x - 2, y - 2, 1, wh + 4, frameHi);
        // sky
        const std::vector<std::uint32_t> ramp =
            day ? std::vector<std::uint32_t>{0x82B8E4, 0x94C5E9, 0xA9D2EC, 0xC2DDEE, 0xD8E7F0, 0xE9EFEA}
                : std::vector<std::uint32_t>{0x1E1438, 0x281845, 0x381D55, 0x50235F, 0x6E2A66, 0x963565,
                                             0xC04C55, 0xE06A40, 0xF28E3A, 0xF8B84E, 0xFCD670};
        // The skyline's base, as a count of rows below the window's top; roofs rise from here.
        const long cBase = nearest(0.82 * wh);
        const long sunCol = x + nearest(0.66 * ww);
        // By day the sun stands high in the window. In the evening its centre is two rows above
        // the skyline's base, so the roofs hide its lower part, as the disc is painted on sky
        // pixels only.
        const long sunRow = day ? y + nearest(0.22 * wh) : y + cBase - 2;
        const double radius = static_cast<double>(std::max<long>(nearest(0.12 * ww), 3));
        for (long j = 0; j < ww; ++j) {
            const long B = roof(j, ww, y + cBase);
            for (long i = 0; i < wh; ++i) {
                const long gx = x + j, gy = y + i;
                if (gy < B) {
                    double t = static_cast<double>(i) / static_cast<double>(cBase);
                    t = std::min(std::max(t, 0.0), 0.999);
                    std::uint32_t col = rampAt(ramp, t, gx, gy);
                    // Distance is measured to the sun's centre. The core ends 1.2 pixels short of
                    // the radius and a darker ring fills the rest.
                    const double dist = std::sqrt(static_cast<double>((gx - sunCol) * (gx - sunCol) + (gy - sunRow) * (gy - sunRow)));
                    if (dist < radius - 1.2) col = 0xFFF8CE;
                    else if (dist < radius) col = 0xF7D77A;
                    // Sky and sun are stored as lit; the roof row and the buildings below are not,
                    // so they take the full haze and vignette.
                    cv.put(gx, gy, col, true);
                } else if (gy == B) {
                    cv.put(gx, gy, roofRow);
                } else {
                    cv.put(gx, gy, buildings);
                }
            }
        }
        // Candidate windows stand every fourth column, three rows under the roof line there, and
        // about half are kept by noise. They are lit, unlike the walls around them.
        for (long col = 3; col < ww - 3; col += 4) {
            const long row = roof(col, ww, y + cBase) + 3;
            if (row >= y && row < y + wh && noise(col, 7) > 0.5) cv.put(x + col, row, skyWin, true);
        }
        if (!day) {
            const double stars[3][2] = {{0.16, 0.08}, {0.8, 0.06}, {0.38, 0.2}};
            for (const auto& s : stars) cv.put(x + nearest(ww * s[0]), y + nearest(wh * s[1]), 0xF0E6FF, true);
        }
        // The bars come after sky, stars and buildings and go through box, which also clears the
        // lit flag beneath them.
        cv.box(x + ww / 2 - 1, y, 2, wh, inner);
        cv.box(x + ww / 2, y, 1, wh, outer);
        const long k = nearest(0.4 * wh);
        cv.box(x, y + k, ww, 2, inner);
        cv.box(x, y + k + 1, ww, 1, outer);
        cv.box(x - 6, y + wh + 3, ww + 12, 3, sill);
        cv.box(x - 6, y + wh + 3, ww + 12, 1, sillTop);
        cv.box(x - 5, y + wh + 6, ww + 10, 1, sillShadow);
    }
    // 5. poster
    long pw = std::max<long>(nearest(0.115 * W), 24);
    long ph = std::min<long>(nearest(1.32 * pw), A - 16);
    // The rows left between T and the poster's lowest edge. When too few, the poster shrinks in
    // proportion: with L = 90 and T = 17 there are 67 rows, which gives a poster of 51 by 67 in
    // place of 74 by 98.
    const long freeRows = (L - 6) - T;
    if (freeRows < ph) {
        pw = nearest(freeRows / 1.32);
        ph = freeRows;
    }
    // A poster narrower than 18 columns is left out. This also covers a wall with no free rows,
    // where pw comes out at zero or less.
    if (pw > 17) {
        const long x = nearest(0.47 * W);
        // The poster hangs a third of the height difference below the window's top, held between T
        // and the lower limit. With wy = 149, wh = 133 and ph = 98 that is row 160. The lower
        // limit cannot lie above T, because ph was cut to freeRows.
        const long y = std::min<long>(std::max<long>(T, wy + (wh - ph) / 3), (L - 6) - ph);
        cv.box(x - 2, y - 2, pw + 4, ph + 4, 0x0C0A0E);
        cv.box(x - 1, y - 1, pw + 2, ph + 2, 0x1C1820);
        cv.box(x, y, pw, ph, 0xE2D6C0);
        const long iw = pw - 4, pic = nearest(0.76 * ph);
        // Within the picture, s is the row where sky meets water, f the sun's column and R its
        // radius.
        const long s = nearest(0.58 * pic), f = nearest(0.58 * iw), R = std::max<long>(iw / 5, 3);
        const std::uint32_t sky[6] = {0xF7C860, 0xF3A052, 0xE8785A, 0xCC5468, 0x8C3C70, 0x55306A};
        for (long row = 0; row < pic; ++row)
            for (long col = 0; col < iw; ++col) {
                const long gx = x + 2 + col, gy = y + 2 + row;
                if (row < s) {
                    // t falls from 5 in the top row to just above 0 at the water, so the sky list
                    // reads from the horizon upwards. With s = 43, row 21 gives t = 2.56, and nine
                    // of sixteen dither cells take colour 3, the others colour 2.
                    const double t = (1.0 - static_cast<double>(row) / static_cast<double>(s)) * 5.0;
                    long idx = down(t);
                    if (t - static_cast<double>(idx) > bayerThreshold(gx, gy)) idx += 1;
                    if (idx > 5) idx = 5;
                    cv.put(gx, gy, sky[idx]);
                } else {
                    const long k = row - s;
                    std::uint32_t col2 = k <= 1 ? 0x3C4C80 : (k <= 4 ? 0x2E3C6C : 0x243058);
                    // The sun's reflection, on every other row. It narrows by one column a row on
                    // each side, down to one, and the 3 * k term shifts the gap in every fourth
                    // column from row to row.
                    if (k % 2 == 0 && std::labs(col - f) <= std::max<long>(iw / 6 - k, 1) && (x + 2 + col + 3 * k) % 4 != 0)
                        col2 = 0xF6B860;
                    cv.put(gx, gy, col2);
                }
            }
        // Stops at row -1, so only the half of the disc above the water is drawn.
        for (long row = -R; row <= -1; ++row)
            for (long col = -R; col <= R; ++col)
                if (row * row + col * col <= R * R) cv.put(x + 2 + f + col, y + 2 + s + row, 0xFFE8A0);
        const long m = nearest(0.72 * pic);
        long tx = 0, ty = 0;
        for (long k = 0; k < m; ++k) {
            // The trunk leans right by a column every four rows and bends up to three more. Each
            // division truncates on its own, so the terms must not be merged. After the loop tx
            // and ty hold the trunk's top, from which the leaves are drawn.
            tx = x + (3 * k * k) / (m * m) + k / 4 + 4;
            ty = (y + 2 + pic - 1) - k;
            cv.put(tx, ty, 0x1A0F1E);
            cv.put(tx + 1, ty, 0x1A0F1E);
        }
        if (m > 0) {
            const long J = std::max<long>(iw / 3, 4);
            for (long u = -1; u <= 1; u += 2)
                for (long j = 1; j <= J; ++j) {
                    // w runs from 1/J to 1 along a leaf. The first two strokes droop with its
                    // square, by 5 and 4 rows at the tip; the third is shorter, spreads at half
                    // the rate and arches upwards.
                    const double w = static_cast<double>(j) / static_cast<double>(J);
                    cv.put(tx + u * j, ty + nearest(5 * w * w), 0x1A0F1E);
                    cv.put(tx + u * j, ty - 1 + nearest(4 * w * w), 0x1A0F1E);
                    if (static_cast<double>(j) < 0.7 * static_cast<double>(J))
                        cv.put(tx + (u * j) / 2, ty - nearest(j * (1 - w) * 0.9) - 1, 0x1A0F1E);
                }
            cv.box(tx - 1, ty - 1, 3, 2, 0x1A0F1E);
        }
        cv.box(x + 2, y + pic, iw, 2, 0x2A1828);
        // Spreads the two caption lines over the margin under the picture; at least one row is
        // kept when the margin is thin.
        const long q = std::max<long>((ph - pic - 5) / 2, 1);
        cv.box(x + 2 + iw / 5, y + 2 + pic + q, nearest(0.6 * iw), 1, 0x6A5248);
        cv.box(x + 2 + iw / 3, y + pic + q + 4, nearest(0.34 * iw), 1, 0x9A8070);
    }
    // 6. floor
    const double eye = n - (H - n) * 1.1;
    const double Wd = static_cast<double>(W);
    // Which plank a pixel belongs to, seen in perspective. b is 0 at the eye line and 1 at the
    // canvas's bottom edge. The eye line lies above the floor by 1.1 times the floor's height, so
    // b stays above 0.5 on floor rows and the division is sound. Planks are W/12 wide at the
    // bottom edge and are counted from the middle, so those on the left are negative.
    const auto plankAt = [&](long j, long i) {
        const double b = (i + 0.5 - eye) / (H - eye);
        return (j + 0.5 - Wd / 2) / b / (Wd / 12);
    };
    // Which board along its plank the pixel lies on. 1/b grows with distance, so boards look
    // shorter towards the wall. The plank's own noise shifts its joints by up to three boards,
    // which keeps neighbouring planks from ending in line.
    const auto boardAt = [&](long j, long i) {
        const double b = (i + 0.5 - eye) / (H - eye);
        const long d = down(plankAt(j, i));
        return down(2.2 / b + noise(d, 3) * 3);
    };
    const std::uint32_t boards[6] = {0x5A402C, 0x4E3726, 0x604430, 0x553B29, 0x4A3322, 0x5C412D};
    for (long i = n; i < H; ++i)
        for (long j = 0; j < W; ++j) {
            const double c = plankAt(j, i);
            const long d = down(c);
            const long l = boardAt(j, i);
            std::uint32_t col = boards[down(noise(d, l) * 6)];
            // Grain: each board has one darker strip out of five across its plank, chosen by
            // noise, and about a third of the rows in it are left out.
            if (down((c - static_cast<double>(d)) * 5) == down(noise(d, l + 5) * 5) && noise(l + 7 * d, i) > 0.35)
                col = toward(col, 46, 32, 21, 0.22);
            // The order settles which mark wins: a joint or plank change below replaces the seam's
            // colour, and the light edge is then mixed into whatever is there. A seam is the last
            // pixel of its plank, the light edge the first of the next.
            if (down(plankAt(j + 1, i)) != d) col = 0x1E140D;
            if (i > n + 2 && (down(plankAt(j, i + 1)) != d || boardAt(j, i + 1) != l)) col = 0x24180F;
            if (j > 0 && down(plankAt(j - 1, i)) != d) col = toward(col, 138, 106, 80, 0.35);
            cv.put(j, i, col);
        }
    const double foot[4] = {0.5, 0.63, 0.76, 0.89};
    for (long k = 0; k < 4; ++k) {
        if (n + k >= H) break;
        for (long j = 0; j < W; ++j) {
            const std::size_t at = cv.idx(j, n + k);
            // The shadow at the foot of the wall scales the stored floats directly, without going
            // through put, so nothing is rounded to whole colour values here.
            cv.r[at] = static_cast<float>(cv.r[at] * foot[k]);
            cv.g[at] = static_cast<float>(cv.g[at] * foot[k]);
            cv.b[at] = static_cast<float>(cv.b[at] * foot[k]);
        }
    }
    // 7. rug
    if (rug != nullptr) {
        const auto sOf = [&](double yy) { return (yy - eye) / (H - eye); };
        // The rug's left edge and width are taken at its top row and divided by that row's scale,
        // giving sizes as they would be at the canvas's bottom edge. Dividing by the scale of each
        // row later brings them back.
        const double lw = (rug->centre - rug->halfWidth - Wd / 2) / sOf(rug->top);
        const double ws = 2.0 * rug->halfWidth / sOf(rug->top);
        // Depth is the inverse of a row's scale, so it changes evenly along the floor although the
        // rows do not.
        const double nearDepth = 1 / sOf(rug->bottom), farDepth = 1 / sOf(rug->top);
        // Starts a row early and ends two late so that the fringe beyond both ends is reached, but
        // stays within the floor.
        for (long i = std::max<long>(n, rug->top - 1); i < H && i <= rug->bottom + 2; ++i) {
            const double rr = sOf(i + 0.5);
            // v is 0 at the rug's near end and 1 at its far end, and a below is 0 at the left edge
            // and 1 at the right. The haze therefore grows from 0.18 near to 0.48 far, and worn
            // specks are more frequent near (threshold 0.84) than far (0.90).
            const double v = (1 / rr - nearDepth) / (farDepth - nearDepth);
            const double haze = 0.3 * v + 0.18;
            const double speck = 0.9 - (1 - v) * 0.06;
            for (long j = 0; j < W; ++j) {
                const double a = ((j + 0.5 - Wd / 2) / rr - lw) / ws;
                const bool fringeRow = (v > -0.05 && v < 0) || (v > 1 && v < 1.03);
                if (a >= 0.02 && a <= 0.98 && fringeRow) {
                    // The fringe is cut into sixtieths of the width and every other one is drawn;
                    // the gaps keep the floor's colour.
                    if (down(60 * a) % 2 == 0) cv.put(j, i, 0x7A6C58);
                    continue;
                }
                if (!(a >= 0 && a <= 1 && v >= 0 && v <= 1)) continue;
                // The pattern is a grid of 26 by 13 cells and k is a cell's distance from the
                // nearest edge. At exactly a = 1, cx is 26 and k is -1, which the test for k <= 0
                // takes as border.
                const long cx = down(26 * a), cy = down(13 * v);
                const long k = std::min(std::min(cx, 25 - cx), std::min(cy, 12 - cy));
                std::uint32_t col;
                if (k <= 0) {
                    col = 0x3A2620;
                } else if (k == 1) {
                    // Down the two side columns the border's pattern is counted by rows, along the
                    // ends by columns, so every third cell is marked on all four sides.
                    const long g = (cx == 1 || cx == 24) ? cy : cx;
                    col = g % 3 == 1 ? 0x8A6838 : 0x2E3048;
                } else if (k == 2) {
                    col = 0x9A8868;
                } else {
                    // Distance from the rug's centre, which lies between cell columns 12 and 13
                    // and on cell row 6, giving nested diamonds. Cell (12, 6) has z = 0.28 and is
                    // in the innermost; cell (12, 9) has 3.28 and is in the outer band.
                    const double z = std::fabs(cx - 12.5) / 1.8 + std::fabs(static_cast<double>(cy - 6));
                    if (z < 1.5) col = 0x8A6838;
                    else if (z < 2.6) col = 0x2E3048;
                    else if (z < 3.4) col = 0x9A8868;
                    else col = (cx % 4 == 0 && cy % 4 == 0) ? 0x2E3048 : 0x6A3026;
                }
                if (noise(j + 13 * cx, i + 7 * cy) > speck) col = toward(col, 106, 90, 72, 0.45);
                cv.put(j, i, toward(col, 42, 32, 38, haze));
            }
        }
    }
    // 8. haze
    for (long row = 0; row < H; ++row)
        for (long col = 0; col < W; ++col) {
            double h, d;
            if (row < n) {
                h = day ? 0.12 : 0.42;
                d = day ? 0.02 : 0.1;
            } else {
                // F is 1 in the first floor row and falls towards the viewer, so haze and
                // darkening are strongest at the wall and fade down the floor.
                const double F = 1 - static_cast<double>(row - n) / static_cast<double>(std::max<long>(H - n, 1));
                h = (day ? 0.12 : 0.42) * std::pow(F, 1.6);
                d = (day ? 0.02 : 0.1) * F;
            }
            const std::size_t at = cv.idx(col, row);
            // Lit pixels keep under a third of the haze and are not darkened, so the window stays
            // bright in the room.
            if (cv.lit[at]) {
                h *= 0.3;
                d = 0;
            }
            // The brightness is taken before the loop because the loop overwrites the channels it
            // is computed from.
            const double Y = 0.3 * cv.r[at] + 0.59 * cv.g[at] + 0.11 * cv.b[at];
            float* ch[3] = {&cv.r[at], &cv.g[at], &cv.b[at]};
            const double hazeColour[3] = {24, 22, 34};
            for (int c = 0; c < 3; ++c) {
                // First part of the colour is drained to grey, then the result is mixed with the
                // haze colour and darkened. On an evening wall a grey of 100 gives red (100 - 76 *
                // 0.42) * 0.9, about 61.3.
                const double c1 = *ch[c] + (Y - *ch[c]) * h * 0.7;
                *ch[c] = static_cast<float>((c1 + (hazeColour[c] - c1) * h) * (1 - d));
            }
        }
    // 9. beam and dust
    {
        const double tint[3] = {255.0, day ? 244.0 : 160.0, day ? 202.0 : 85.0};
        // The beam runs from a row in the upper part of the window to floorLine; the bright patch
        // on the floor lies between patchTop and floorLine.
        const double top = wy + 0.15 * wh;
        const double floorLine = n + 0.42 * (H - n);
        const double patchTop = n + 0.05 * (H - n);
        const double span = floorLine - top, ps = floorLine - patchTop;
        const double crossRow = patchTop + 0.4 * ps;
        const double px0 = wx + 0.08 * ww;
        const double sl = px0 + 0.4 * ps, sr = sl + 1.5 * ww;
        // The beam's left and right edges at a height a, from 0 at the top to 1 at the floor line.
        // They start at the window's sides and slide right, the right one further, so the beam
        // widens.
        const auto edgeD = [&](double a) { return wx + (sl - wx) * a; };
        const auto edgeI = [&](double a) { return (wx + ww) + (sr - wx - ww) * a; };
        // The first row may lie just above top, so A is clamped to 0 there; below the floor line
        // it stays at 1.
        for (long i = down(top); i < H; ++i) {
            const double A = std::min(std::max((i - top) / span, 0.0), 1.0);
            for (long j = 0; j < W; ++j) {
                double amount = 0;
                const std::size_t at = cv.idx(j, i);
                if (i < floorLine) {
                    const double D = edgeD(A), I = edgeI(A);
                    // Brightest along the beam's middle and nothing at its edges, weakening by 45
                    // per cent on the way down. The range test keeps the sine from going negative,
                    // which pow could not raise to 1.5. The window with its frame and sill is left
                    // out, so the beam shows only beside and below it.
                    if (j >= D && j <= I && !(i < wy + wh + 7 && j < wx + ww + 4) && !cv.lit[at])
                        amount += (day ? 0.34 : 0.24) * std::pow(std::sin(M_PI * (j - D) / (I - D)), 1.5) * (1 - 0.45 * A);
                }
                if (i >= patchTop && i <= floorLine) {
                    // The patch slants right by 0.8 columns a row and widens by 60 per cent from
                    // top to bottom.
                    const double E = px0 + 0.8 * (i - patchTop);
                    const double F = E + ww * (1 + 0.6 * (i - patchTop) / ps);
                    if (j >= E && j <= F) {
                        // q rises from 0 at the patch's border to 1 two pixels inside; in between,
                        // the dither threshold decides, which frays the edge.
                        double q = std::min(std::min((j - E) / 2, (F - j) / 2), std::min(i - patchTop, floorLine - i) / 2);
                        q = std::min(std::max(q, 0.0), 1.0);
                        if (j > E && (q >= 1 || q > bayerThreshold(j, i))) {
                            // The shadow of the window's cross: a thin upright down the patch's
                            // middle and a bar at crossRow get about a third of the light.
                            const bool cross = std::fabs(j - (E + F) / 2) < 0.8 || std::fabs(i - crossRow) < 0.8;
                            amount += cross ? (day ? 0.09 : 0.06) : (day ? 0.27 : 0.2);
                        }
                    }
                }
                if (amount > 0) {
                    // Light is added and may carry a channel past 255. It is not clamped here,
                    // since the vignette still scales it down.
                    cv.r[at] = static_cast<float>(cv.r[at] + tint[0] * amount);
                    cv.g[at] = static_cast<float>(cv.g[at] + tint[1] * amount);
                    cv.b[at] = static_cast<float>(cv.b[at] + tint[2] * amount);
                }
            }
        }
        for (long k = 0; k < 9; ++k) {
            // Nine specks of dust at fixed places: between about 19 and 64 per cent of the way
            // down the beam, and in the middle 40 per cent of its width.
            const long row = nearest((noise(k, 51) * 0.6 + 0.25) * span * 0.75 + top);
            const double C = std::min(std::max((row - top) / span, 0.0), 1.0);
            const long col = nearest(edgeD(C) + (edgeI(C) - edgeD(C)) * (noise(k, 52) * 0.4 + 0.3));
            // The channels are written directly below, without put's clipping, so a speck off the
            // canvas must be skipped here.
            if (!cv.in(col, row)) continue;
            const std::size_t at = cv.idx(col, row);
            cv.r[at] += 46;
            cv.g[at] += 36;
            cv.b[at] += 22;
        }
    }
    // 10. glow and vignette
    for (long j = 0; j < H; ++j)
        for (long i = 0; i < W; ++i) {
            // In this step j is the row and i the column, the reverse of the wall, floor and rug
            // loops.
            const double k = day ? 0.015 : (j < n ? 0.035 : 0.09);
            const double dx = i - 0.32 * W, dy = (j - 0.2 * n) * 1.3;
            // The glow is centred 32 per cent across and 20 per cent down the wall, falls off
            // faster vertically, and reaches zero at 0.85 of the width.
            const double g = std::max(0.0, 1 - std::sqrt(dx * dx + dy * dy) / (0.85 * W)) * k;
            const std::size_t at = cv.idx(i, j);
            cv.r[at] = static_cast<float>(cv.r[at] + 255 * g);
            cv.g[at] = static_cast<float>(cv.g[at] + 220 * g);
            cv.b[at] = static_cast<float>(cv.b[at] + 180 * g);
            // Lit pixels receive the glow but skip the vignette.
            if (cv.lit[at]) continue;
            // E is already squared, while M is squared in the next step. Nothing darkens up to 0.5
            // from the centre; the full effect comes at 1.2, leaving 38 per cent in the evening
            // and 84 by day.
            const double E = std::pow((j - 0.55 * H) / (0.6 * H), 2);
            const double M = (i - 0.5 * W) / (0.5 * W);
            const double N = std::min(std::max((std::sqrt(M * M + E) - 0.5) / 0.7, 0.0), 1.0);
            const double keep = 1 - N * (day ? 0.16 : 0.62);
            cv.r[at] = static_cast<float>(cv.r[at] * keep);
            cv.g[at] = static_cast<float>(cv.g[at] * keep);
            cv.b[at] = static_cast<float>(cv.b[at] * keep);
        }
    return cv;
}

// 11. bytes
std::vector<std::uint8_t> bytes(const Canvas& cv) {
    std::vector<std::uint8_t> out(cv.r.size() * 4);
    // Rounds first and clamps after, so a channel that light has carried to 300 becomes 255 and
    // does not wrap round in the byte.
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::min<long>(std::max<long>(std::lround(v), 0), 255)); };
    for (std::size_t p = 0; p < cv.r.size(); ++p) {
        out[p * 4] = byte(cv.r[p]);
        out[p * 4 + 1] = byte(cv.g[p]);
        out[p * 4 + 2] = byte(cv.b[p]);
        out[p * 4 + 3] = 255;
    }
    return out;
}

}  // namespace reference

// Where the two painters may part: on a rounding tie alone.
//
// GCC 12 at -O2 and above (the Release build) vectorises the app's glow-and-vignette step two
// channels at a time, and its vignette multiply takes the glow's sum as the double it was before
// the sum was rounded to the canvas's float, while the value stored is rounded. Red and green of
// an unlit pixel so end up to one float step (2^-16 below 256) from the stored-and-read-back
// computation that this reference and the unvectorised build make. That turns a byte over only
// where the value lies that close to a half, which lround may send either way: measured on these
// rooms, one channel of one pixel in three of the six, by exactly one. Every byte whose reference
// value lies farther than four float steps (2^-14) from a half must agree exactly; one nearer
// may be one off. About 110 of a room's 768000 channels lie that near, as many as values spread
// evenly over a step would put there. A shape drawn in the wrong place or colour moves bytes by
// more than one, or at values nowhere near a half, and those stay pinned.
constexpr double roundingTie = 1.0 / 16384;

// How far a value lies from the nearest point halfway between two whole numbers: 12.3 gives 0.2,
// 12.0 gives 0.5. Small results mean that a tiny difference can flip the rounded byte.
double fromHalf(float v) { return std::fabs(static_cast<double>(v) - (std::floor(v) + 0.5)); }

struct Disagreement {
    std::size_t pinned = 0;  // bytes that must agree and do not
    std::size_t atTie = 0;   // bytes one off on a rounding tie
    std::size_t ties = 0;    // channels whose reference value lies on a tie
    std::size_t first = 0;   // pixel of the first pinned disagreement
};

// Sorts each byte that differs into a tolerated rounding tie or a pinned disagreement. The test
// for a tie looks at the reference's unrounded floats, which is why the canvas is passed and not
// its bytes.
Disagreement compare(const std::vector<std::uint8_t>& ours, const reference::Canvas& cv) {
    const std::vector<std::uint8_t> theirs = reference::bytes(cv);
    Disagreement d;
    // One past the last pixel, meaning that no disagreement was found.
    d.first = theirs.size() / 4;
    // Images of different sizes count as wrong throughout; returning here also keeps the loop from
    // reading past the end of ours.
    if (ours.size() != theirs.size()) {
        d.pinned = theirs.size();
        d.first = 0;
        return d;
    }
    for (std::size_t p = 0; p < cv.r.size(); ++p) {
        const float value[3] = {cv.r[p], cv.g[p], cv.b[p]};
        for (std::size_t c = 0; c < 4; ++c) {
            // Alpha has no entry in value, so c < 3 must be tested first. It can be no tie and
            // must match exactly.
            const bool tie = c < 3 && fromHalf(value[c]) <= roundingTie;
            d.ties += tie ? 1 : 0;
            const int apart = std::abs(ours[p * 4 + c] - theirs[p * 4 + c]);
            if (apart == 0) continue;
            if (tie && apart == 1) {
                ++d.atTie;
            } else {
                // Must come before the count goes up, as a count of zero is what marks the first
                // one.
                if (d.pinned == 0) d.first = p;
                ++d.pinned;
            }
        }
    }
    return d;
}

TEST(StudioRoomReference, AgreesInBothLightsWithAndWithoutARugButOnRoundingTies) {
    const RoomRug rug{320, 300, 90, 380};
    struct Case {
        const char* name;
        int horizon, wallLimit;
        bool withRug, day;
    };
    // The low wall places its window from the horizon and fits its poster to the free height.
    const Case cases[] = {
        {"daylight", 288, 288, false, true},          {"daylight with a rug", 288, 288, true, true},
        {"evening", 288, 288, false, false},          {"evening with a rug", 288, 288, true, false},
        {"daylight, low wall", 150, 90, false, true}, {"evening, low wall", 150, 90, false, false},
    };
    // This size has 768000 colour channels, so the limit on ties at the end of the loop comes to
    // 384.
    constexpr int columns = 640, rows = 400;
    for (const Case& k : cases) {
        const auto ours = paintRoom(columns, rows, k.horizon, k.wallLimit, k.withRug ? std::optional<RoomRug>(rug) : std::nullopt,
                                    k.day ? StudioLight::daylight : StudioLight::evening);
        const Disagreement d = compare(ours, reference::paint(columns, rows, k.horizon, k.wallLimit, k.withRug ? &rug : nullptr, k.day));
        EXPECT_EQ(d.pinned, 0u) << k.name << ", first at (" << d.first % columns << ", " << d.first / columns
                                << "); " << d.atTie << " more one off on a rounding tie";
        // The allowance stays narrow only while ties stay rare: a piece that put many values on
        // a half would let its bytes stray unseen.
        EXPECT_LE(d.ties, static_cast<std::size_t>(columns) * rows * 3 / 2000) << k.name;
    }
}

}  // namespace
}  // namespace ondrel::app
