// RAISERROR's and FORMATMESSAGE's placeholders.

#include "engine/values/message_format.h"

#include <cstdint>
#include <cstdio>

namespace erpsim {

namespace {

constexpr std::size_t kMaxArguments = 20;
constexpr std::size_t kMaxMessage = 2047, kCutMessage = 2044;

struct Placeholder {
  std::string flags;
  int width = -1, precision = -1;  // -1: not given
  char size = 0;                    // 'h', 'l', 'I' (I64) or 0
  char type = 0;                    // d i o s u x X
};

// Whether a value of `t` may be a substitution parameter at all. A numeric constant counts
// (FORMATMESSAGE's own example passes 3000000000 to %I64d).
bool substitutable(const TypeInfo& t) {
  return is_string(t.type) || t.type == SqlType::VarBinary || t.type == SqlType::TinyInt ||
         t.type == SqlType::SmallInt || t.type == SqlType::Int || t.type == SqlType::BigInt ||
         t.type == SqlType::Decimal;
}

SqlError mismatch(std::size_t argument) {
  return SqlError(2786, "The data type of substitution parameter " + std::to_string(argument + 1) +
                            " does not match the type its placeholder expects.");
}

// Reads the arguments in order, as the placeholders ask for them.
class Arguments {
 public:
  explicit Arguments(const std::vector<MessageArgument>& args) : args_(args) {}
  // The next argument, or null when none is left.
  const MessageArgument* next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }
  std::size_t taken() const { return next_; }
  // A width or precision given by `*`.
  int dimension() {
    const MessageArgument* a = next();
    if (!a || std::holds_alternative<std::monostate>(a->value)) return -1;
    if (!is_integer(a->type.type) || a->type.type == SqlType::BigInt) throw mismatch(next_ - 1);
    return static_cast<int>(std::get<std::int64_t>(a->value));
  }

 private:
  const std::vector<MessageArgument>& args_;
  std::size_t next_ = 0;
};

[[noreturn]] void invalid(std::string_view rest) {
  throw SqlError(2787, "Invalid placeholder in the format: '" + std::string(rest) + "'.");
}

// The placeholder after a '%' at `i`; `i` is left after its type.
Placeholder read_placeholder(std::string_view f, std::size_t& i, Arguments& args, std::size_t percent) {
  Placeholder s;
  const auto digits = [&] {
    int n = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') n = n * 10 + (f[i++] - '0');
    return n;
  };
  // A width or precision: digits, or `*` for the next argument; -1 for neither.
  const auto dimension = [&] {
    if (i < f.size() && f[i] == '*') {
      ++i;
      return args.dimension();
    }
    return i < f.size() && f[i] >= '0' && f[i] <= '9' ? digits() : -1;
  };
  while (i < f.size() && std::string_view("-+0# ").find(f[i]) != std::string_view::npos) s.flags += f[i++];
  s.width = dimension();
  if (i < f.size() && f[i] == '.') {
    ++i;
    if (i == f.size() || (f[i] != '*' && (f[i] < '0' || f[i] > '9'))) invalid(f.substr(percent));
    s.precision = dimension();
  }
  if (f.substr(i, 3) == "I64") {
    i += 3;
    s.size = 'I';
  } else if (i < f.size() && (f[i] == 'h' || f[i] == 'l')) {
    s.size = f[i++];
  }
  if (i >= f.size() || std::string_view("diosuxX").find(f[i]) == std::string_view::npos) invalid(f.substr(percent));
  s.type = f[i++];
  return s;
}

// A number as printf writes it for the placeholder: 32 bits (16 with h), 64 with I64.
std::string number_text(const Placeholder& s, std::int64_t v) {
  std::string format = "%" + s.flags;
  if (s.width >= 0) format += std::to_string(s.width);
  if (s.precision >= 0) format += "." + std::to_string(s.precision);
  format += std::string("ll") + s.type;
  const long long value = s.size == 'I' ? v : s.size == 'h' ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
  char buf[128];
  if (s.type == 'd' || s.type == 'i') {
    std::snprintf(buf, sizeof buf, format.c_str(), value);
  } else {
    // Unsigned: the value's bits in its width, as C's printf reads a negative int.
    const unsigned long long bits = s.size == 'I'   ? static_cast<unsigned long long>(value)
                                    : s.size == 'h' ? static_cast<std::uint16_t>(value)
                                                    : static_cast<std::uint32_t>(value);
    std::snprintf(buf, sizeof buf, format.c_str(), bits);
  }
  return buf;
}

// A text cut to the precision and padded to the width, both counted in characters.
std::string string_text(const Placeholder& s, std::string text) {
  if (s.precision >= 0) text = text_prefix(text, static_cast<std::size_t>(s.precision), true);
  const std::size_t length = text_length(text, true);
  if (s.width > 0 && length < static_cast<std::size_t>(s.width)) {
    const std::string pad(static_cast<std::size_t>(s.width) - length, ' ');
    text = s.flags.find('-') != std::string::npos ? text + pad : pad + text;
  }
  return text;
}

// The argument the placeholder formats, as text.
std::string substitute(const Placeholder& s, Arguments& args) {
  const MessageArgument* a = args.next();
  if (!a || std::holds_alternative<std::monostate>(a->value)) return string_text(s, "(null)");
  const bool text = is_string(a->type.type) || a->type.type == SqlType::VarBinary;
  if (s.type == 's') {
    if (!text) throw mismatch(args.taken() - 1);
    if (const auto* b = std::get_if<Bytes>(&a->value)) return string_text(s, std::string(b->begin(), b->end()));
    return string_text(s, std::get<std::string>(a->value));
  }
  const bool wide = a->type.type == SqlType::BigInt || a->type.type == SqlType::Decimal;
  if (text || wide != (s.size == 'I')) throw mismatch(args.taken() - 1);
  if (const auto* i = std::get_if<std::int64_t>(&a->value)) return number_text(s, *i);
  return number_text(s, std::get<std::int64_t>(convert_value(a->value, a->type, bigint_type())));
}

}  // namespace

std::string format_message(std::string_view f, const std::vector<MessageArgument>& args) {
  if (args.size() > kMaxArguments)
    throw SqlError(2747, "Too many substitution parameters for RAISERROR. Cannot exceed 20 substitution parameters.");
  for (std::size_t k = 0; k < args.size(); ++k)
    if (!substitutable(args[k].type) && !std::holds_alternative<std::monostate>(args[k].value))
      throw SqlError(2748, "Cannot specify " + type_name(args[k].type.type) + " data type (parameter " +
                               std::to_string(k + 1) + ") as a substitution parameter.");
  Arguments next(args);
  std::string out;
  for (std::size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      out += f[i++];
    } else if (f.substr(i, 2) == "%%") {
      out += '%';
      i += 2;
    } else {
      const std::size_t percent = i++;
      const Placeholder s = read_placeholder(f, i, next, percent);
      out += substitute(s, next);
    }
  }
  if (text_length(out, true) > kMaxMessage) out = text_prefix(out, kCutMessage, true) + "...";
  return out;
}

}  // namespace erpsim
