#pragma once
// Specific enthalpy of water (Gcal per tonne) from temperature and gauge pressure,
// in single precision as the archive tables compute it.
namespace archives {

// c0 + c1*x + ... + cn*x^n by Horner's rule, each step rounded to single precision.
float EvaluatePolynomial(float x, int degree, const float *coefficients);

// 0 below 1 degree; one coefficient set below 40 degrees, another from 40 up.
float WaterEnthalpy(float temperature, float gaugePressure);

} // namespace archives
