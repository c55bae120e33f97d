/*
 * Paints the studio room pixel by pixel into a small grid. roomGeometry() turns a box in logical
 * pixels into scene pixels and a cache key; paintRoom() takes those numbers, asks roomLayout()
 * where window and poster go, and lays down wall, window, poster, floor and rug in that order.
 * Three passes for haze, beam and glow then alter the finished pixels, using the grid's lit marks
 * to spare the window's view. Variation comes from roomNoise() and a fixed dither table, so equal
 * inputs give equal images and RoomImageCache can share them by key.
 */
#include "app/ui/studio_scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ondrel::app {
namespace {

// Halves away from zero.
int rnd(double x) { return static_cast<int>(std::lround(x)); }
int flo(double x) { return static_cast<int>(std::floor(x)); }

struct Rgb {
    int r = 0, g = 0, b = 0;
};

constexpr Rgb rgbOf(std::uint32_t colour) {
    return {static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>(colour & 0xFF)};
}

Rgb mixTo(Rgb c, Rgb target, double f) {
    return {rnd(c.r + (target.r - c.r) * f), rnd(c.g + (target.g - c.g) * f),
            rnd(c.b + (target.b - c.b) * f)};
}

constexpr std::array<std::array<int, 4>, 4> bayer{{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

// Turns the table's 0..15 into thresholds from 0.03125 to 0.96875, repeated every four pixels; the
// double modulo keeps the index valid for negative coordinates.
double threshold(int column, int row) {
    const int i = ((row % 4) + 4) % 4, j = ((column % 4) + 4) % 4;
    return (bayer[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] + 0.5) / 16;
}

// Picks between two neighbouring ramp colours by the fraction of s. With six colours and t = 0.5,
// s is 2.5, so the half of each 4 × 4 tile whose threshold is below 0.5 takes colour 3 and the
// rest colour 2.
template <std::size_t N>
std::uint32_t dithered(const std::array<std::uint32_t, N>& ramp, double t, int column, int row) {
    const double s = t * (static_cast<double>(N) - 1);
    const int k = flo(s);
    const int index = s - k > threshold(column, row) ? std::min<int>(static_cast<int>(N) - 1, k + 1) : k;
    return ramp[static_cast<std::size_t>(std::clamp<int>(index, 0, static_cast<int>(N) - 1))];
}

struct ScenePalette {
    std::uint32_t groove, panelOdd, panelEven, railDark, railLight, skirting, skirtingTop, outerFrame,
        innerFrame, frameHighlight, sill, sillTop, sillShadow, roofLine, buildings, skylineWindows;
};

constexpr ScenePalette dayPalette{0x817D76, 0xA9A39A, 0xB6B0A6, 0x655F58, 0xD8D0C2, 0x70685D, 0xD2C3AA, 0x413A32,
                             0x796C5D, 0xB6A58E, 0x9B8C76, 0xD1C09F, 0x5E5348, 0x65707A, 0x46505A, 0xC8D6D6};
constexpr ScenePalette eveningPalette{0x1A1720, 0x26212C, 0x2A2530, 0x18151C, 0x3A3440, 0x1E191B, 0x40363A, 0x140E0C,
                                 0x3A2A22, 0x5E4636, 0x4A372B, 0x7A5E4A, 0x120D0B, 0x2E1834, 0x170D1E, 0xE0A050};

// The working canvas: three float channels per pixel (0..255) and the lit mask.
class Grid {
  public:
    Grid(int width, int height)
        : width(width), height(height), rgb(static_cast<std::size_t>(width) * height * 3, 0.F),
          lit(static_cast<std::size_t>(width) * height, 0) {}

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }

    // Pixels outside are dropped, so pieces may overhang the canvas. Each write also replaces the
    // lit mark: painting a window bar over the sky makes those pixels unlit again.
    void set(int x, int y, Rgb c, bool isLit = false) {
        if (!inside(x, y)) return;
        float* p = &rgb[at(x, y) * 3];
        p[0] = static_cast<float>(c.r);
        p[1] = static_cast<float>(c.g);
        p[2] = static_cast<float>(c.b);
        lit[at(x, y)] = isLit ? 1 : 0;
    }
    void set(int x, int y, std::uint32_t c, bool isLit = false) { set(x, y, rgbOf(c), isLit); }
    void rect(int x, int y, int w, int h, std::uint32_t c) {
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) set(col, row, c);
    }
    // The pixel as whole channels (the grid holds whole values wherever a piece reads one back).
    Rgb get(int x, int y) const {
        const float* p = &rgb[at(x, y) * 3];
        return {rnd(p[0]), rnd(p[1]), rnd(p[2])};
    }
    // No bounds check, and the lit mark stays as it is. The late passes use this to add light in
    // fractions and beyond 255, which bytes() rounds and clamps.
    float* channels(int x, int y) { return &rgb[at(x, y) * 3]; }
    bool isLit(int x, int y) const { return lit[at(x, y)] != 0; }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < lit.size(); ++i) {
            for (std::size_t c = 0; c < 3; ++c)
                out[i * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[i * 3 + c]), 0L, 255L));
            out[i * 4 + 3] = 255;
        }
        return out;
    }

    int width, height;

  private:
    std::vector<float> rgb;
    std::vector<std::uint8_t> lit;
};

