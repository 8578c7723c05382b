#pragma once
// Numbers as the instruments' readouts show them: in engineering units, a prefix of a power of
// a thousand before the unit ("1.000 kHz", "2.51 V", "500 µs"). The texts are UTF-8.

#include <string>
#include <string_view>

namespace marlix {

/**
 * The value rounded to `significant` digits (1 to 9), its mantissa from 1 up to 1000 before a
 * prefix from n to M and the unit, one blank between the number and the prefix: 1000 at 4 digits
 * is "1.000 kHz", 0.000500 at 3 is "500 µs" (with unit "s"). A value whose size is below
 * `resolution` (the finest step the measurement can tell apart, 0 for none) is shown as "0 V"
 * (with the unit "V"), without digits that would claim more than is known. A value that is not finite is "—".
 */
std::string EngineeringText(double value, std::string_view unit, int significant, double resolution = 0);

/** The value in %.*f with `decimals` decimals, trailing zeros and a trailing point left off
    ("0.000015625", "80", "999.375"); a value that rounds to zero is "0", never "-0". For the
    axes of the exported files, where no digit that the value holds may be lost. */
std::string PlainDecimal(double value, int decimals);

}  // namespace marlix
