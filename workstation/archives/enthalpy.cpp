/*
 * Computes water enthalpy from polynomials in pressure and temperature, and combines enthalpies
 * with masses into heat by scheme code. WaterEnthalpy runs EvaluatePolynomial twice over: first in
 * pressure for each temperature coefficient, then in temperature with the results.
 */
#include "workstation/archives/enthalpy.h"

#include <cstdint>
#include <cstring>

namespace archives {

namespace {

// Copies the bit pattern unchanged, so a coefficient is exactly the stored single-precision value,
// with no decimal rounding.
float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// k[i][j]: coefficient j (of pressure) of the temperature coefficient i, as stored.
struct CoefficientSet {
    uint32_t k[4][3];
};

const CoefficientSet kBelow40 = {{
    {0xB6E80A44, 0x37C879E0, 0xB1ACB2DC},
    {0x3A83EE59, 0xB4055A92, 0x30916DC8},
    {0xB494DA25, 0x3105D492, 0xAE65300D},
    {0x31505605, 0xAD9A9CB2, 0x2B2462EF},
}};

const CoefficientSet kFrom40 = {{
    {0x38DC59AC, 0xB6CB1622, 0x351DB033},
    {0x3A82E340, 0x3596D81F, 0xB2E51D7E},
    {0xB3538BE8, 0xB27EF2CA, 0x2FCCF0AF},
    {0x302642AF, 0x2E81CE0F, 0xABE4F7A5},
}};

} // namespace

float EvaluatePolynomial(float x, int degree, const float *c)
{
    // For c = 1, 2, 3 and x = 2, a goes 6, then 16, and the result is 17.
    float a = 0.0f;
    for (int k = degree; k >= 1; --k)
        a = (a + c[k]) * x;
    return a + c[0];
}

float WaterEnthalpy(float t, float P)
{
    if (t < 1.0f)
        return 0.0f;
    const float p = P + 1.0f;
    const CoefficientSet &set = t < 40.0f ? kBelow40 : kFrom40;
    float c[4];
    for (int i = 0; i < 4; ++i) {
        const float k[3] = {fromBits(set.k[i][0]), fromBits(set.k[i][1]), fromBits(set.k[i][2])};
        c[i] = EvaluatePolynomial(p, 2, k);
    }
    return EvaluatePolynomial(t, 3, c);
}

float SchemeHeatOfMasses(int8_t code, float h1, float h2, float h3, float m1, float m2)
{
    const float m3 = 0.0f;   // no record column gives the M3 increment here
    switch (code) {
    case 0: return h1 * m1 - h2 * m2 - h3 * m3;
    // Both enthalpies are taken relative to h3: with h1 = 100, h2 = 60, h3 = 10, m1 = 5 and m2 = 4
    // this gives 450 - 200 = 250.
    case 1: case 33: case 48: case 55: return (h1 - h3) * m1 - (h2 - h3) * m2;
    case 2: return (h1 - h2) * m1 + (h2 - h3) * m2;
    case 17: return (h1 - h2) * m2;
    case 18: case 32: case 53: case 54: return (h1 - h2) * m1;
    default: return 0.0f;
    }
}

} // namespace archives
