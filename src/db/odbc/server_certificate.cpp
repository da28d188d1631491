// A small DER reader for the fields of an X.509 certificate that a failure's message needs.
// Every length is checked against what holds it: the bytes come from the network.

#include "db/odbc/server_certificate.h"

#include <cstdint>

#include "text/compare.h"
#include "text/unicode.h"

namespace odbc {
namespace {

struct Element {
  std::uint8_t tag;
  std::string_view content;
};

// The elements of one DER content, one after the other.
class DerReader {
 public:
  explicit DerReader(std::string_view bytes) : rest_(bytes) {}
  bool done() const { return rest_.empty(); }
  // The next element; nothing when the bytes are not DER (a failure sticks).
  std::optional<Element> next() {
    if (rest_.size() < 2 || (rest_[0] & 0x1F) == 0x1F) return fail();
    const auto tag = static_cast<std::uint8_t>(rest_[0]);
    std::size_t length = static_cast<std::uint8_t>(rest_[1]);
    std::size_t header = 2;
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      if (count == 0 || count > 4 || rest_.size() < 2 + count) return fail();
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<std::uint8_t>(rest_[2 + i]);
      header += count;
    }
    if (rest_.size() - header < length) return fail();
    Element e{tag, rest_.substr(header, length)};
    rest_.remove_prefix(header + length);
    return e;
  }
  // The next element if it has `tag`; nothing (and nothing taken) otherwise.
  std::optional<Element> next_if(std::uint8_t tag) {
    if (rest_.empty() || static_cast<std::uint8_t>(rest_[0]) != tag) return std::nullopt;
    return next();
  }

 private:
  std::optional<Element> fail() {
    rest_ = {};
    return std::nullopt;
  }
  std::string_view rest_;
};

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kOid = 0x06;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kUtcTime = 0x17;
constexpr std::uint8_t kGeneralizedTime = 0x18;
constexpr std::uint8_t kBmpString = 0x1E;
constexpr std::uint8_t kVersionTag = 0xA0;     // [0] EXPLICIT
constexpr std::uint8_t kExtensionsTag = 0xA3;  // [3] EXPLICIT
constexpr std::uint8_t kDnsNameTag = 0x82;     // GeneralName [2]
constexpr std::uint8_t kIpAddressTag = 0x87;   // GeneralName [7]
constexpr std::string_view kCommonNameOid = "\x55\x04\x03";
constexpr std::string_view kSubjectAltNameOid = "\x55\x1D\x11";

// A directory string's text as UTF-8 (BMPString is UTF-16BE; the others are taken as
// written, which is right for UTF8String and the ASCII kinds).
std::string string_text(const Element& e) {
  if (e.tag != kBmpString) return std::string(e.content);
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < e.content.size(); i += 2) {
    wide += static_cast<char16_t>((static_cast<std::uint8_t>(e.content[i]) << 8) |
                                  static_cast<std::uint8_t>(e.content[i + 1]));
  }
  return text::utf8_from_utf16(wide);
}

// The common name of a Name, or all its values joined when it has none.
std::optional<std::string> name_text(std::string_view name) {
  DerReader sets(name);
  std::string common, all;
  while (!sets.done()) {
    const auto set = sets.next();
    if (!set || set->tag != kSet) return std::nullopt;
    DerReader attributes(set->content);
    while (!attributes.done()) {
      const auto attribute = attributes.next();
      if (!attribute || attribute->tag != kSequence) return std::nullopt;
      DerReader parts(attribute->content);
      const auto oid = parts.next_if(kOid);
      const auto value = parts.next();
      if (!oid || !value) return std::nullopt;
      const std::string text = string_text(*value);
      if (oid->content == kCommonNameOid && common.empty()) common = text;
      all += (all.empty() ? "" : ", ") + text;
    }
  }
  return common.empty() ? all : common;
}

