// The palettes keep the things of the game apart for the sight each is made for: every colour is
// seen as a dichromat sees it (Machado, Oliveira and Fernandes 2009, severity 1, in linear RGB;
// the contrast palette with normal sight), and every pair must differ by a CIEDE2000 colour
// difference of at least the threshold. The game's own colours do not pass, which is why the
// palettes are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "host/recolour.h"
#include "pc/vga.h"

namespace {

using host::DacColour;
using host::Palette;

using Matrix = double[3][3];

// Machado et al. 2009, table of severity 1.0.
constexpr Matrix normal{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr Matrix protanopia{{0.152286, 1.052583, -0.204868},
                            {0.114503, 0.786281, 0.099216},
                            {-0.003882, -0.048116, 1.051998}};
constexpr Matrix deuteranopia{{0.367322, 0.860646, -0.227968},
                              {0.280085, 0.672501, 0.047413},
                              {-0.011820, 0.042940, 0.968881}};
constexpr Matrix tritanopia{{1.255528, -0.076749, -0.178779},
                            {-0.078411, 0.930809, 0.147602},
                            {0.004733, 0.691367, 0.303900}};

// Two colours this far apart are told apart at a glance (about 2 is the least difference seen).
constexpr double threshold = 15;
constexpr double contrast_threshold = 20;

struct Lab {
    double l, a, b;
};

double linear(uint8_t v6) {
    const double c = pc::dac_to_8bit(v6) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double lab_f(double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}

// The colour as seen with that sight, in CIELAB (sRGB, D65).
Lab seen(DacColour c, const Matrix& m) {
    const double in[3] = {linear(c.r), linear(c.g), linear(c.b)};
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
    const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    const double fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

double degrees(double y, double x) {
    const double d = std::atan2(y, x) * 180 / std::numbers::pi;
    return d < 0 ? d + 360 : d;
}

// CIEDE2000 (Sharma, Wu and Dalal 2005).
double ciede2000(const Lab& p, const Lab& q) {
    const double c_bar = (std::hypot(p.a, p.b) + std::hypot(q.a, q.b)) / 2;
    const double c7 = std::pow(c_bar, 7), twenty_five7 = std::pow(25.0, 7);
    const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + twenty_five7)));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double c1 = std::hypot(a1, p.b), c2 = std::hypot(a2, q.b);
    const double h1 = c1 == 0 ? 0 : degrees(p.b, a1), h2 = c2 == 0 ? 0 : degrees(q.b, a2);
    double dh = 0;
    if (c1 * c2 != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double d_l = q.l - p.l, d_c = c2 - c1;
    const double d_h = 2 * std::sqrt(c1 * c2) * std::sin(radians(dh / 2));
    const double l_bar = (p.l + q.l) / 2, cp_bar = (c1 + c2) / 2;
    double h_bar = h1 + h2;
    if (c1 * c2 != 0) {
        if (std::abs(h1 - h2) <= 180)
            h_bar = (h1 + h2) / 2;
        else
            h_bar = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(h_bar - 30)) +
                     0.24 * std::cos(radians(2 * h_bar)) + 0.32 * std::cos(radians(3 * h_bar + 6)) -
                     0.20 * std::cos(radians(4 * h_bar - 63));
    const double d_theta = 30 * std::exp(-std::pow((h_bar - 275) / 25, 2));
    const double cp7 = std::pow(cp_bar, 7);
    const double r_c = 2 * std::sqrt(cp7 / (cp7 + twenty_five7));
    const double s_l =
        1 + 0.015 * std::pow(l_bar - 50, 2) / std::sqrt(20 + std::pow(l_bar - 50, 2));
    const double s_c = 1 + 0.045 * cp_bar, s_h = 1 + 0.015 * cp_bar * t;
    const double r_t = -std::sin(radians(2 * d_theta)) * r_c;
    return std::sqrt(std::pow(d_l / s_l, 2) + std::pow(d_c / s_c, 2) + std::pow(d_h / s_h, 2) +
                     r_t * (d_c / s_c) * (d_h / s_h));
}

struct Sight {
    Palette palette;
    const Matrix* sight;
    double threshold;
};
constexpr Sight sights[] = {
    {Palette::deuteranopia, &deuteranopia, threshold},
    {Palette::protanopia, &protanopia, threshold},
    {Palette::tritanopia, &tritanopia, threshold},
    {Palette::contrast, &normal, contrast_threshold},
};

// The least difference between two of the roles' colours in `palette` seen with `sight`, and
// the two roles.
double least_difference(Palette palette, const Matrix& sight, std::string& pair) {
    double least = 1e9;
    const auto roles = host::recoloured_roles();
    for (size_t i = 0; i < roles.size(); ++i) {
        for (size_t j = i + 1; j < roles.size(); ++j) {
            const int p = static_cast<int>(palette);
            const double d =
                ciede2000(seen(roles[i].shown[p], sight), seen(roles[j].shown[p], sight));
            if (d < least) {
                least = d;
                pair = std::string(roles[i].role) + " and " + roles[j].role;
            }
        }
    }
    return least;
}

// The formula against published pairs (Sharma, Wu and Dalal 2005, pairs 1, 7 and 17).
TEST(Recolour, TheColourDifferenceIsCiede2000) {
    EXPECT_NEAR(ciede2000({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
    EXPECT_NEAR(ciede2000({50, 0, 0}, {50, -1, 2}), 2.3669, 1e-4);
    EXPECT_NEAR(ciede2000({50, 2.5, 0}, {73, 25, -18}), 27.1492, 1e-4);
}

TEST(Recolour, EveryPaletteKeepsTheRolesApartForItsSight) {
    for (const Sight& s : sights) {
        std::string pair;
        const double least = least_difference(s.palette, *s.sight, pair);
        EXPECT_GE(least, s.threshold) << host::palette_name(s.palette) << ": " << pair;
        // The game's colours are not enough for that sight.
        EXPECT_LT(least_difference(Palette::game, *s.sight, pair), s.threshold)
            << host::palette_name(s.palette);
    }
}

// Only an entry holding the game's colour for it changes, and the game's palette changes none.
TEST(Recolour, OnlyTheRolesColoursChange) {
    uint8_t dac[host::dac_bytes];
    for (int i = 0; i < host::dac_bytes; ++i) dac[i] = static_cast<uint8_t>(i % 64);
    for (const host::RecolouredRole& role : host::recoloured_roles()) {
        if (role.role == std::string("frightened ghost, flashing")) continue;
        dac[3 * role.entry] = role.game.r;
        dac[3 * role.entry + 1] = role.game.g;
        dac[3 * role.entry + 2] = role.game.b;
    }
    uint8_t out[host::dac_bytes];
    host::recolour_dac(dac, Palette::game, out);
    EXPECT_TRUE(std::equal(dac, dac + host::dac_bytes, out));
    host::recolour_dac(dac, Palette::deuteranopia, out);
    const DacColour frightened{out[3 * 9], out[3 * 9 + 1], out[3 * 9 + 2]};
    EXPECT_EQ(frightened, (DacColour{28, 14, 63}));
    int changed = 0;
    for (int i = 0; i < host::dac_bytes; ++i) changed += dac[i] != out[i] ? 1 : 0;
    EXPECT_GT(changed, 0);
    // An entry holding another colour (the title's palette in the same entries) stays.
    dac[3 * 9 + 2] = 57;
    host::recolour_dac(dac, Palette::deuteranopia, out);
    EXPECT_EQ(out[3 * 9 + 2], 57);
}

} // namespace