// Gives the skyline's top row for a window column. The width, which must be above 0, is cut into
// six blocks with heights from the table; block 3 gets a small peak and two others a thin spike.
// For w = 60 and base = 50, column 35 is the middle of block 3, so the row is 50 - (3 + 8) = 39,
// while column 31 gives 50 - (0 + 8) = 42.
int roofLine(int col, int w, int base) {
    static constexpr std::array<int, 7> heights{3, 6, 2, 8, 4, 5, 3};
    const int s = (col * 6) / w;
    const int e = heights[static_cast<std::size_t>(s % 7)];
    const double p = col - static_cast<double>(w) * s / 6;
    int line = base - e;
    if (s == 3) {
        const double g = std::abs(p - w / 12.0);
        line = base - (std::clamp(rnd(3 - g), 0, 3) + e);
    }
    if (s == 1 && rnd(p) == 4) line -= 3;
    if (s == 4 && rnd(p) == 6) line -= 2;
    return line;
}

void paintSky(Grid& grid, const ScenePalette& pal, bool day, int x0, int y0, int w, int h) {
    static constexpr std::array<std::uint32_t, 6> dayRamp{0x82B8E4, 0x94C5E9, 0xA9D2EC, 0xC2DDEE, 0xD8E7F0, 0xE9EFEA};
    static constexpr std::array<std::uint32_t, 11> eveningRamp{0x1E1438, 0x281845, 0x381D55, 0x50235F,
                                                               0x6E2A66, 0x963565, 0xC04C55, 0xE06A40,
                                                               0xF28E3A, 0xF8B84E, 0xFCD670};
    const int c = rnd(0.82 * h);
    const int sunX = x0 + rnd(0.66 * w);
    // The evening sun sits two rows above the skyline's base. The lowest block is two rows high,
    // so the sun's centre row and everything below it are hidden and it appears to be setting.
    const int sunY = day ? y0 + rnd(0.22 * h) : y0 + c - 2;
    const double radius = std::max(rnd(0.12 * w), 3);
    for (int j = 0; j < w; ++j) {
        const int roof = roofLine(j, w, y0 + c);
        for (int i = 0; i < h; ++i) {
            const int x = x0 + j, y = y0 + i;
            if (y < roof) {
                const double t = c > 0 ? std::clamp(static_cast<double>(i) / c, 0.0, 0.999) : 0.999;
                std::uint32_t colour = day ? dithered(dayRamp, t, x, y) : dithered(eveningRamp, t, x, y);
                const double delta = std::hypot(x - sunX, y - sunY);
                if (delta < radius - 1.2) colour = 0xFFF8CE;
                else if (delta < radius) colour = 0xF7D77A;
                // Sky and sun are marked lit and buildings are not, so haze and vignette later
                // treat the silhouettes like the rest of the room.
                grid.set(x, y, colour, true);
            } else {
                grid.set(x, y, y == roof ? pal.roofLine : pal.buildings);
            }
        }
    }
    for (int j = 3; j < w - 3; j += 4) {
        const int row = roofLine(j, w, y0 + c) + 3;
        if (row >= y0 && row < y0 + h && roomNoise(j, 7) > 0.5) grid.set(x0 + j, row, pal.skylineWindows, true);
    }
    if (!day) {
        static constexpr std::array<std::pair<double, double>, 3> stars{{{0.16, 0.08}, {0.8, 0.06}, {0.38, 0.2}}};
        for (const auto& [fx, fy] : stars) grid.set(x0 + rnd(w * fx), y0 + rnd(h * fy), 0xF0E6FF, true);
    }
}

