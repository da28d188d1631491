// The result types of exact arithmetic and of CASE and COALESCE, by SQL Server's rules of
// precedence, precision and scale. Pure functions; nothing throws.
#pragma once

#include "engine/values/types.h"

namespace erpsim {

// An exact numeric type as the decimal it takes part in arithmetic as: int decimal(10,0),
// money decimal(19,4), ...
TypeInfo as_decimal(const TypeInfo& t);
// The type of `a op b` for two exact numeric operands of which one is decimal or money,
// by SQL Server's precision and scale rules (reduced to 38 digits keeping the integral
// part and at least 6 decimals where it can).
TypeInfo arithmetic_type(char op, const TypeInfo& a, const TypeInfo& b);

// The type of CASE and COALESCE over branches of types a and b: the higher type by
// precedence; for decimals the larger integral part and the larger scale, for texts the
// longer length.
TypeInfo common_type(const TypeInfo& a, const TypeInfo& b);

}  // namespace erpsim
