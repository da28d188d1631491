// The steps of convert_value() that its two halves share: conversions.cpp (text, date/time,
// GUID, binary) and number_conversions.cpp (bit, integers, float, decimal, money). Not for
// use outside the conversions; convert_value() in types.h is their entry.
#pragma once

#include <optional>
#include <string>

#include "engine/values/decimal.h"
#include "engine/values/types.h"

namespace erpsim {

// How messages name the type of character data; text held by another type reads as varchar.
std::string character_type_name(const TypeInfo& from);
// Throws the error SQL Server gives for `text` that is no value of `to` (245, 241, 8169, 8114).
[[noreturn]] void conversion_failed(const std::string& text, const TypeInfo& from, const TypeInfo& to);
// The value's text when it is character data; null otherwise (date/time, GUID and decimal
// values are held as text too, but in canonical forms of their own).
const std::string* character_text(const Value& v, const TypeInfo& from);
// The value as CONVERT writes it into character data, before any cutting or padding.
std::string value_as_text(const Value& v, const TypeInfo& from, const ConversionOptions& o);

// The exact value of a number of any kind; nullopt for text that is no decimal number.
std::optional<Decimal> exact_value(const Value& v);

// Into bit, tinyint, smallint, int or bigint.
Value to_integer(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o);
// Into float or real, as a double.
double float_value(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o);
// Into float, or real: 4 bytes, the nearest of their values (held as a double all the same).
Value to_float(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o);
// Into decimal, numeric, money or smallmoney: exact, rounded half away from zero.
Value to_decimal(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o);

}  // namespace erpsim