// Works from back to front: two frame rectangles, the view over their middle, then the bars over
// the view. The painted area reaches 7 rows below the glass, sill included, and paintBeam() uses
// that same 7 to keep off it.
void paintWindow(Grid& grid, const ScenePalette& pal, bool day, int x, int y, int ww, int wh) {
    grid.rect(x - 3, y - 3, ww + 6, wh + 6, pal.outerFrame);
    grid.rect(x - 2, y - 2, ww + 4, wh + 4, pal.innerFrame);
    grid.rect(x - 2, y - 2, ww + 4, 1, pal.frameHighlight);
    grid.rect(x - 2, y - 2, 1, wh + 4, pal.frameHighlight);
    paintSky(grid, pal, day, x, y, ww, wh);
    grid.rect(x + ww / 2 - 1, y, 2, wh, pal.innerFrame);
    grid.rect(x + ww / 2, y, 1, wh, pal.outerFrame);
    const int k = rnd(0.4 * wh);
    grid.rect(x, y + k, ww, 2, pal.innerFrame);
    grid.rect(x, y + k + 1, ww, 1, pal.outerFrame);
    grid.rect(x - 6, y + wh + 3, ww + 12, 3, pal.sill);
    grid.rect(x - 6, y + wh + 3, ww + 12, 1, pal.sillTop);
    grid.rect(x - 5, y + wh + 6, ww + 10, 1, pal.sillShadow);
}

void paintPoster(Grid& grid, int x, int y, int pw, int ph) {
    grid.rect(x - 2, y - 2, pw + 4, ph + 4, 0x0C0A0E);
    grid.rect(x - 1, y - 1, pw + 2, ph + 2, 0x1C1820);
    grid.rect(x, y, pw, ph, 0xE2D6C0);
    const int iw = pw - 4;
    const int pic = rnd(0.76 * ph);
    const int px = x + 2, py = y + 2;
    const int s = rnd(0.58 * pic);
    const int f = rnd(0.58 * iw);
    const int sunR = std::max(iw / 5, 3);
    static constexpr std::array<std::uint32_t, 6> sky{0xF7C860, 0xF3A052, 0xE8785A, 0xCC5468, 0x8C3C70, 0x55306A};
    for (int row = 0; row < pic; ++row) {
        for (int col = 0; col < iw; ++col) {
            const int gx = px + col, gy = py + row;
            if (row < s) {
                // t runs from 5 in the top row down towards 0 at the picture's horizon, so the sky
                // ramp is used from its last colour to its first.
                const double t = (1 - static_cast<double>(row) / s) * 5;
                int index = flo(t);
                if (t - index > threshold(gx, gy)) index = std::min(index + 1, 5);
                grid.set(gx, gy, sky[static_cast<std::size_t>(std::clamp(index, 0, 5))]);
            } else {
                const int k = row - s;
                std::uint32_t colour = k <= 1 ? 0x3C4C80 : k <= 4 ? 0x2E3C6C : 0x243058;
                // On every second row a streak centred on the sun's column narrows by one pixel
                // per row to a half-width of 1; the modulo cuts gaps that shift from row to row.
                if (k % 2 == 0 && std::abs(col - f) <= std::max(iw / 6 - k, 1) && (px + col + 3 * k) % 4 != 0)
                    colour = 0xF6B860;
                grid.set(gx, gy, colour);
            }
        }
    }
    for (int row = -sunR; row <= -1; ++row)
        for (int col = -sunR; col <= sunR; ++col)
            if (row * row + col * col <= sunR * sunR) grid.set(px + f + col, py + s + row, 0xFFE8A0);
    const std::uint32_t palm = 0x1A0F1E;
    const int m = rnd(0.72 * pic);
    if (m > 0) {
        int tx = 0, ty = 0;
        for (int k = 0; k < m; ++k) {
            // The trunk grows from the bottom up, leaning one pixel every four rows and bending up
            // to 2 more by the square of the height. After the loop tx and ty hold its top, where
            // the fronds start.
            tx = x + (3 * k * k) / (m * m) + k / 4 + 4;
            ty = (py + pic - 1) - k;
            grid.set(tx, ty, palm);
            grid.set(tx + 1, ty, palm);
        }
        const int fronds = std::max(iw / 3, 4);
        for (int u : {-1, 1}) {
            for (int j = 1; j <= fronds; ++j) {
                const double w = static_cast<double>(j) / fronds;
                grid.set(tx + u * j, ty + rnd(5 * w * w), palm);
                grid.set(tx + u * j, ty - 1 + rnd(4 * w * w), palm);
                if (j < 0.7 * fronds) grid.set(tx + (u * j) / 2, ty - rnd(j * (1 - w) * 0.9) - 1, palm);
            }
        }
        grid.rect(tx - 1, ty - 1, 3, 2, palm);
    }
    grid.rect(px, y + pic, iw, 2, 0x2A1828);
    const int q = std::max((ph - pic - 5) / 2, 1);
    grid.rect(px + iw / 5, py + pic + q, rnd(0.6 * iw), 1, 0x6A5248);
    grid.rect(px + iw / 3, y + pic + q + 4, rnd(0.34 * iw), 1, 0x9A8070);
}

