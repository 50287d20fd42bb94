#pragma once

#include <cmath>
#include <cstdint>

namespace zul::preferences {

// A device record's rate (a double) as the integer rate a back-end asks for, truncated. A rate
// beyond what an int32 holds takes the nearest end of its range, not a wrapped value of the other
// sign; NaN is 0.
inline int32_t truncatedRecordRate(double rate) {
    if (std::isnan(rate))
        return 0;
    if (rate >= double(INT32_MAX))
        return INT32_MAX;
    if (rate <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(rate);
}

}  // namespace zul::preferences
