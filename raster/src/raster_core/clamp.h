// Saturating conversions to a byte.
#pragma once

// 0 when negative, 255 when above 255, else the value.
inline unsigned char clamp_to_byte(int v)
{
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return static_cast<unsigned char>(v);
}

// 0 below 0 (and for NaN), 255 above 255, else truncated toward zero.
inline unsigned char clamp_double_to_byte(double v)
{
    if (!(v >= 0.0))
        return 0;
    if (v > 255.0)
        return 255;
    return static_cast<unsigned char>(v);
}