// Row of the eye from which floor and rug are projected. With n = 60 and height 100 it is 16. A
// floor row's scale, its distance from the eye over H - eye, runs from about 0.52 at the wall to 1
// at the bottom edge, whatever the proportions.
double eyeRow(int n, int height) { return n - (height - n) * 1.1; }

void paintFloor(Grid& grid, int n) {
    const int W = grid.width, H = grid.height;
    const double eye = eyeRow(n, H);
    static constexpr std::array<std::uint32_t, 6> boards{0x5A402C, 0x4E3726, 0x604430, 0x553B29, 0x4A3322, 0x5C412D};
    const auto plank = [&](int j, double b) { return (j + 0.5 - W / 2.0) / b / (W / 12.0); };
    // Splits a plank lengthwise by depth, 2.2 / b, so boards look shorter towards the wall; the
    // noise shifts each plank's joints so that they do not line up.
    const auto board = [&](int d, double b) { return flo(2.2 / b + roomNoise(d, 3) * 3); };
    for (int i = n; i < H; ++i) {
        const double b = (i + 0.5 - eye) / (H - eye);
        const double bNext = (i + 1.5 - eye) / (H - eye);
        for (int j = 0; j < W; ++j) {
            const double c = plank(j, b);
            const int d = flo(c);
            const int l = board(d, b);
            Rgb colour = rgbOf(boards[static_cast<std::size_t>(std::clamp(flo(roomNoise(d, l) * 6), 0, 5))]);
            if (flo((c - d) * 5) == flo(roomNoise(d, l + 5) * 5) && roomNoise(l + 7 * static_cast<std::int64_t>(d), i) > 0.35)
                colour = mixTo(colour, {46, 32, 21}, 0.22);
            // Seams compare with the next column, joints with the next row, and the light edge
            // with the column before; the edge is mixed last, on top of whatever is there. The
            // first three rows by the wall, where boards are shortest, get no joints.
            if (flo(plank(j + 1, b)) != d) colour = rgbOf(0x1E140D);
            const int dNext = flo(plank(j, bNext));
            if (i >= n + 3 && (dNext != d || board(dNext, bNext) != l)) colour = rgbOf(0x24180F);
            if (j > 0 && flo(plank(j - 1, b)) != d) colour = mixTo(colour, {138, 106, 80}, 0.35);
            grid.set(j, i, colour);
        }
    }
    static constexpr std::array<double, 4> shadow{0.5, 0.63, 0.76, 0.89};
    for (int k = 0; k < 4; ++k) {
        const int i = n + k;
        if (i < 0 || i >= H) continue;
        for (int j = 0; j < W; ++j) {
            float* p = grid.channels(j, i);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(p[c] * shadow[static_cast<std::size_t>(k)]);
        }
    }
}