int digits(std::string_view s, std::size_t at, std::size_t count) {
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// UTCTime YYMMDDHHMMSSZ or GeneralizedTime YYYYMMDDHHMMSSZ, as RFC 5280 has them.
std::optional<std::chrono::system_clock::time_point> time_of(const Element& e) {
  const std::string_view s = e.content;
  const bool utc = e.tag == kUtcTime;
  if ((!utc && e.tag != kGeneralizedTime) || s.size() != (utc ? 13u : 15u) || s.back() != 'Z') return std::nullopt;
  int year = utc ? digits(s, 0, 2) : digits(s, 0, 4);
  if (utc && year >= 0) year += year < 50 ? 2000 : 1900;
  const std::size_t at = utc ? 2 : 4;
  const int month = digits(s, at, 2), day = digits(s, at + 2, 2);
  const int hour = digits(s, at + 4, 2), minute = digits(s, at + 6, 2), second = digits(s, at + 8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

std::string ip_text(std::string_view bytes) {
  std::string out;
  if (bytes.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) out += (i ? "." : "") + std::to_string(static_cast<std::uint8_t>(bytes[i]));
    return out;
  }
  static const char* const kHex = "0123456789abcdef";
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned group = (static_cast<std::uint8_t>(bytes[i]) << 8) | static_cast<std::uint8_t>(bytes[i + 1]);
    std::string hex;
    for (int shift = 12; shift >= 0; shift -= 4) hex += kHex[(group >> shift) & 0xF];
    const std::size_t first = hex.find_first_not_of('0');
    out += (i ? ":" : "") + (first == std::string::npos ? "0" : hex.substr(first));
  }
  return out;
}

void read_alternative_names(std::string_view value, CertificateSummary& summary) {
  DerReader outer(value);
  const auto names = outer.next_if(kSequence);
  if (!names) return;
  DerReader list(names->content);
  while (const auto name = list.next()) {
    if (name->tag == kDnsNameTag) summary.dns_names.emplace_back(name->content);
    if (name->tag == kIpAddressTag && (name->content.size() == 4 || name->content.size() == 16))
      summary.ip_addresses.push_back(ip_text(name->content));
  }
}

void read_extensions(std::string_view wrapped, CertificateSummary& summary) {
  DerReader outer(wrapped);
  const auto extensions = outer.next_if(kSequence);
  if (!extensions) return;
  DerReader list(extensions->content);
  while (const auto extension = list.next()) {
    DerReader parts(extension->content);
    const auto oid = parts.next_if(kOid);
    parts.next_if(0x01);  // critical
    const auto value = parts.next_if(kOctetString);
    if (oid && value && oid->content == kSubjectAltNameOid) read_alternative_names(value->content, summary);
  }
}

// The 16 or 4 bytes of an IPv6 or IPv4 address's text; nothing when it is not one.
std::optional<std::string> ip_bytes(std::string_view text) {
  if (text.find(':') == std::string_view::npos) {
    std::string out;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
      const std::size_t end = part < 3 ? text.find('.', start) : text.size();
      if (end == std::string_view::npos || end == start || end - start > 3) return std::nullopt;
      const int n = digits(text, start, end - start);
      if (n < 0 || n > 255) return std::nullopt;
      out += static_cast<char>(n);
      start = end + 1;
    }
    return out;
  }
  std::vector<unsigned> before, after;
  bool gap = false;
  std::size_t start = 0;
  if (text.starts_with("::")) {
    gap = true;
    start = 2;
  }
  while (start < text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string_view::npos) end = text.size();
    if (end == start || end - start > 4) return std::nullopt;
    unsigned group = 0;
    for (char c : text.substr(start, end - start)) {
      const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (v < 0) return std::nullopt;
      group = group * 16 + static_cast<unsigned>(v);
    }
    (gap ? after : before).push_back(group);
    start = end + 1;
    if (end + 1 < text.size() && text[end + 1] == ':') {
      if (gap) return std::nullopt;
      gap = true;
      start = end + 2;
    }
  }
  if (before.size() + after.size() > (gap ? 7u : 8u)) return std::nullopt;
  before.resize(8 - after.size(), 0);
  before.insert(before.end(), after.begin(), after.end());
  std::string out;
  for (unsigned g : before) out += {static_cast<char>(g >> 8), static_cast<char>(g & 0xFF)};
  return out;
}

bool name_matches(std::string_view pattern, std::string_view host) {
  if (pattern.starts_with("*.")) {
    const std::size_t dot = host.find('.');
    return dot != std::string_view::npos && dot > 0 && text::equal_ignoring_ascii_case(pattern.substr(1), host.substr(dot));
  }
  return text::equal_ignoring_ascii_case(pattern, host);
}

}  // namespace

std::optional<CertificateSummary> read_certificate(std::string_view der) {
  DerReader top(der);
  const auto certificate = top.next_if(kSequence);
  if (!certificate) return std::nullopt;
  DerReader outer(certificate->content);
  const auto tbs = outer.next_if(kSequence);
  if (!tbs) return std::nullopt;
  DerReader fields(tbs->content);
  fields.next_if(kVersionTag);
  const auto serial = fields.next_if(0x02);
  const auto algorithm = fields.next_if(kSequence);
  const auto issuer = fields.next_if(kSequence);
  const auto validity = fields.next_if(kSequence);
  const auto subject = fields.next_if(kSequence);
  const auto key = fields.next_if(kSequence);
  if (!serial || !algorithm || !issuer || !validity || !subject || !key) return std::nullopt;
  CertificateSummary summary;
  const auto subject_text = name_text(subject->content);
  const auto issuer_text = name_text(issuer->content);
  DerReader times(validity->content);
  const auto from = times.next(), until = times.next();
  if (!subject_text || !issuer_text || !from || !until) return std::nullopt;
  const auto not_before = time_of(*from), not_after = time_of(*until);
  if (!not_before || !not_after) return std::nullopt;
  summary.subject = *subject_text;
  summary.issuer = *issuer_text;
  summary.not_before = *not_before;
  summary.not_after = *not_after;
  while (const auto field = fields.next()) {
    if (field->tag == kExtensionsTag) read_extensions(field->content, summary);
  }
  return summary;
}

bool certificate_names(const CertificateSummary& c, std::string_view host) {
  if (const auto address = ip_bytes(host)) {
    for (const std::string& ip : c.ip_addresses)
      if (ip_bytes(ip) == address) return true;
    return c.ip_addresses.empty() && c.dns_names.empty() && c.subject == host;
  }
  for (const std::string& name : c.dns_names)
    if (name_matches(name, host)) return true;
  return c.dns_names.empty() && name_matches(c.subject, host);
}

std::string certificate_name_list(const CertificateSummary& c) {
  std::string list;
  for (const auto* names : {&c.dns_names, &c.ip_addresses})
    for (const std::string& name : *names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? c.subject : list;
}

}  // namespace odbc
