#pragma once
// Specific enthalpy of water (Gcal per tonne) from temperature and gauge pressure,
// in single precision as the archive tables compute it, and the heat a scheme's formula
// makes of the masses with them ("Qрассчит.").
#include <cstdint>

namespace archives {

// c0 + c1*x + ... + cn*x^n by Horner's rule, each step rounded to single precision.
float EvaluatePolynomial(float x, int degree, const float *coefficients);

// 0 below 1 degree; one coefficient set below 40 degrees, another from 40 up.
float WaterEnthalpy(float temperature, float gaugePressure);

// The heat of masses m1 and m2 by the formula of scheme `code`, with the enthalpies
// h1..h3 of its pipes: 0 for a scheme without one; negative where the return carries
// more (the rows show none below 0).
float SchemeHeatOfMasses(int8_t code, float h1, float h2, float h3, float m1, float m2);

} // namespace archives