// Projects the rug with the same eye as the floor. halfWidth holds at the top edge and the sides
// spread with the scale from there: with n = 60, H = 100, a half-width of 20 and rows 70 to 95,
// the rug is 40 pixels wide at its top and 40 × 79 / 54, about 58.5, at its bottom.
void paintRug(Grid& grid, int n, const RoomRug& rug) {
    const int W = grid.width, H = grid.height;
    const double eye = eyeRow(n, H);
    const auto s = [&](double y) { return (y - eye) / (H - eye); };
    const double far = 1 / s(rug.top), near = 1 / s(rug.bottom);
    if (far == near) return;  // a rug without depth has nothing to show
    const double lw = (rug.centre - rug.halfWidth - W / 2.0) / s(rug.top);
    const double ws = 2.0 * rug.halfWidth / s(rug.top);
    if (ws == 0) return;
    for (int i = std::max(n, rug.top - 1); i < H && i <= rug.bottom + 2; ++i) {
        const double r = s(i + 0.5);
        // 1 / r stands for depth, so v goes from 0 at the near edge to 1 at the far edge, with the
        // pattern bunching up in the distance; a is the fraction across, 0 at the left.
        const double v = (1 / r - near) / (far - near);
        const double haze = 0.3 * v + 0.18;
        const double speckle = 0.9 - (1 - v) * 0.06;
        for (int j = 0; j < W; ++j) {
            const double a = ((j + 0.5 - W / 2.0) / r - lw) / ws;
            // Fringe just beyond both ends: every second of 60 strips is drawn and the floor shows
            // between. The loop starts one row early and ends two late to reach it.
            if (a >= 0.02 && a <= 0.98 && ((v > -0.05 && v < 0) || (v > 1 && v < 1.03))) {
                if (flo(60 * a) % 2 == 0) grid.set(j, i, 0x7A6C58);
                continue;
            }
            if (a < 0 || a > 1 || v < 0 || v > 1) continue;
            const int x = flo(26 * a), y = flo(13 * v);
            // Distance in pattern cells from the nearest edge of a 26 × 13 grid. At a = 1 or v = 1
            // it comes out as -1, so the border test has to take in negative values.
            const int k = std::min({x, 25 - x, y, 12 - y});
            std::uint32_t colour;
            if (k <= 0) colour = 0x3A2620;
            else if (k == 1) {
                const int g = (x == 1 || x == 24) ? y : x;
                colour = g % 3 == 1 ? 0x8A6838 : 0x2E3048;
            } else if (k == 2) colour = 0x9A8868;
            else {
                const double z = std::abs(x - 12.5) / 1.8 + std::abs(y - 6);
                if (z < 1.5) colour = 0x8A6838;
                else if (z < 2.6) colour = 0x2E3048;
                else if (z < 3.4) colour = 0x9A8868;
                else colour = (x % 4 == 0 && y % 4 == 0) ? 0x2E3048 : 0x6A3026;
            }
            Rgb c = rgbOf(colour);
            if (roomNoise(j + 13 * x, i + 7 * y) > speckle) c = mixTo(c, {106, 90, 72}, 0.45);
            grid.set(j, i, mixTo(c, {42, 32, 38}, haze));
        }
    }
}

// Greys each pixel, pulls it towards the haze colour and then darkens it; on the floor the amount
// fades to almost none at the front. By day a wall grey of 100 goes to 90.9 in red after the haze
// and 89.1 after the darkening. Lit pixels take 30 percent of the haze and no darkening, so the
// view stays bright.
void hazeRoom(Grid& grid, int n, bool day) {
    const int W = grid.width, H = grid.height;
    const double hazeBase = day ? 0.12 : 0.42, darkBase = day ? 0.02 : 0.1;
    constexpr std::array<double, 3> haze{24, 22, 34};
    for (int row = 0; row < H; ++row) {
        double h = hazeBase, d = darkBase;
        if (row >= n) {
            const double F = 1 - static_cast<double>(row - n) / std::max(H - n, 1);
            h = hazeBase * std::pow(F, 1.6);
            d = darkBase * F;
        }
        for (int col = 0; col < W; ++col) {
            double hp = h, dp = d;
            if (grid.isLit(col, row)) {
                hp *= 0.3;
                dp = 0;
            }
            float* p = grid.channels(col, row);
            const double Y = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
            for (std::size_t c = 0; c < 3; ++c) {
                const double c1 = p[c] + (Y - p[c]) * hp * 0.7;
                p[c] = static_cast<float>((c1 + (haze[c] - c1) * hp) * (1 - dp));
            }
        }
    }
}

// Adds light in two parts: a shaft from the window down to floorLine and a slanted patch on the
// floor. The shaft's sides run from the glass edges to sl and sr, so it widens to 1.5 times the
// window. With n = 60 and H = 100 the patch spans rows 62 to 76.8. Amounts are summed per row and
// applied once, so the two add up where they overlap.
void paintBeam(Grid& grid, int n, bool day, int x0, int y0, int ww, int wh) {
    const int W = grid.width, H = grid.height;
    const std::array<double, 3> tint = day ? std::array<double, 3>{255, 244, 202} : std::array<double, 3>{255, 160, 85};
    const double top = y0 + 0.15 * wh;
    const double floorLine = n + 0.42 * (H - n);
    const double patchTop = n + 0.05 * (H - n);
    const double span = floorLine - top;
    const double ps = floorLine - patchTop;
    const double crossRow = patchTop + 0.4 * ps;
    const double px0 = x0 + 0.08 * ww;
    const double sl = px0 + 0.4 * ps;
    const double sr = sl + 1.5 * ww;
    const auto along = [&](double i) { return span != 0 ? std::clamp((i - top) / span, 0.0, 1.0) : 0.0; };
    const auto left = [&](double A) { return x0 + (sl - x0) * A; };
    const auto right = [&](double A) { return (x0 + ww) + (sr - x0 - ww) * A; };
    std::vector<double> amount(static_cast<std::size_t>(W));
    for (int i = std::max(flo(top), 0); i < H; ++i) {
        std::fill(amount.begin(), amount.end(), 0.0);
        const double A = along(i);
        if (i < floorLine) {
            const double D = left(A), I = right(A);
            for (int j = std::max(static_cast<int>(std::ceil(D)), 0); j <= I && j < W; ++j) {
                if ((i < y0 + wh + 7 && j < x0 + ww + 4) || grid.isLit(j, i)) continue;
                amount[static_cast<std::size_t>(j)] +=
                    (day ? 0.34 : 0.24) * std::pow(std::sin(std::numbers::pi * (j - D) / (I - D)), 1.5) * (1 - 0.45 * A);
            }
        }
        if (i >= patchTop && i <= floorLine) {
            const double E = px0 + 0.8 * (i - patchTop);
            const double F = E + ww * (1 + 0.6 * (i - patchTop) / ps);
            for (int j = std::max(static_cast<int>(std::ceil(E)), 0); j <= F && j < W; ++j) {
                // q grows from 0 at the patch's outline to 1 two pixels inside; between them the
                // dither table decides, which frays the outline.
                const double q = std::clamp(std::min({(j - E) / 2, (F - j) / 2, std::min(i - patchTop, floorLine - i) / 2}), 0.0, 1.0);
                if (!(j > E && (q >= 1 || q > threshold(j, i)))) continue;
                // The shadow of the window's bars: a column halfway across and a row 40 percent
                // down, as in paintWindow(), get about a third of the light.
                const bool cross = std::abs(j - (E + F) / 2) < 0.8 || std::abs(i - crossRow) < 0.8;
                amount[static_cast<std::size_t>(j)] += cross ? (day ? 0.09 : 0.06) : (day ? 0.27 : 0.2);
            }
        }
        for (int j = 0; j < W; ++j) {
            const double a = amount[static_cast<std::size_t>(j)];
            if (a <= 0) continue;
            float* p = grid.channels(j, i);
            for (std::size_t c = 0; c < 3; ++c) p[c] = static_cast<float>(p[c] + tint[c] * a);
        }
    }
    for (int k = 0; k < 9; ++k) {
        const int row = rnd((roomNoise(k, 51) * 0.6 + 0.25) * span * 0.75 + top);
        const double C = along(row);
        const int col = rnd(left(C) + (right(C) - left(C)) * (roomNoise(k, 52) * 0.4 + 0.3));
        if (!grid.inside(col, row)) continue;
        float* p = grid.channels(col, row);
        p[0] += 46;
        p[1] += 36;
        p[2] += 22;
    }
}

// Here j is the row and i the column, the other way round from paintFloor() and paintBeam(). The
// glow reaches lit pixels too, while the vignette skips them. The vignette starts at a radius of
// 0.5 and is full at 1.2: in the top left corner the radius is about 1.36, so an evening pixel
// keeps 38 percent.
void glowAndVignette(Grid& grid, int n, bool day) {
    const int W = grid.width, H = grid.height;
    const double strength = day ? 0.16 : 0.62;
    for (int j = 0; j < H; ++j) {
        const double glowBase = day ? 0.015 : (j < n ? 0.035 : 0.09);
        const double E = std::pow((j - 0.55 * H) / (0.6 * H), 2);
        for (int i = 0; i < W; ++i) {
            float* p = grid.channels(i, j);
            const double g = std::max(0.0, 1 - std::hypot(i - 0.32 * W, (j - 0.2 * n) * 1.3) / (0.85 * W)) * glowBase;
            p[0] = static_cast<float>(p[0] + 255 * g);
            p[1] = static_cast<float>(p[1] + 220 * g);
            p[2] = static_cast<float>(p[2] + 180 * g);
            if (grid.isLit(i, j)) continue;
            const double M = (i - 0.5 * W) / (0.5 * W);
            const double N = std::clamp((std::sqrt(M * M + E) - 0.5) / 0.7, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(p[c] * (1 - N * strength));
        }
    }
}

}  // namespace

QString lightName(StudioLight light) { return light == StudioLight::daylight ? QStringLiteral("daylight") : QStringLiteral("evening"); }

// Widths from 1300 up give 3 and narrower ones 2, since 1300 / 520 = 2.5 rounds away from zero.
double scenePixel(QSizeF size) { return std::clamp(rnd(size.width() / 520), 2, 3); }

// A hash of two integers, given in thousandths from 0 to 0.999. The mask leaves 31 bits, so the
// remainder cannot be negative.
double roomNoise(std::int64_t x, std::int64_t y) {
    // The product wraps at 64 bits: it is taken unsigned, then read back as signed.
    std::int64_t v = (x * 73856093) ^ (y * 19349663) ^ 0x5BD1E995;
    v = static_cast<std::int64_t>(static_cast<std::uint64_t>(v ^ (v >> 13)) * 1274126177ULL) & 0x7FFFFFFF;
    v = v ^ (v >> 16);
    return static_cast<double>(v % 1000) / 1000;
}

std::vector<std::uint8_t> paintRoom(int W, int H, int n, int L, std::optional<RoomRug> rug, StudioLight light) {
    if (W <= 0 || H <= 0) return {};
    if (H < minimumRoomRows) {
        std::vector<std::uint8_t> flat(static_cast<std::size_t>(W) * H * 4);
        const Rgb c = rgbOf(roomFill);
        for (std::size_t i = 0; i < flat.size(); i += 4) {
            flat[i] = static_cast<std::uint8_t>(c.r);
            flat[i + 1] = static_cast<std::uint8_t>(c.g);
            flat[i + 2] = static_cast<std::uint8_t>(c.b);
            flat[i + 3] = 255;
        }
        return flat;
    }
    const bool day = light == StudioLight::daylight;
    const ScenePalette& pal = day ? dayPalette : eveningPalette;
    Grid grid(W, H);

    const int P = std::max(W / 8, 18);
    const Rgb highlightTarget = day ? Rgb{212, 206, 194} : Rgb{58, 52, 64};
    for (int i = 0; i < n && i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const int c = j % P, e = j / P;
            Rgb colour = rgbOf(c == 0 ? pal.groove : (e % 2 == 1 ? pal.panelOdd : pal.panelEven));
            if (c == 1) colour = mixTo(colour, highlightTarget, 0.5);
            if (roomNoise(j, i) > 0.94) colour = {rnd(colour.r * 0.9), rnd(colour.g * 0.9), rnd(colour.b * 0.9)};
            grid.set(j, i, colour);
        }
    }
    const RoomLayout layout = roomLayout(W, n, L);
    const int r = layout.pictureRail;
    grid.rect(0, r, W, 1, pal.railDark);
    grid.rect(0, r + 1, W, 1, pal.railLight);
    grid.rect(0, n - 4, W, 4, pal.skirting);
    grid.rect(0, n - 4, W, 1, pal.skirtingTop);
    const RoomRect& win = layout.window;
    paintWindow(grid, pal, day, win.x, win.y, win.width, win.height);
    if (layout.poster) paintPoster(grid, layout.poster->x, layout.poster->y, layout.poster->width, layout.poster->height);

    paintFloor(grid, n);
    if (rug) paintRug(grid, n, *rug);
    // The order matters: these passes read the lit marks left by the window, haze works on
    // finished surfaces, and the beam follows it so that its light is not greyed.
    hazeRoom(grid, n, day);
    paintBeam(grid, n, day, win.x, win.y, win.width, win.height);
    glowAndVignette(grid, n, day);
    return grid.bytes();
}

// With W = 240, n = 90 and L = 70 the window is 41 × 50 at (18, 14) and the poster 28 × 37 at
// (113, 18). With L = 40 the window no longer fits above the limit and is placed from n - 26
// instead, while the poster would shrink to 17 × 22 and is left out, as it needs more than 17
// columns.
RoomLayout roomLayout(int W, int n, int L) {
    RoomLayout layout;
    const int r = std::max(rnd(0.07 * n), 3);
    layout.pictureRail = r;
    const int ww = std::max(rnd(0.17 * W), 30);
    const int T = r + 6;
    const int A = n - r;
    const int wh = std::max(std::min(rnd(1.22 * ww), A - 18), 20);
    int bottom = L - 6;
    if (bottom - wh < T) bottom = n - 26;
    const int wy = std::max(T, bottom - wh);
    layout.window = {rnd(0.075 * W), wy, ww, wh};
    int pw = std::max(rnd(0.115 * W), 24);
    int ph = std::min(rnd(1.32 * pw), A - 16);
    const int freeHeight = (L - 6) - T;
    if (freeHeight < ph) {
        pw = rnd(freeHeight / 1.32);
        ph = freeHeight;
    }
    if (pw > 17) layout.poster = RoomRect{rnd(0.47 * W), std::min(std::max(T, wy + (wh - ph) / 3), (L - 6) - ph), pw, ph};
    return layout;
}

// Rounds everything to scene pixels before building the key, so changes that round to the same
// scene pixels reuse one image. A 1000 × 600 box gives pixel 2 and 500 × 300 cells, and a horizon
// of 400 becomes row 200.
RoomGeometry roomGeometry(QSizeF box, double horizon, double wallLimit, std::optional<RoomRugBox> rug, StudioLight light) {
    RoomGeometry g;
    g.pixel = scenePixel(box);
    g.columns = static_cast<int>(std::ceil(box.width() / g.pixel));
    g.rows = static_cast<int>(std::ceil(box.height() / g.pixel));
    g.light = light;
    g.flat = g.rows < minimumRoomRows || g.columns <= 0;
    if (!g.flat) {
        g.horizon = std::clamp(rnd(horizon / g.pixel), 8, g.rows - 4);
        g.wallLimit = std::clamp(rnd(wallLimit / g.pixel), 0, g.horizon);
        if (rug) {
            g.rug = RoomRug{rnd(rug->centre / g.pixel), std::clamp(rnd(rug->top / g.pixel), g.horizon + 1, g.rows),
                            rnd(rug->halfWidth / g.pixel), std::clamp(rnd(rug->bottom / g.pixel), g.horizon + 2, g.rows)};
        }
    }
    // Must name every value paintRoom() depends on; one left out would let two different rooms
    // share an image.
    g.key = QStringLiteral("%1x%2@%3 h%4 w%5 ").arg(g.columns).arg(g.rows).arg(g.pixel).arg(g.horizon).arg(g.wallLimit);
    g.key += g.rug ? QStringLiteral("rug %1,%2,%3,%4 ").arg(g.rug->centre).arg(g.rug->top).arg(g.rug->halfWidth).arg(g.rug->bottom)
                   : QStringLiteral("no rug ");
    g.key += lightName(light);
    return g;
}

// The list runs from least to most recently used. Moving the entry to the end protects it from
// being the next one dropped.
std::optional<QImage> RoomImageCache::take(const QString& key) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (it == entries_.end()) return std::nullopt;
    entries_.splice(entries_.end(), entries_, it);
    return entries_.back().second;
}

// Removing an entry with the same key first keeps keys unique and renews its place; then entries
// fall off the front until the capacity is kept.
void RoomImageCache::store(const QString& key, QImage image) {
    entries_.remove_if([&](const auto& e) { return e.first == key; });
    entries_.emplace_back(key, std::move(image));
    while (entries_.size() > capacity) entries_.pop_front();
}

bool RoomImageCache::contains(const QString& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
}

std::vector<QString> RoomImageCache::keys() const {
    std::vector<QString> out;
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

RoomImageCache& RoomImageCache::shared() {
    static RoomImageCache cache;
    return cache;
}

}  // namespace ondrel::app
